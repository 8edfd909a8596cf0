#pragma once

#include "clock.h"

#include <atomic>
#include <functional>

// A clock whose sleeps take no real time. Each sleep advances the fake time
// (wall and monotonic alike) and calls onSleep, where a test lets its
// simulated controller answer. Installs itself for its lifetime.
//
// Everything but advanceFromAnotherThread() belongs to the program's thread.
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
    QDateTime now() const override
    {
        takeInOtherThreadsTime();
        return start.addMSecs(elapsed + wallOffset);
    }
    qint64 monotonicMs() const override
    {
        takeInOtherThreadsTime();
        return monotonicStart + elapsed;
    }

    // Time passes without the program sleeping (a timer interval, say).
    void advance(qint64 milliseconds) { elapsed += milliseconds; }
    // Time passes for a thread of the test's own while the program's thread
    // is blocked (a server that takes this long for what it sends next): the
    // program sees it at its next reading of the clock, so it sees the time
    // each piece took without the test spending it.
    void advanceFromAnotherThread(qint64 milliseconds) { otherThreadsTime += milliseconds; }
    // Someone sets the wall clock; monotonic time does not move.
    void jumpWallClock(qint64 milliseconds) { wallOffset += milliseconds; }

    std::function<void(int)> onSleep;
    // Includes what another thread advanced only once the program has read the clock since.
    mutable qint64 elapsed = 0;
    qint64 wallOffset = 0;
    qint64 monotonicStart = 1000000;
    QList<int> sleeps;
    QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0));

private:
    void takeInOtherThreadsTime() const { elapsed += otherThreadsTime.exchange(0); }

    mutable std::atomic<qint64> otherThreadsTime {0};
};
