#include "clock.h"

#include <QElapsedTimer>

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
    qint64 monotonicMs() const override { return started.elapsed(); }

private:
    QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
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
