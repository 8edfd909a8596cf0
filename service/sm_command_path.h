#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

namespace Service {

// The service-mode window's one road to the controller: a single pending
// command that only the window's 50 ms timer sends, the tick that sends it
// (and a status query every 8th tick) and reads the reply lines waiting,
// and the waits of SendAndWait. No widget lives here; the window supplies the hooks.
//
// No wait here can hang: each one ends when its condition holds, when its
// deadline (on the clock seam's monotonic reading) has passed, or as soon
// as the timer is found stopped, since then nothing would ever send the
// command or read its reply. Waits sleep through the clock seam between
// passes, so they never spin a core and a fake clock reaches every time-out.
class ServiceCommandPath
{
public:
    // Sleep between two passes of a wait, in ms.
    static constexpr int WaitStepMs = 5;
    // A status query goes out on every this-many-th tick.
    static constexpr int StatusQueryTicks = 8;

    std::function<void(const QByteArray &)> send; // the link's SendCommand
    // The link's ReadLine: true when it took a line (also an empty one).
    std::function<bool(QByteArray &)> readLine;
    std::function<void(const QByteArray &)> handleReply; // the window's HandleServiceReply
    std::function<bool()> timerRunning; // the window's timer is enabled (false during a tick)
    std::function<void()> processEvents;

    bool Busy = false; // a SendAndWait is in progress
    QByteArray PendingCommand; // with its line feed
    bool CommandPending = false;
    bool ReplyReceived = false; // a reply for the CV asked came since the last command was queued
    int LastCVValue = 0;
    int StatusTicks = 0; // ticks since the last status query; never reset by showing the window
    // The CV that the command in progress reads or writes; only a reply for
    // it counts as the reply.
    std::optional<int> AwaitedCV;

    // Steps 2 to 4 of a tick: the status query, the pending command, then
    // every reply line waiting, in order, within ControllerLink::ReadBudgetMs.
    void Tick();

    // Waits for a free pending slot, then stores cmd and a line feed. False
    // (nothing stored) when the timer stopped first.
    bool QueueServiceCommand(const QByteArray &cmd);

    // Hands cmd to the timer and waits until it is sent, then, with a
    // time-out above 0 ms, until its reply came or the time-out passed. An
    // empty cmd waits for nothing. Busy is held for the whole wait. When the
    // timer is found stopped, the wait ends and a command it had not yet
    // sent is withdrawn, so it cannot go out later out of its context.
    void SendAndWait(const QByteArray &cmd, int timeoutMs);

    // Processes events until nothing is pending (or the timer stopped).
    void WaitWhileCommandPending();

    // A CV reply line arrived.
    void NoteCVReply(int cv, int value);

private:
    // Processes events and sleeps until done() holds (true), or the deadline
    // passes or the timer stops (false).
    bool waitUntil(const std::function<bool()> &done, std::optional<qint64> deadline);
};

} // namespace Service
