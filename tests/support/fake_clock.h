#pragma once

#include "clock.h"

#include <functional>

// A clock whose sleeps take no real time. Each sleep advances the fake time
// and calls onSleep, where a test lets its simulated controller answer.
// Installs itself for its lifetime.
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
    QDateTime now() const override { return start.addMSecs(elapsed); }

    std::function<void(int)> onSleep;
    qint64 elapsed = 0;
    QList<int> sleeps;
    QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
};
