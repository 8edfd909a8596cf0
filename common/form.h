#pragma once

#include "key_presses.h"

#include <QDialog>
#include <QPointer>

class QKeyEvent;

namespace Common {

enum class ModalResult { None, Ok, Cancel };

} // namespace Common

// Moves a top-level window so that its centre is that of the primary
// screen's free area.
void CentreOnScreen(QWidget *window);

// A press of a mouse button, for the controls that act on the press: the
// second press of a double click is one too, which the toolkit delivers as a
// double click instead (each press acts, as two presses do).
bool IsMousePress(const QEvent *event);

// The space bar of the work windows: the space key with nothing else held,
// no modifier and no mouse button (an empty shift state).
bool IsPlainSpace(const QKeyEvent &event);

// The long-lived windows of the program. A window shown with ShowModal
// blocks only the window it belongs to, never the whole application, so the
// communications window (which has no owner) stays usable beside it.
//
// Every way a window can close (its close box, Escape, Close(), accept(),
// reject(), done() and the end of the program) passes through one gate: the
// window is first asked FormCloseQuery and stays open when it answers false;
// otherwise FormClose runs once and the window hides.
//
// A control that disables itself while it works hands the keyboard focus to
// no other control, and gets it back when it is enabled again
// (Common::ReturnFocusAfterDisable).
class TForm : public QDialog
{
    Q_OBJECT

public:
    explicit TForm(QWidget *parent = nullptr);
    ~TForm() override;

    // Modal to the window's owner (its parent widget).
    Common::ModalResult ShowModal();
    // Makes the window a tool window of owner, centres it there and runs it
    // modal to owner: only owner and the windows above it are blocked.
    Common::ModalResult ShowModalTo(QWidget *owner);
    // Shown without modality: usable while a work window is modal, and
    // while a tool window that its owner shows with ShowModalTo is open.
    void ShowModeless();
    // Ends a modal showing with the given result, or hides a window shown
    // without waiting. Guarded like every other close.
    void Close(Common::ModalResult result = Common::ModalResult::Cancel);

    // Centres the window on its owner, or on the screen when it has none.
    void centreOnOwner();
    void centreOnScreen();

    // With key preview on, every key aimed at this window or one of its
    // controls is offered to the window first (FormTakesKey); a key it takes
    // reaches no control and fires no shortcut, and FormKeyDown acts on it
    // once per press, or FormKeyUp once as it comes up
    // (FormKeyActsOnRelease).
    void setKeyPreview(bool on);
    bool KeyPreview() const { return keyPreview; }
    // Off: Escape does only what FormKeyDown makes of it.
    void setEscapeCloses(bool on) { escapeCloses = on; }
    // Off: no push button of the window is a default button, so Enter presses none.
    void setDefaultButtons(bool on);

    // The program is ending: closes the window if it is shown, through the
    // same gate. A window that refuses stays as it is.
    void CloseForShutdown();

    void done(int result) override;

protected:
    // May the window close now? Asked before every close.
    virtual bool FormCloseQuery() { return true; }
    // The window is closing (asked and agreed); runs once per close.
    virtual void FormClose() { }
    // Does the window take this key? Asked for every key aimed at the window,
    // as often as the toolkit asks (more than once for one press, and for
    // each repeat of a key held down), so it answers and never acts.
    virtual bool FormTakesKey(const QKeyEvent &event) const;
    // A key the window takes went down: called once per press, never for the
    // repeats of a key held down, however the keys arrive (decided from the
    // window system's own stream where it is watched, WindowSystemKeys, else
    // from the toolkit's events, KeyPresses).
    virtual void FormKeyDown(QKeyEvent *event);
    // Does a key the window takes act as it comes up (FormKeyUp) instead of
    // as it goes down? Asked as the key goes down.
    virtual bool FormKeyActsOnRelease(const QKeyEvent &) const { return false; }
    // A key the window takes to act on release came up: once per press, and
    // only when it went down in this window, the window kept the keyboard,
    // and the modifiers are still those it went down with.
    virtual void FormKeyUp(QKeyEvent *event);

    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // A control being disabled keeps its focus from the next control: see
    // Common::ReturnFocusAfterDisable.
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool passGate();
    bool belongsHere(QObject *watched) const;
    // The release has reached receiver only as the control it went to
    // ignored it, so it was counted there.
    bool passedUp(const QKeyEvent *release, QWidget *receiver);
    void clearDefaultButtons();
    // A press the window takes, decided from the window system's stream.
    void decideFromStream(const QKeyEvent &key);
    void streamKeyReleased(quint32 code, quint64 stamp, quint64 window, quint32 state);
    // A press decided as new: acts now, or once it comes up.
    void newPress(int id, const QKeyEvent &key, quint64 window, quint32 state, bool queued);
    // The toolkit's release of a key waiting for it, as a widget got it.
    bool releasedHere(QObject *watched, QKeyEvent *key);
    void forgetKeys();

    bool keyPreview = false;
    bool escapeCloses = true;
    bool defaultButtons = true;
    bool closing = false;
    // The keys the window takes, as it has seen them go down and up.
    Common::KeyPresses presses;
    // The window system's key codes and the time stamps of the presses last
    // decided from its stream: the toolkit asks more than once per press.
    QHash<quint32, quint64> decided;
    // The keys that act on release, gone down here and not yet up.
    struct WaitingRelease
    {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        QString text;
        quint64 window = 0;
        quint32 state = 0;
    };
    QHash<int, WaitingRelease> releases;
    // The release last counted and where (not dereferenced).
    const QKeyEvent *lastRelease = nullptr;
    QPointer<QWidget> lastReleaseReceiver;
};
