#pragma once

#include "clock.h"

#include <QCoreApplication>

#include <atomic>
#include <functional>

// A clock whose sleeps take no real time. Each sleep advances the fake time
// (wall and monotonic alike) and calls onSleep, where a test lets its
// simulated controller answer. Installs itself for its lifetime.
//
// A wait for events lets fake time pass a millisecond at a time, each step
// like a sleep of 1 ms (onSleep is called) followed by the events posted
// meanwhile; it ends when its time is up or at the end of the step in which
// wake() was called, by a test that delivered what the program waits for (a
// tick it drives itself, a press, a close).
//
// Everything but advanceFromAnotherThread() belongs to the program's thread.
class FakeClock final : public Common::Clock
{
public:
    FakeClock() { Common::Clock::setInstance(this); }
    ~FakeClock() override { Common::Clock::setInstance(nullptr); }

    void sleep(int milliseconds) override
    {
        elapsed += milliseconds;
        sleeps.append(milliseconds);
        if (onSleep)
            onSleep(milliseconds);
    }
    void waitForEvents(int milliseconds) override
    {
        waits.append(milliseconds);
        const bool outerWoken = woken;
        woken = false;
        QCoreApplication::processEvents();
        for (int step = 0; step < milliseconds && !woken; ++step) {
            ++elapsed;
            if (onSleep)
                onSleep(1);
            QCoreApplication::processEvents();
        }
        woken = woken || outerWoken;
    }
    // Something came that the program's wait should wake for. A wait inside
    // the step ends with it, and so does the wait around that one.
    void wake() { woken = true; }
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
    // The time each wait for events was given, in order.
    QList<int> waits;
    bool woken = false;
    QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0));

private:
    void takeInOtherThreadsTime() const { elapsed += otherThreadsTime.exchange(0); }

    mutable std::atomic<qint64> otherThreadsTime {0};
};
