#include "track_tick.h"

#include "controller_link.h"
#include "engine_table.h"
#include "protocol.h"
#include "protocol_fields.h"

#include <cstdlib>

using Link::ControllerLink;

namespace Track {

namespace {

constexpr char LineEnd = '\n';

// The tests below each take one command of a text: everything up to and
// including its line feed.

// "E", digits and a line feed select an engine; 0 when the command is none.
int selectionIn(QByteArrayView command)
{
    if (command.size() < 3 || command.front() != 'E' || command.back() != LineEnd)
        return 0;
    int address = 0;
    for (const char c : command.sliced(1, command.size() - 2)) {
        if (!IsDigit(c))
            return 0;
        address = address * 10 + (c - '0');
        if (address > MaxLongEngineAddress)
            return 0;
    }
    return address;
}

// "Q", alone or after a speed-step letter, asks for the engine's status.
bool isQuery(QByteArrayView command)
{
    return command == CmdQueryEngine || command == "JQ" || command == "YQ";
}

// "F", the function number, "=": the function switched; -1 when none.
int functionIn(QByteArrayView command)
{
    if (command.empty() || command.front() != 'F')
        return -1;
    int function = 0;
    qsizetype i = 1;
    for (; i < command.size() && i <= 2 && IsDigit(command[i]); ++i)
        function = function * 10 + (command[i] - '0');
    if (i == 1 || i == command.size() || command[i] != '=' || function > MaxFunctionNumber)
        return -1;
    return function;
}

// A stop, or a speed step with or without its direction.
bool isSpeed(QByteArrayView command)
{
    if (command == CmdStop || command == "00")
        return true;
    if (command.startsWith(">>") || command.startsWith("<<"))
        command = command.sliced(2);
    return command.size() > 1 && command.front() == CmdSpeed[0] && IsDigit(command[1]);
}

// The tick's flag, set for the whole run and cleared on every way out.
class TickScope
{
public:
    explicit TickScope(bool &flag)
        : flag(flag)
    {
        flag = true;
    }
    ~TickScope() { flag = false; }
    TickScope(const TickScope &) = delete;
    TickScope &operator=(const TickScope &) = delete;

private:
    bool &flag;
};

} // namespace

TrackTick::TrackTick(TrackTickHost &host, EngineTable &engines)
    : host(host)
    , engines(engines)
{
}

QByteArray TrackTick::SelectCommand(int address)
{
    return QByteArray("E") + QByteArray::number(address) + LineEnd;
}

void TrackTick::Shown()
{
    LastDirection = NoDirection;
    StatusCounter = 0;
    SelectedEngine = 0;
    wireEngine = 0;
    queriedEngine = 0;
}

bool TrackTick::NoTickRuns() const
{
    return host.WindowShown() && (inTick || !host.TimerRunning());
}

void TrackTick::send(const QByteArray &text)
{
    noteWire(text);
    host.SendCommand(text);
}

void TrackTick::noteWire(const QByteArray &text)
{
    const int panel = host.PanelAddress();
    if (panel != queriedEngine) {
        // Another engine in the panel: the statuses still due are not its.
        queriedEngine = panel;
        openQueries.clear();
        functionAfterQuery.fill(0);
        speedAfterQuery = 0;
    }
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype lineEnd = text.indexOf(LineEnd, start);
        const qsizetype end = lineEnd < 0 ? text.size() : lineEnd + 1;
        const QByteArrayView command(text.constData() + start, end - start);
        start = end;
        if (const int selected = selectionIn(command)) {
            wireEngine = selected;
            continue;
        }
        // A broadcast stops every engine, and a reset switches off every
        // function, whichever engine is selected.
        if (command == CmdEmergencyStop || command == CmdStopAll || command == CmdDCCReset) {
            speedAfterQuery = queriesSent;
            if (command == CmdDCCReset)
                functionAfterQuery.fill(queriesSent);
            continue;
        }
        if (wireEngine != panel)
            continue;
        // A status asked for before a command goes out shows the engine as
        // it was before that command.
        if (isQuery(command)) {
            openQueries.push_back({++queriesSent, ticks});
            if (openQueries.size() > OpenQueriesKept)
                openQueries.pop_front();
        } else if (const int function = functionIn(command); function >= 0) {
            functionAfterQuery[std::size_t(function)] = queriesSent;
        } else if (isSpeed(command)) {
            speedAfterQuery = queriesSent;
        }
    }
}

TrackTick::StaleStatus TrackTick::EngineStatusArrived(int address)
{
    StaleStatus stale;
    if (address != queriedEngine || address != host.PanelAddress() || openQueries.empty())
        return stale;
    const std::uint64_t answered = openQueries.front().number;
    openQueries.pop_front();
    for (std::size_t function = 0; function < functionAfterQuery.size(); ++function) {
        if (functionAfterQuery[function] >= answered)
            stale.functions |= std::uint32_t(1) << function;
    }
    stale.speed = speedAfterQuery >= answered;
    return stale;
}

void TrackTick::giveUpUnansweredQueries()
{
    // A status that comes after its query was given up is taken as the
    // answer to a later one, or as the controller's word: either way the
    // panel follows the controller again.
    while (!openQueries.empty() && ticks - openQueries.front().sentInTick >= QueryAnswerTicks)
        openQueries.pop_front();
}

void TrackTick::noteSelection(int address)
{
    wireEngine = address;
    // With nothing queued, what the controller has selected is also what
    // the queue ends with.
    if (!PendingFlag[0] && !PendingFlag[1] && waiting.empty())
        SelectedEngine = TEngineAddress(address);
}

void TrackTick::Run()
{
    const TickScope scope(inTick);
    ++ticks;
    giveUpUnansweredQueries();

    // Broadcast: its character twice, as two writes; no status query then.
    const bool broadcast = sendBroadcast();

    if (!broadcast && ++StatusCounter >= StatusInterval) {
        StatusCounter = 0;
        send(CmdQueryTrackStatus);
    }

    // Re-selection of the panel's engine, with its pending speed-step
    // letter, then its query.
    if (SelectedEngine == 0)
        reselect(host.PanelAddress());

    sendSlot(0);
    sendSlot(1);
    admitWaiting();

    const int position = host.SpeedPosition();
    if (LastSpeed != position) {
        LastSpeed = position;
        const int magnitude = std::abs(position);
        host.SetSpeedHint(QStringLiteral("SPEED ") + QString::number(magnitude)
            + (host.SpeedMaximum() == 28 ? QStringLiteral(", STEPS 28") : QStringLiteral(", STEPS 128")));
        // The speed is the panel's: its engine must be the one selected.
        const int panel = host.PanelAddress();
        if (wireEngine != panel) {
            send(SelectCommand(panel));
            noteSelection(panel);
        }
        if (position == 0) {
            send(CmdStop);
            send(CmdStop);
            LastDirection = NoDirection;
        } else {
            const char *direction = position > 0 ? CmdForward : CmdReverse;
            if (LastDirection != direction[0]) {
                send(direction);
                send(direction);
                LastDirection = direction[0];
            }
            send(QByteArray(CmdSpeed) + QByteArray::number(magnitude) + LineEnd);
        }
    }

    // Every line waiting, in order, within the read budget: a controller
    // that sends faster than one line a tick must not leave the window
    // behind, nor one that never pauses hold the tick.
    ControllerLink::ReadWaitingLines([this](QByteArray &line) { return host.ReadLine(line); },
        [this](const QByteArray &line) {
            dispatch(line);
            return true;
        });
    host.RepliesRead();
}

void TrackTick::reselect(int address)
{
    SelectedEngine = TEngineAddress(address);
    send(SelectCommand(address));
    // Another engine now: what was sent to the last one says nothing of it.
    LastDirection = NoDirection;
    if (const char letter = engines.TakePendingStepLetter(address))
        send(QByteArray(1, letter));
    send(CmdQueryEngine);
}

void TrackTick::SelectNow(int address)
{
    sendQueueNow();
    if (SelectedEngine == 0) {
        reselect(address);
    } else if (wireEngine != address) {
        send(SelectCommand(address));
        SelectedEngine = TEngineAddress(address);
    }
    wireEngine = address;
}

void TrackTick::RequestAction(BroadcastAction action)
{
    PendingAction = action;
    if (NoTickRuns()) {
        sendQueueNow();
        sendBroadcast();
    }
}

void TrackTick::QueueStop(const QByteArray &text)
{
    const bool atOnce = NoTickRuns();
    // As in a tick, a re-selection that is due goes out before the queue:
    // a stop of "the selected engine" is meant for the panel's new engine.
    if (atOnce && SelectedEngine == 0)
        reselect(host.PanelAddress());
    QueueTrackCommand(text);
    if (atOnce)
        sendQueueNow();
}

bool TrackTick::sendBroadcast()
{
    if (PendingAction == BroadcastAction::None)
        return false;
    const char *character = PendingAction == BroadcastAction::DCCReset ? CmdDCCReset
        : PendingAction == BroadcastAction::EStopAll                   ? CmdEmergencyStop
                                                                       : CmdStopAll;
    // A reset decoder starts over; its direction is no longer known.
    if (PendingAction == BroadcastAction::DCCReset)
        LastDirection = NoDirection;
    PendingAction = BroadcastAction::None;
    send(character);
    send(character);
    LastSpeed = 0;
    host.SetSpeedPosition(0);
    return true;
}

void TrackTick::dispatch(const QByteArray &line)
{
    // A line goes to every handler whose prefix it has.
    if (line.startsWith(ReplyTrackStatus))
        host.TrackStatusLine(line);
    if (line.startsWith(ReplyEngineStatus))
        host.EngineStatusLine(line);
    if (line.startsWith(ReplyPotentiometer28) || line.startsWith(ReplyPotentiometer128))
        host.AnalogSpeedLine(line);
    if (line.startsWith(ReplyError))
        host.ControllerError(line);
}

void TrackTick::SendToEngineNow(int address, const QByteArray &text)
{
    if (wireEngine != address) {
        send(SelectCommand(address));
        noteSelection(address);
    }
    send(text);
}

void TrackTick::sendSlot(int slot)
{
    if (!PendingFlag[std::size_t(slot)])
        return;
    PendingFlag[std::size_t(slot)] = false;
    const int meantFor = slotMeantFor[std::size_t(slot)];
    if (meantFor != 0 && meantFor != wireEngine)
        send(SelectCommand(meantFor));
    send(PendingCommand[std::size_t(slot)]);
    if (meantFor != 0)
        wireEngine = meantFor;
}

void TrackTick::sendSlotsNow()
{
    sendSlot(0);
    sendSlot(1);
    admitWaiting();
}

void TrackTick::sendQueueNow()
{
    while (PendingFlag[0] || PendingFlag[1] || !waiting.empty())
        sendSlotsNow();
}

void TrackTick::admitWaiting()
{
    while (!waiting.empty()) {
        int slot = -1;
        if (!PendingFlag[0])
            slot = 0;
        else if (!PendingFlag[1])
            slot = 1;
        else
            return;
        const Entry &entry = waiting.front();
        PendingCommand[std::size_t(slot)] = entry.text;
        PendingFlag[std::size_t(slot)] = true;
        slotMeantFor[std::size_t(slot)] = entry.meantFor;
        waiting.pop_front();
    }
}

bool TrackTick::stillWaiting(std::uint64_t ticket) const
{
    return !waiting.empty() && waiting.front().ticket <= ticket;
}

void TrackTick::enqueue(std::initializer_list<Entry> entries)
{
    // All texts of one request join the line together, so nothing queued
    // meanwhile by another handler can come between them.
    std::uint64_t last = 0;
    for (Entry entry : entries) {
        if (!entry.text.startsWith("AC"))
            host.QueuedOtherThanAccessory();
        entry.ticket = ++lastTicket;
        last = entry.ticket;
        waiting.push_back(std::move(entry));
    }
    admitWaiting();
    while (stillWaiting(last)) {
        // Only a running timer empties the slots; while it is stopped, or
        // while a tick runs (a message box of the tick lets other handlers
        // in), nothing would, so the slots go out now, in order.
        if (!host.TimerRunning() || inTick)
            sendSlotsNow();
        else
            host.WaitForEvents();
    }
}

void TrackTick::QueueTrackCommand(const QByteArray &text)
{
    enqueue({Entry {text, 0, 0}});
}

void TrackTick::SendToSelectedEngine(const QByteArray &text)
{
    const int address = host.PanelAddress();
    // With a re-selection due (the operator chose another engine), the next
    // tick selects the panel's engine and queries it before it sends the
    // slots; the text waits for that, and the query brings the status that
    // enables the panel again. A selection queued here would carry no query
    // and leave the panel waiting for good.
    if (address == SelectedEngine || SelectedEngine == 0) {
        enqueue({Entry {text, address, 0}});
        return;
    }
    SelectedEngine = TEngineAddress(address);
    const Entry selection {SelectCommand(address), 0, 0};
    const Entry command {text, address, 0};
    if (const char letter = engines.TakePendingStepLetter(address))
        enqueue({selection, Entry {QByteArray(1, letter) + CmdQueryEngine, address, 0}, command});
    else
        enqueue({selection, command});
}

bool TrackTick::SendEngineCommand(int address, const QByteArray &command, bool waitIfBusy)
{
    // An engine window drives its engine also while no tick runs: then
    // nothing is refused, and the text goes out at once.
    const bool atOnce = NoTickRuns();
    // Something already waiting for a slot goes first, so a text that
    // would not wait must not overtake it either.
    if (!atOnce && !waitIfBusy && (SlotsFull() || !waiting.empty()))
        return false;
    if (address == SelectedEngine) {
        enqueue({Entry {command, address, 0}});
    } else {
        // While the panel's engine waits to be selected, the next tick must
        // still select and query it (or the panel waits for good): the
        // selection stays due.
        if (SelectedEngine != 0)
            SelectedEngine = TEngineAddress(address);
        enqueue({Entry {SelectCommand(address) + command, 0, 0}});
    }
    if (atOnce)
        sendQueueNow();
    return true;
}

} // namespace Track
