#pragma once

#include "dcc_types.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <limits>

namespace Track {

class EngineTable;

// What the tick needs of the window around it. The window implements it
// with its link, speed bar, address panel and reply handlers.
class TrackTickHost
{
public:
    virtual ~TrackTickHost() = default;

    // The link's two operations. ReadLine is true when it took a line, also
    // an empty one; false when no complete line is waiting.
    virtual void SendCommand(const QByteArray &text) = 0;
    virtual bool ReadLine(QByteArray &line) = 0;

    // The speed bar: position (signed speed; the bar keeps it within its
    // range), its maximum and its hint.
    virtual int SpeedPosition() const = 0;
    virtual void SetSpeedPosition(int position) = 0;
    virtual int SpeedMaximum() const = 0;
    virtual void SetSpeedHint(const QString &hint) = 0;

    // The engine of the address panel.
    virtual int PanelAddress() const = 0;

    // One reply line, by its prefix. Each may open a message box.
    virtual void TrackStatusLine(const QByteArray &line) = 0;
    virtual void EngineStatusLine(const QByteArray &line) = 0;
    virtual void AnalogSpeedLine(const QByteArray &line) = 0;
    virtual void ControllerError(const QByteArray &line) = 0;
    // The end of every tick, after its reply lines (also when none came):
    // may open a message box, as a reply handler may.
    virtual void RepliesRead() { }

    // A text that is not an accessory command went into the queue.
    virtual void QueuedOtherThanAccessory() = 0;

    // True while the window's timer will run the next tick by itself.
    virtual bool TimerRunning() const = 0;
    // True while the window is shown (its queue is kept, unsent, while it is not).
    virtual bool WindowShown() const = 0;
    // Lets pending events run (the timer's tick among them), blocking until
    // there is at least one: the wait for a slot never spins.
    virtual void WaitForEvents() = 0;
};

// A broadcast that the next tick sends, twice, to every engine.
enum class BroadcastAction { None, EStopAll, StopAll, DCCReset };

// The operating window's 50 ms tick and its two-slot command queue. The
// tick is the only place where the window writes to the link (apart from
// the mode sent when it is shown and the few replies answered at once
// inside the tick); everything the operator does is either queued here or
// left as state (a new speed-bar position, a pending broadcast, a
// re-selection) that the next tick turns into commands.
//
// The queue keeps the order of everything queued, also across callers that
// wait: a text that finds both slots full joins a waiting line, and the
// tick moves the line into the slots as it empties them. A caller waits
// (processing events) until its text has entered a slot, but only while
// the window's timer runs and no tick is in progress; otherwise it sends
// the slots itself, in order, so no wait can last for ever.
//
// Every text in a slot remembers the engine it is meant for when it
// carries no selection of its own; when the controller has another engine
// selected by the time the text goes out (the operator picked another
// engine meanwhile), the engine is selected again first.
//
// While the window shows but no tick runs (its timer is stopped for a tool
// window or a dialog, or a message box of the tick is open), the engine
// windows still drive their engines and a stop must not wait: what they
// send, and every stop request, goes out at once, after what is already
// queued.
class TrackTick
{
public:
    static constexpr char NoDirection = 'x';
    static constexpr int StatusInterval = 10; // ticks between status queries
    static constexpr int SlotCount = 2;
    // A query of the panel's engine whose status has not come back after
    // this many ticks is given up: the controller let it go unanswered.
    static constexpr int QueryAnswerTicks = 10;
    // At most this many queries of the panel's engine are awaited at once;
    // an older one is given up for a newer.
    static constexpr std::size_t OpenQueriesKept = 16;

    TrackTick(TrackTickHost &host, EngineTable &engines);

    // --- State cells ---
    BroadcastAction PendingAction = BroadcastAction::None;
    // The speed-bar position the tick last acted on or a reply last reported;
    // SpeedUnknown makes the next tick send the bar's position whatever it is.
    static constexpr int SpeedUnknown = std::numeric_limits<int>::min();
    int LastSpeed = 0;
    int StatusCounter = 0;
    // The engine that the last "E" queued or sent selected; 0 makes the next
    // tick select the panel's engine and query it.
    TEngineAddress SelectedEngine = 0;
    // Direction last sent to or reported for the panel's engine: ">", "<",
    // NoDirection, or 0 before the window was first shown.
    char LastDirection = 0;
    // The texts of the two slots; a slot's text stays after it was sent,
    // only its flag is cleared.
    std::array<QByteArray, SlotCount> PendingCommand;
    std::array<bool, SlotCount> PendingFlag {};

    // The window is being shown: the first tick selects and queries the
    // panel's engine and the next move sends its direction.
    void Shown();

    // One tick. The window stops its timer before and starts it after.
    void Run();
    bool InTick() const { return inTick; }

    // Puts the text into the first free slot, waiting while both are full.
    void QueueTrackCommand(const QByteArray &text);
    // Queues the text for the panel's engine, selecting it first when
    // another engine is selected (with its pending speed-step letter). While
    // a re-selection is due, the tick's selection and query go first.
    void SendToSelectedEngine(const QByteArray &text);
    // The engine windows' send: queues the text for that engine, with "E"
    // in front when another is selected. Without waitIfBusy it queues
    // nothing and returns false when no slot is free (never while no tick
    // runs: the text then goes out at once). A re-selection of the panel's
    // engine that is due stays due.
    bool SendEngineCommand(int address, const QByteArray &command, bool waitIfBusy);

    // Records a broadcast for the next tick; a later one replaces it. While
    // no tick runs it goes out at once, after what is already queued.
    void RequestAction(BroadcastAction action);
    // Queues a stop text ("00", track power off); while no tick runs it goes
    // out at once, after what is already queued and, as in a tick, after
    // the selection and query of the panel's engine when one is due.
    void QueueStop(const QByteArray &text);

    // Sends the slots and everything waiting for them, now and in order:
    // what the window owes the controller when the link goes, since the
    // box about the loss holds the tick that would send them.
    void SendQueueNow() { sendQueueNow(); }

    // The window shows but no tick will send what is queued: its timer is
    // stopped, or a tick is in progress.
    bool NoTickRuns() const;

    // Before a command that goes straight to the link and names no engine,
    // while the window's timer is stopped: sends the queued slots, then
    // makes the controller select the address (as a tick's re-selection,
    // with its query, when one is due).
    void SelectNow(int address);

    // Sends the text at once to the engine, selecting it first ("E", the
    // address and a line feed as a write of its own) when the controller has
    // another engine selected: inside a tick, and for the volume window.
    void SendToEngineNow(int address, const QByteArray &text);

    // What a status reply of the panel's engine must not undo: the functions
    // (bit f for function f) and the speed that were commanded after the
    // query it answers went out. A status answers the oldest query still
    // awaited; with none awaited (all answered or given up) it is the
    // controller's word and nothing is stale. Called once for each such reply.
    struct StaleStatus
    {
        std::uint32_t functions = 0;
        bool speed = false;
    };
    StaleStatus EngineStatusArrived(int address);

    bool SlotsFull() const { return PendingFlag[0] && PendingFlag[1]; }
    int WaitingCount() const { return int(waiting.size()); }
    // The engine the controller has selected after the tick's writes, 0
    // when not known.
    int WireEngine() const { return wireEngine; }

    // "E", the address and a line feed.
    static QByteArray SelectCommand(int address);

private:
    struct Entry
    {
        QByteArray text;
        int meantFor = 0; // engine the text addresses without a selection of its own; 0 for none
        std::uint64_t ticket = 0;
    };

    void enqueue(std::initializer_list<Entry> entries);
    void admitWaiting();
    bool stillWaiting(std::uint64_t ticket) const;
    void sendSlot(int slot);
    void sendSlotsNow();
    // Sends the slots and everything waiting for them, in order.
    void sendQueueNow();
    bool sendBroadcast();
    void reselect(int address);
    void send(const QByteArray &text);
    // Follows what a text does on the controller: the engine it selects,
    // and the queries and commands that reach the panel's engine.
    void noteWire(const QByteArray &text);
    void dispatch(const QByteArray &line);
    void noteSelection(int address);
    void giveUpUnansweredQueries();

    TrackTickHost &host;
    EngineTable &engines;
    std::array<int, SlotCount> slotMeantFor {};
    std::deque<Entry> waiting;
    std::uint64_t lastTicket = 0;
    int wireEngine = 0;
    bool inTick = false;
    // The queries sent to the panel's engine (queriedEngine), numbered in
    // order; the ones whose status has not come back yet, each with the
    // tick it went out in; and for each function and the speed the number
    // of the last query sent before its last command went out. A status
    // that answers query q shows a command as it was before when the
    // command came after q.
    struct OpenQuery
    {
        std::uint64_t number = 0;
        std::uint64_t sentInTick = 0;
    };
    int queriedEngine = 0;
    std::uint64_t queriesSent = 0;
    std::deque<OpenQuery> openQueries;
    std::array<std::uint64_t, MaxFunctionNumber + 1> functionAfterQuery {};
    std::uint64_t speedAfterQuery = 0;
    std::uint64_t ticks = 0;
};

} // namespace Track
