#include "clock.h"

#include <chrono>
#include <thread>

namespace {

class SystemClock final : public Clock
{
public:
    void sleep(int milliseconds) override
    {
        if (milliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

SystemClock systemClock;
Clock *current = &systemClock;

} // namespace

Clock &Clock::instance()
{
    return *current;
}

void Clock::setInstance(Clock *clock)
{
    current = clock ? clock : &systemClock;
}
