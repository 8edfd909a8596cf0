#pragma once

#include <QDateTime>

namespace Common {

// Every wait of the program goes through here, so that a test can run a
// 500 ms handshake without spending half a second and can let a simulated
// controller answer at exactly the moment the program would be sleeping.
class Clock
{
public:
    virtual ~Clock() = default;

    virtual void sleep(int milliseconds) = 0;
    virtual QDateTime now() const = 0;
    // Milliseconds since an arbitrary start, never set back: every deadline
    // and elapsed time is measured on this, so a change of the wall clock
    // can neither fire nor stall anything.
    virtual qint64 monotonicMs() const = 0;
    // Handles the events of the event loop as they come, for at most
    // milliseconds: returns once it has handled some (a timer tick, a press,
    // a close) or when the time is up, whichever is first. With 0 it handles
    // what is waiting and returns at once. A loop that waits for something an
    // event will bring, or for a time, sleeps in here instead of spinning,
    // and stays as quick to answer as if it spun. Unless a clock says
    // otherwise, the wait is the event loop's own, in real time.
    virtual void waitForEvents(int milliseconds);

    // The clock in use; the system clock unless a test installed another.
    static Clock &instance();
    // nullptr restores the system clock. The caller keeps ownership.
    static void setInstance(Clock *clock);
};

} // namespace Common

// Shorthands in the words the windows use.
inline void Sleep(int milliseconds)
{
    Common::Clock::instance().sleep(milliseconds);
}

inline QDateTime Now()
{
    return Common::Clock::instance().now();
}

inline qint64 MonotonicMs()
{
    return Common::Clock::instance().monotonicMs();
}

inline void WaitForEvents(int milliseconds)
{
    Common::Clock::instance().waitForEvents(milliseconds);
}
