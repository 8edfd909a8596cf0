#include "form.h"

#include "alt_letters.h"
#include "focus_return.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

TForm::TForm(QWidget *parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    Common::ReturnFocusAfterDisable(this);
    Common::TypeNothingWithAlt();
    connect(&Common::WindowSystemKeys::instance(), &Common::WindowSystemKeys::keyReleased, this,
        [this](quint32 code, quint64 stamp, quint64 window, quint32 state) {
            // Called as the window system's event is handled: the window acts
            // once that is over, and once the toolkit has asked about the
            // press (a quick tap comes up before the toolkit asks).
            if (keyPreview && isVisible())
                QMetaObject::invokeMethod(
                    this, [this, code, stamp, window, state] { streamKeyReleased(code, stamp, window, state); },
                    Qt::QueuedConnection);
        });
}

TForm::~TForm()
{
    setKeyPreview(false);
}

void TForm::setKeyPreview(bool on)
{
    if (on == keyPreview)
        return;
    keyPreview = on;
    // Keys aimed at any control of the window reach the application before
    // the control, so the preview watches there.
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

Common::ModalResult TForm::ShowModal()
{
    setWindowModality(Qt::WindowModal);
    // As after a box: the window that opened this one has the keyboard again
    // once it closes.
    const Common::KeyboardReturn keyboard;
    return exec() == QDialog::Accepted ? Common::ModalResult::Ok : Common::ModalResult::Cancel;
}

Common::ModalResult TForm::ShowModalTo(QWidget *owner)
{
    if (owner && parentWidget() != owner) {
        const Qt::WindowFlags flags = windowFlags();
        setParent(owner, flags);
    }
    centreOnOwner();
    return ShowModal();
}

void TForm::ShowModeless()
{
    setWindowModality(Qt::NonModal);
    // The toolkit counts a window with its transient parent (its owner's
    // window) when it decides what a modal window blocks: a tool window
    // modal to the owner would block this one too. The window keeps its
    // owner (which deletes it) but stands on its own beside it.
    winId();
    if (QWindow *handle = windowHandle())
        handle->setTransientParent(nullptr);
    show();
    raise();
}

void TForm::Close(Common::ModalResult result)
{
    done(result == Common::ModalResult::Ok ? QDialog::Accepted : QDialog::Rejected);
}

void TForm::CloseForShutdown()
{
    if (isVisible())
        Close();
}

bool TForm::passGate()
{
    if (!FormCloseQuery())
        return false;
    closing = true;
    FormClose();
    closing = false;
    return true;
}

void TForm::done(int result)
{
    // A close that is already through the gate (FormClose ending the window
    // itself) must not ask again.
    if (!closing && isVisible() && !passGate())
        return;
    QDialog::done(result);
}

void TForm::closeEvent(QCloseEvent *event)
{
    if (!isVisible()) {
        event->accept();
        return;
    }
    if (closing) {
        QDialog::closeEvent(event);
        return;
    }
    if (!passGate()) {
        event->ignore();
        return;
    }
    // Through the gate: end a modal run and hide, without asking again.
    closing = true;
    QDialog::done(QDialog::Rejected);
    closing = false;
    event->accept();
}

void TForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !escapeCloses) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TForm::focusNextPrevChild(bool next)
{
    if (Common::KeepFocusFromNextControl(this))
        return true;
    return QDialog::focusNextPrevChild(next);
}

bool TForm::FormTakesKey(const QKeyEvent &) const
{
    return false;
}

void TForm::FormKeyDown(QKeyEvent *) { }

void TForm::FormKeyUp(QKeyEvent *) { }

void TForm::setDefaultButtons(bool on)
{
    defaultButtons = on;
    if (!on)
        clearDefaultButtons();
}

void TForm::clearDefaultButtons()
{
    const auto buttons = findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        // A tool window made a child of this one keeps its own buttons.
        if (button->window() != this)
            continue;
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

void TForm::showEvent(QShowEvent *event)
{
    // Buttons added since the last showing must not become default either.
    if (!defaultButtons)
        clearDefaultButtons();
    QDialog::showEvent(event);
}

bool TForm::belongsHere(QObject *watched) const
{
    auto *widget = qobject_cast<QWidget *>(watched);
    return widget && widget->window() == this;
}

namespace {

// The window system's code of the key when it has one: the same for a key
// whatever the modifiers, where the toolkit's key may change with them.
int keyOf(const QKeyEvent &key)
{
    return key.nativeScanCode() != 0 ? int(key.nativeScanCode() | 0x40000000u) : key.key();
}

} // namespace

bool TForm::passedUp(const QKeyEvent *release, QWidget *receiver)
{
    const bool again = release == lastRelease && lastReleaseReceiver && receiver != lastReleaseReceiver
        && receiver->isAncestorOf(lastReleaseReceiver);
    lastRelease = release;
    lastReleaseReceiver = receiver;
    return again;
}

bool TForm::eventFilter(QObject *watched, QEvent *event)
{
    if (!keyPreview || !isVisible())
        return QDialog::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QDialog::eventFilter(watched, event);

    auto *key = static_cast<QKeyEvent *>(event);
    const bool fromStream = Common::WindowSystemKeys::instance().live();
    if (type == QEvent::KeyRelease) {
        if (fromStream)
            return QDialog::eventFilter(watched, event);
        // Wherever it goes: a key that went down here may come up in another
        // window. Only as a widget gets it: with an accessibility bridge on,
        // the toolkit's own event stops at the window, and the widgets get
        // the bridge's copy later.
        // Once per release: a control that ignores it passes the same event on
        // to its parent, and this filter sees it again there.
        if (watched->isWidgetType() && !passedUp(key, static_cast<QWidget *>(watched))) {
            presses.released(keyOf(*key), key->timestamp(), key->isAutoRepeat());
            if (releasedHere(watched, key))
                return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    if (!belongsHere(watched) || !FormTakesKey(*key))
        return QDialog::eventFilter(watched, event);
    // Taken: the shortcut question is answered (so no shortcut or mnemonic
    // fires and the toolkit delivers the press), and the press reaches no
    // control. Only once per press: the question may be asked several times
    // for one press.
    key->accept();
    if (fromStream) {
        decideFromStream(*key);
        return true;
    }
    // Without the window system's stream only the press acts: acting at the
    // question would also run the window's action (which may wait,
    // processing events) in the middle of the toolkit's delivery of the key.
    if (type == QEvent::ShortcutOverride)
        presses.questionAsked(keyOf(*key), key->timestamp());
    else if (presses.pressed(keyOf(*key), key->timestamp(), key->isAutoRepeat()))
        newPress(keyOf(*key), *key, 0, 0, false);
    return true;
}

void TForm::decideFromStream(const QKeyEvent &key)
{
    // The toolkit's question and press carry the window system's time
    // stamp and key code; an accessibility bridge's copy carries no stamp,
    // and is only taken from the controls: its press was decided already.
    const quint32 code = key.nativeScanCode();
    const quint64 stamp = key.timestamp();
    if (code == 0 || stamp == 0)
        return;
    const auto press = Common::WindowSystemKeys::instance().press(code, stamp);
    if (!press || !press->isNew)
        return;
    const auto last = decided.constFind(code);
    if (last != decided.constEnd() && *last == stamp)
        return;
    decided.insert(code, stamp);
    // The question comes in the middle of the toolkit's delivery of the key:
    // the window acts once that is over.
    newPress(int(code), key, press->window, press->state, true);
    // Up already (a quick tap the toolkit asks about late): no release is
    // to come for it.
    if (const auto release = Common::WindowSystemKeys::instance().releaseOf(code, stamp);
        release && releases.contains(int(code)))
        QMetaObject::invokeMethod(
            this,
            [this, code, release] { streamKeyReleased(code, release->stamp, release->window, release->state); },
            Qt::QueuedConnection);
}

void TForm::newPress(int id, const QKeyEvent &key, quint64 window, quint32 state, bool queued)
{
    if (FormKeyActsOnRelease(key)) {
        releases.insert(id, {key.key(), key.modifiers(), key.text(), window, state});
        return;
    }
    if (!queued) {
        QKeyEvent press(QEvent::KeyPress, key.key(), key.modifiers(), key.text());
        FormKeyDown(&press);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, k = key.key(), modifiers = key.modifiers(), text = key.text()] {
            QKeyEvent press(QEvent::KeyPress, k, modifiers, text);
            FormKeyDown(&press);
        },
        Qt::QueuedConnection);
}

void TForm::streamKeyReleased(quint32 code, quint64 stamp, quint64 window, quint32 state)
{
    const auto found = releases.constFind(int(code));
    if (found == releases.constEnd() || !Common::WindowSystemKeys::instance().releaseStands(code, stamp))
        return;
    const WaitingRelease waiting = *found;
    releases.erase(found);
    // Up in another window (the keyboard moved while it was down), or with
    // other modifiers than it went down with (Alt let go before A): no key
    // of this window.
    if (!isVisible() || window != waiting.window || !Common::WindowSystemKeys::sameModifiers(state, waiting.state))
        return;
    QKeyEvent release(QEvent::KeyRelease, waiting.key, waiting.modifiers, waiting.text);
    FormKeyUp(&release);
}

bool TForm::releasedHere(QObject *watched, QKeyEvent *key)
{
    const auto found = releases.constFind(keyOf(*key));
    // Half of a repeat: the key stays down.
    if (found == releases.constEnd() || key->isAutoRepeat())
        return false;
    releases.erase(found);
    if (!belongsHere(watched) || !FormTakesKey(*key) || !FormKeyActsOnRelease(*key))
        return false;
    FormKeyUp(key);
    return true;
}

void TForm::forgetKeys()
{
    presses.clear();
    decided.clear();
    releases.clear();
}

void TForm::changeEvent(QEvent *event)
{
    // Keys released while another window has the keyboard never come here.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        forgetKeys();
    QDialog::changeEvent(event);
}

void TForm::hideEvent(QHideEvent *event)
{
    forgetKeys();
    QDialog::hideEvent(event);
}

void TForm::centreOnOwner()
{
    auto *owner = parentWidget();
    if (!owner) {
        centreOnScreen();
        return;
    }
    const QRect area = owner->window()->frameGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void TForm::centreOnScreen()
{
    CentreOnScreen(this);
}

bool IsMousePress(const QEvent *event)
{
    return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
}

bool IsPlainSpace(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Space && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
        && QGuiApplication::mouseButtons() == Qt::NoButton;
}

void CentreOnScreen(QWidget *window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}
