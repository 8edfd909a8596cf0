#pragma once

#include "clock.h"

#include <functional>

// A clock whose sleeps take no real time. Each sleep advances the fake time
// (wall and monotonic alike) and calls onSleep, where a test lets its
// simulated controller answer. Installs itself for its lifetime.
class FakeClock final : public Clock
{
public:
    FakeClock() { Clock::setInstance(this); }
    ~FakeClock() override { Clock::setInstance(nullptr); }

    void sleep(int milliseconds) override
    {
        elapsed += milliseconds;
        sleeps.append(milliseconds);
        if (onSleep)
            onSleep(milliseconds);
    }
    QDateTime now() const override { return start.addMSecs(elapsed + wallOffset); }
    qint64 monotonicMs() const override { return monotonicStart + elapsed; }

    // Time passes without the program sleeping (a timer interval, say).
    void advance(qint64 milliseconds) { elapsed += milliseconds; }
    // Someone sets the wall clock; monotonic time does not move.
    void jumpWallClock(qint64 milliseconds) { wallOffset += milliseconds; }

    std::function<void(int)> onSleep;
    qint64 elapsed = 0;
    qint64 wallOffset = 0;
    qint64 monotonicStart = 1000000;
    QList<int> sleeps;
    QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
};
