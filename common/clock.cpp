#include "clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <thread>

namespace Common {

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

void Clock::waitForEvents(int milliseconds)
{
    if (milliseconds <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    // The wake-up timer is an event of its own, so the wait ends by the time
    // given even when nothing else comes. Precise: a wait for an event's due
    // time must not end up to 5 % late, as a coarse timer may.
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    wakeUp.setTimerType(Qt::PreciseTimer);
    wakeUp.start(milliseconds);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

Clock &Clock::instance()
{
    return *current;
}

void Clock::setInstance(Clock *clock)
{
    current = clock ? clock : &systemClock;
}

} // namespace Common
