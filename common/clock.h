#pragma once

#include <QDateTime>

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

    // The clock in use; the system clock unless a test installed another.
    static Clock &instance();
    // nullptr restores the system clock. The caller keeps ownership.
    static void setInstance(Clock *clock);
};

// Shorthands in the words the windows use.
inline void Sleep(int milliseconds)
{
    Clock::instance().sleep(milliseconds);
}

inline QDateTime Now()
{
    return Clock::instance().now();
}

inline qint64 MonotonicMs()
{
    return Clock::instance().monotonicMs();
}
