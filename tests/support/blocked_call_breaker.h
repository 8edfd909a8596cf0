#pragma once

#include <csignal>
#include <sys/time.h>

// A test that drives the program against a device that stops reading must
// fail, not hang, when a write of the program blocks: while one of these
// stands, a timer signal (with a handler that does nothing and no restart
// flag) breaks any system call that waits longer than the interval, so the
// call returns with EINTR and the test goes on to its checks.
class BlockedCallBreaker
{
public:
    explicit BlockedCallBreaker(int intervalMs = 250)
    {
        struct sigaction quiet {};
        quiet.sa_handler = [](int) {};
        sigemptyset(&quiet.sa_mask);
        quiet.sa_flags = 0;
        sigaction(SIGALRM, &quiet, &previous);
        itimerval every {};
        every.it_interval.tv_sec = intervalMs / 1000;
        every.it_interval.tv_usec = (intervalMs % 1000) * 1000;
        every.it_value = every.it_interval;
        setitimer(ITIMER_REAL, &every, nullptr);
    }

    ~BlockedCallBreaker()
    {
        const itimerval off {};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &previous, nullptr);
    }

    BlockedCallBreaker(const BlockedCallBreaker &) = delete;
    BlockedCallBreaker &operator=(const BlockedCallBreaker &) = delete;

private:
    struct sigaction previous {};
};
