#include "focus_return.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <unordered_map>

namespace {

// One filter on the application for every window that returns the focus:
// the toolkit tells a control that it lost the focus (FocusOut) and that it
// was disabled or enabled (EnabledChange), and says neither to the window.
class FocusReturn final : public QObject
{
public:
    static FocusReturn &instance()
    {
        static QPointer<FocusReturn> filter;
        if (!filter) {
            filter = new FocusReturn(qApp);
            qApp->installEventFilter(filter);
        }
        return *filter;
    }

    void watch(QWidget *window)
    {
        if (windows.count(window))
            return;
        windows.emplace(window, Record());
        connect(window, &QObject::destroyed, this, [this, window] { windows.erase(window); });
    }

    // The control that has the window's focus is being disabled: the window
    // takes the focus instead of the next control.
    bool keepFromNext(QWidget *window)
    {
        const auto found = windows.find(window);
        QWidget *control = window->focusWidget();
        if (found == windows.end() || !control || control == window || control->isEnabled())
            return false;
        found->second.displaced = control;
        found->second.settling = false;
        window->setFocus(Qt::OtherFocusReason);
        return true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::FocusOut && type != QEvent::EnabledChange) || !watched->isWidgetType())
            return false;
        auto *control = static_cast<QWidget *>(watched);
        if (control->isWindow())
            return false;
        QWidget *window = control->window();
        const auto found = windows.find(window);
        if (found == windows.end())
            return false;
        Record &record = found->second;

        if (type == QEvent::FocusOut) {
            // A disabled control can lose the focus only in being disabled.
            if (!control->isEnabled()) {
                record.displaced = control;
                record.settling = true;
            }
            return false;
        }
        if (record.displaced != control)
            return false;
        if (!control->isEnabled()) {
            // The toolkit is done with the focus (it cleared it, or gave it
            // to the next control where the window could not keep it): the
            // window holds it from here.
            if (record.settling && window->focusWidget() != window)
                window->setFocus(Qt::OtherFocusReason);
            record.settling = false;
            return false;
        }
        record.displaced = nullptr;
        if (window->focusWidget() == window)
            control->setFocus(Qt::OtherFocusReason);
        return false;
    }

private:
    using QObject::QObject;

    struct Record
    {
        QPointer<QWidget> displaced; // lost the focus by being disabled, not enabled since
        bool settling = false; // its FocusOut came, its EnabledChange not yet
    };
    std::unordered_map<const QWidget *, Record> windows;
};

} // namespace

void Common::ReturnFocusAfterDisable(QWidget *window)
{
    FocusReturn::instance().watch(window);
}

bool Common::KeepFocusFromNextControl(QWidget *window)
{
    return FocusReturn::instance().keepFromNext(window);
}

namespace {

// The window the last box gave the keyboard back to: until the window system
// says it has it (a round trip away), the toolkit names no active window, and
// a box that follows at once (an error about what was typed into the box
// before) still belongs to it. Once the window system has given the keyboard
// to any window, that one counts.
QPointer<QWidget> returningTo;

void returnKeyboardTo(QWidget *window)
{
    static bool watching = false;
    if (!watching) {
        watching = true;
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow *focus) {
            if (focus)
                returningTo = nullptr;
        });
    }
    returningTo = window;
}

// Counts the boxes opened: a box that opens right after another closed (in
// the same handler, before the program waits for events again) takes the
// keyboard itself, and the first box's window gets it only when that one
// closes. Asking for it at once would race the new box: a window manager
// may carry out the first request after the new box has the keyboard.
quint64 boxesOpened = 0;

bool canTakeKeyboard(const QWidget *window)
{
    return window && window->isVisible() && !window->isMinimized() && window->windowType() != Qt::Popup;
}

} // namespace

Common::KeyboardReturn::KeyboardReturn()
{
    ++boxesOpened;
    QWidget *active = QApplication::activeWindow();
    if (canTakeKeyboard(active))
        window = active;
    else if (canTakeKeyboard(returningTo))
        window = returningTo;
}

Common::KeyboardReturn::~KeyboardReturn()
{
    if (!canTakeKeyboard(window))
        return;
    returnKeyboardTo(window);
    const quint64 opened = boxesOpened;
    QTimer::singleShot(0, window, [window = window, opened] {
        if (boxesOpened != opened || !canTakeKeyboard(window))
            return;
        // On X without a window manager this sets the input focus on the
        // window itself; with one, it asks the window manager to activate it.
        window->activateWindow();
    });
}
