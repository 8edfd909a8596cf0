/*
 * Carries the service-mode window's commands through one pending slot. QueueServiceCommand fills
 * the slot, and Tick empties it by sending its command. Before that, Tick sends a status query on
 * every StatusQueryTicks-th tick, and afterwards it passes each waiting reply line to handleReply.
 * SendAndWait waits first for the slot to empty and then for ReplyReceived, which NoteCVReply sets
 * only for the CV in AwaitedCV. Every wait runs through waitUntil.
 */
#include "sm_command_path.h"

#include "clock.h"
#include "controller_link.h"
#include "protocol.h"
#include "sm_values.h"

using Link::ControllerLink;

namespace Service {

void ServiceCommandPath::Tick()
{
    // With StatusQueryTicks at 8, the 8th, 16th and 24th ticks send the query, and the counter is
    // back at 0 after each one.
    if (++StatusTicks >= StatusQueryTicks) {
        StatusTicks = 0;
        send(CmdQueryTrackStatus);
    }
    if (CommandPending) {
        CommandPending = false;
        send(PendingCommand);
    }
    ControllerLink::ReadWaitingLines(readLine, [this](const QByteArray &line) {
        handleReply(line);
        return true;
    });
}

bool ServiceCommandPath::waitUntil(const std::function<bool()> &done, std::optional<qint64> deadline)
{
    for (;;) {
        if (done())
            return true;
        if (!timerRunning())
            return false;
        if (deadline && MonotonicMs() > *deadline)
            return false;
        processEvents();
        // Checked again after the events, so a change they made ends the wait without one more
        // sleep.
        if (done())
            return true;
        Sleep(WaitStepMs);
    }
}

bool ServiceCommandPath::QueueServiceCommand(const QByteArray &cmd)
{
    if (!waitUntil([this] { return !CommandPending; }, std::nullopt))
        return false;
    PendingCommand = cmd + '\n';
    CommandPending = true;
    return true;
}

void ServiceCommandPath::WaitWhileCommandPending()
{
    waitUntil([this] { return !CommandPending; }, std::nullopt);
}

void ServiceCommandPath::SendAndWait(const QByteArray &cmd, int timeoutMs)
{
    // Kept for a wait started inside another one, so the outer stays busy.
    const bool wasBusy = Busy;
    Busy = true;
    if (!cmd.isEmpty()) {
        ReplyReceived = false;
        // Set before queueing, so a reply for another CV that arrives meanwhile leaves
        // ReplyReceived false.
        AwaitedCV = CVOfCommand(cmd);
        if (QueueServiceCommand(cmd)) {
            const QByteArray queued = PendingCommand;
            if (!waitUntil([this] { return !CommandPending; }, std::nullopt)) {
                // Only the command this call queued is withdrawn; a different one found in the
                // slot is left for the timer.
                if (CommandPending && PendingCommand == queued)
                    CommandPending = false;
            } else if (timeoutMs > 0) {
                // The time-out counts from when the command was seen sent, not from the call.
                const qint64 deadline = MonotonicMs() + timeoutMs;
                waitUntil([this] { return ReplyReceived; }, deadline);
            }
        }
    }
    Busy = wasBusy;
}

void ServiceCommandPath::NoteCVReply(int cv, int value)
{
    if (!AwaitedCV || *AwaitedCV != cv)
        return;
    LastCVValue = value;
    ReplyReceived = true;
}

} // namespace Service
