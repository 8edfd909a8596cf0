#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

namespace Timetable {

// Hands the events of one kind that reach a widget to a handler of its
// window, as a separate filter object, so that the window's own event filter
// (which may also see application-wide events) never handles them twice.
// The handler returns true to stop the event.
class EventHook final : public QObject
{
public:
    using Matcher = bool (*)(const QEvent *);

    EventHook(QObject *target, QEvent::Type type, std::function<bool(QEvent *)> handler)
        : QObject(target)
        , type(type)
        , handler(std::move(handler))
    {
        target->installEventFilter(this);
    }
    // The events that matches() picks, of whatever kinds.
    EventHook(QObject *target, Matcher matches, std::function<bool(QEvent *)> handler)
        : QObject(target)
        , matches(matches)
        , handler(std::move(handler))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        return (matches ? matches(event) : event->type() == type) && handler(event);
    }

private:
    QEvent::Type type = QEvent::None;
    Matcher matches = nullptr;
    std::function<bool(QEvent *)> handler;
};

} // namespace Timetable
