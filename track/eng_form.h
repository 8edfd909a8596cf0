#pragma once

#include "dcc_types.h"
#include "eng_section.h"
#include "form.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace Common {
class IniFile;
} // namespace Common

namespace Link {
struct EngineStatus;
} // namespace Link

class QAbstractButton;
class QAction;
class QContextMenuEvent;
class QKeyEvent;
class QMenu;
class QToolButton;
class TEngineForm;

namespace Ui {
class TEngineForm;
}

// The callbacks through which an engine window reaches its owner, the operating window. The window
// never touches the controller link: every command goes through OnSendCommand.
//
// Queues Command for the engine Address and answers true when it was queued. With WaitIfBusy false a
// full queue answers false at once and queues nothing; with true the owner may wait for a free slot,
// processing pending events meanwhile, so any handler (this window's own included) can run, and the
// window can even be closed, before the call returns.
using TEngFormSend = std::function<bool(TEngineAddress Address, const QString &Command, bool WaitIfBusy)>;
// The window is closing, whichever way; the owner forgets it. The window deletes itself afterwards.
using TEngFormClose = std::function<void(TEngineForm *Sender)>;
// A button's function, icon or on-time changed; Sender is the menu action used.
using TFormChanged = std::function<void(QObject *Sender)>;
// The space bar was pressed in the window without a modifier.
using TEngFormSpaceBar = std::function<void(TEngineForm *Sender)>;

// What the window knows of one function button. An entry exists for every button ever made in the
// window, in order of making, and its index is the button's tag; a removed button is hidden, never
// deleted, so every tag stays valid.
struct TFuncBtnInfo
{
    // Monotonic milliseconds at which a momentary function that is on goes off; 0 when none.
    qint64 OffTime = 0;
    // Milliseconds the function stays on after a click; 0 (or less) means latching.
    int OnDuration = 0;
    // 0 to 6 for the icons of the "Change Button Icon" menu; -1 (or any other number) for none.
    int IconIndex = -1;
    QToolButton *FuncButton = nullptr;
};

// A small tool window that drives one engine: a vertical speed bar with faster, slower and stop
// buttons, and a column of latching or momentary function buttons. The operating window creates it
// as its owner (parent), sets the callbacks and MaxEngineAddress, loads its layout section (or sets
// address and title itself) and shows it with ShowModeless(). The window is usable while the
// operating window is modal.
//
// It closes by its close box or when the owner closes it (Close()), never by a key: it takes only
// the space bar, and Escape and Enter do nothing. Closing stops the timer, calls OnWindowClosed
// once and deletes the window later (deleteLater); nothing is sent on closing.
class TEngineForm : public TForm
{
    Q_OBJECT

public:
    explicit TEngineForm(QWidget *owner = nullptr);
    ~TEngineForm() override;

    // The speed bar's range, whatever number of speed steps the controller uses.
    static constexpr int SpeedBarMin = -28;
    static constexpr int SpeedBarMax = 28;
    // Function button colours: their state.
    static constexpr QRgb FunctionOnColour = 0x00FF00;
    static constexpr QRgb FunctionOffColour = 0xC0C0C0;
    // The on-times the "Function Button Time" menu offers, in milliseconds.
    static constexpr int OnDurations[] = {0, 500, 1000, 2000, 5000};
    // The icon names, by icon number; also the hint of a button carrying the icon.
    static const QStringList &IconNames();

    TEngFormSend OnSendCommand;
    TEngFormClose OnWindowClosed;
    TEngFormSpaceBar OnSpaceBar;
    TFormChanged OnModified;
    // The controller limit, copied in by the creator; only the address prompt shows it.
    TEngineAddress MaxEngineAddress = MaxShortEngineAddress;
    // The window's position from before the owner last parked it off the screen (and, until it is
    // first parked, where it was made or loaded); the layout file stores these.
    int SavedTop = 0;
    int SavedLeft = 0;

    TEngineAddress engineAddress() const { return EngineAddress; }
    void setEngineAddress(TEngineAddress address) { EngineAddress = address; }
    // The window's caption.
    QString title() const;
    void setTitle(const QString &title);

    // Shows a reported engine status, as the operating window parsed it for this window's engine.
    // Only the speed is used; a status whose speed could not be read changes nothing.
    void ApplyEngineStatus(const Link::EngineStatus &Status);
    // After a DCC reset: every function button off and no switch-off pending; sends nothing.
    void ResetFunctionButtons();
    // After the owner's stop-all or reset: the bar to 0 and the stop button disabled. The next tick
    // acts on it as on any move of the bar.
    void StopSpeedBar();

    // The 100 ms timer. The owner stops it while it parks the window and starts it again afterwards;
    // a timer step that was waiting to send when it was stopped leaves it stopped.
    bool timerEnabled() const { return TimerWanted; }
    void setTimerEnabled(bool enabled);
    const QTimer &timer() const { return Timer1; }

    // Scales the window and everything in it by Multiplier / Divider (sizes, positions, fonts).
    // WindowScale is the caller's to keep.
    void ScaleBy(int Multiplier, int Divider);
    double windowScale() const { return WindowScale; }

    // Makes a function button at the end of the column and returns it.
    QToolButton *AddFunctionButton(int OnDuration, int IconIndex);

    // What the section "Engine_Window_<Index>" holds of the window.
    Track::EngineWindowSetting Setting() const;
    // Writes the section "Engine_Window_<Index>" whole (any earlier content of it is replaced).
    void SaveEngineWindow(Common::IniFile &Ini, int Index) const;
    // Reads the section "Engine_Window_<Index>" (ReadEngineWindowSection) into a window just
    // created, before it is shown, and applies it (ApplySetting). False when the section's address
    // lies outside 1 to 10239: the window is then unusable and the caller deletes it without showing
    // it (the other keys are not read).
    bool LoadEngineWindow(const Common::IniFile &Ini, int Index);
    // Applies a section as ReadEngineWindowSection read it; the layout load reads every section with
    // the rest of the file and hands each to a window just created.
    void ApplySetting(const Track::EngineWindowSetting &Setting);

    // The window's widgets, for the tests.
    Ui::TEngineForm *form() const { return ui.get(); }
    const std::vector<std::unique_ptr<TFuncBtnInfo>> &functionButtons() const { return FunctionButtons; }
    QAbstractButton *selectedButton() const;
    QMenu *popupMenu() const { return pumuEngForm; }
    QChar lastDirection() const { return LastDirection; }
    int timerTag() const { return TimerTag; }

public slots:
    // Every 100 ms while the timer runs; public so that the tests can run a tick.
    void Timer1Timer();

protected:
    void FormClose() override;
    bool FormTakesKey(const QKeyEvent &event) const override;
    void FormKeyDown(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void sbSpeedUpClick();
    void sbSlowDownClick();
    void sbStopMouseDown();
    void sbFuncButtonsMouseEnter();
    void sbFuncButtonsResize();
    void FuncBtnClick(QToolButton *button);
    void FuncBtnEnter(QToolButton *button);
    void pumoAddFunctionButtonClick();
    void pumoRemoveFunctionButtonClick();
    void pumoChangeWindowTitleClick();
    void pumoChangeEngineAddressClick();
    void pumoLargerFormClick();
    void MenuItem2Click();
    void ChangeFuncBtnValue(QAction *item);
    void ChangeFuncBtnIcon(QAction *item);
    void pumoDurationClick(QAction *item);

    void buildPopupMenu();
    void setButtonMenusEnabled(bool enabled);
    void updateDurationTicks();
    TFuncBtnInfo &entryOf(const QToolButton *button);
    void setIcon(QToolButton *button, int iconIndex);
    // The column's height, so the scroll box can reach its lowest visible button.
    void updateColumnHeight();
    // Sends through OnSendCommand; false when there is none or the owner refused.
    bool sendCommand(const QString &command, bool waitIfBusy);

    std::unique_ptr<Ui::TEngineForm> ui;

    QChar LastDirection; // '>' or '<', or null for none
    double WindowScale = 1.0;
    QToolButton *SelectedButton = nullptr;
    std::vector<std::unique_ptr<TFuncBtnInfo>> FunctionButtons;
    TEngineAddress EngineAddress = 3;

    QTimer Timer1;
    // The bar position the timer last acted on.
    int TimerTag = 0;
    // Whether the timer is to run (as the owner and the window's own show and close want it); the
    // speed step stops the QTimer while it sends and starts it again only when this still holds.
    bool TimerWanted = false;
    bool SpeedStepRunning = false;
    bool Closed = false;

    QMenu *pumuEngForm = nullptr;
    QMenu *pumoFuncBtnValues = nullptr;
    QMenu *pumoFuncBtnIcons = nullptr;
    QMenu *pumuFunctionButtonTime = nullptr;
    QList<QAction *> DurationItems;
};
