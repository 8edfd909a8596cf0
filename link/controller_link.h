#pragma once

#include "os_utils.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

namespace Link {

// Where the link reports its traffic: the communications window.
class TrafficLog
{
public:
    virtual ~TrafficLog() = default;
    // sent: a command the link wrote (as its caller gave it); else a line it read.
    virtual void LogTraffic(const QByteArray &text, bool sent) = 0;
    // A command the link did not write, or not whole: its write failed, or
    // the connection was lost before it. Logged as a sent one unless the
    // log marks it.
    virtual void LogUnsent(const QByteArray &text) { LogTraffic(text, true); }
    // "Show Receive From Controller Only": while ticked the link logs no sent command.
    virtual bool RxOnly() const = 0;
    // A reading of the lines waiting begins and ends: what is logged in
    // between may be shown at its end, all at once and in the same order,
    // so that a busy controller costs the log one change a reading, not
    // one a line. Anything that reads the log meanwhile sees all of it.
    virtual void BeginBatch() { }
    virtual void EndBatch() { }
};

// The one path of bytes between the program and the controller: a serial
// descriptor or a TCP socket, the buffer of received bytes not yet returned
// as a line, and the four deferred-command slots. It adds nothing to a
// command and parses no reply. It never reconnects; the configuration
// window opens and closes it.
//
// A connection whose far end went away (a write that fails or cannot leave
// in time, a socket that was reset, a device that hung up) is reported
// once, as a warning. From then on nothing more is written to it or read
// from it, so a dead link cannot hold the program or flood the screen;
// sends are still logged, as not sent. The next connect starts afresh.
//
// A controller that only stops sending (it shut the sending side of its
// socket) is not lost: it may still read, and every command, a stop above
// all, still goes out while the writes succeed. The operator is told once
// that it no longer answers; the lines it sent before are still read. A
// write that fails later is what makes the link lost, and it shows nothing
// more: one loss of the link, one box. (A controller that closed its socket
// altogether looks the same to a reading as one that only stopped sending;
// the write after it tells them apart.)
//
// What the windows owe the controller when the link goes (the stops that
// end a timetable run, say) is done the moment the loss is found, before
// its box: a box the operator leaves open holds nothing back. And every
// box that opens while lines are being read (the loss's, a controller
// error's) finds the communications log up to date, the line it is about
// included.
//
// Everything runs on the user-interface thread. The warning boxes and
// QueueCommand with Wait run the event loop inside the call, so timer
// handlers may send meanwhile.
class ControllerLink
{
public:
    static constexpr int SlotCount = 4;
    // Far more than the longest reply line of the protocol. A controller that
    // sends without pause cannot make the program hold more than this.
    static constexpr qsizetype RxBufferCeiling = 64 * 1024;
    // How long one reading of the lines waiting (a window's tick, one try
    // of a wait) goes on at most, in ms on the clock seam: long enough to
    // take in thousands of lines, short enough that a controller that never
    // pauses cannot keep the window from the operator's clicks.
    static constexpr int ReadBudgetMs = 5;
    // DrainReplies pauses this long before each read, and goes on for no
    // longer than DrainLimitMs in all.
    static constexpr int DrainPauseMs = 500;
    static constexpr int DrainLimitMs = 3000;
    // A QueueCommand that waits for a free slot looks again at least this often.
    static constexpr int QueueWakeUpMs = 50;

    int SerialHandle = InvalidHandle;
    int WifiSocket = InvalidHandle;
    bool IsWifi = false;
    // The connection was lost and that was reported: until the next connect
    // nothing is written or read, and nothing more is shown.
    bool ConnectionLost = false;
    // The controller shut its sending side and that was reported: nothing
    // more will be read, but commands are still written.
    bool ReceiveEnded = false;
    // Received bytes not yet returned as a line. Never longer than
    // RxBufferCeiling; emptied when a connection is closed, so no byte of one
    // connection reaches the reader of the next.
    QByteArray RxBuffer;
    std::array<bool, SlotCount> SlotBusy {};
    std::array<QByteArray, SlotCount> SlotCommand;
    // True while a window's timer flushes the deferred slots (the timetable
    // window, while its timer runs and it is not closing). A waiting
    // QueueCommand waits only while this holds.
    bool QueueFlushing = false;

    // Diagnostic queries to put in front of the next command.
    bool QueryLPB = false;
    bool QueryADC = false;
    bool QueryCST = false;
    bool QueryAMP = false;
    // The version line reported potentiometer inputs; "?ADC" goes out only then.
    bool HasADC = false;

    // Traffic totals since start-up, in bytes. Nothing in the program reads
    // them; tests use them to know when the far end has seen every byte.
    std::int64_t BytesWritten = 0;
    std::int64_t BytesRead = 0;

    ControllerLink() = default;
    ControllerLink(const ControllerLink &) = default;
    ControllerLink &operator=(const ControllerLink &) = default;
    // Lets go of the duties still registered, so that one that outlives the
    // link (a window destroyed after it) does not reach back into it.
    ~ControllerLink();

    void setTrafficLog(TrafficLog *log) { trafficLog = log; }

    // What a window owes the controller should the link go while it is
    // registered (a run's closing stops, the end of a test): done once,
    // when the loss is found and before the box that tells the operator,
    // so that a box left open cannot hold it back. The duties registered
    // are done in the order they were registered. A duty may send; on a
    // lost connection its sends are logged as not sent.
    class LossDuty
    {
    public:
        LossDuty(ControllerLink &link, std::function<void()> owed);
        ~LossDuty();
        LossDuty(const LossDuty &) = delete;
        LossDuty &operator=(const LossDuty &) = delete;

    private:
        friend class ControllerLink;
        ControllerLink *link; // none once the link itself is gone
        std::function<void()> owed;
        bool done = false;
    };

    // A connection is open and not lost.
    bool IsOpen() const
    {
        return !ConnectionLost && (SerialHandle != InvalidHandle || WifiSocket != InvalidHandle);
    }
    // A reply can still come: the connection is open and the controller has
    // not stopped sending. A run that waits for replies ends when this fails.
    bool ControllerAnswers() const { return IsOpen() && !ReceiveEnded; }

    void SendCommand(const QByteArray &Cmd);
    // Takes in the bytes waiting, as many as fit below RxBufferCeiling, then
    // gives the text before the first line feed (removed with it), or an
    // empty text when no line is complete. A full buffer without a line feed
    // is given whole as one line, so a run of bytes without line feeds
    // cannot stop the buffer from taking in more. Never blocks. True when a
    // line was taken, also an empty one (a line feed by itself).
    bool ReadLine(QByteArray &Line);
    // Pauses and reads one line, again and again, until a read gives an
    // empty line (nothing waiting, or a line feed by itself); it stops after
    // DrainLimitMs however long the controller goes on.
    void DrainReplies();
    // Puts Cmd in the first free of the first Slots slots. With all taken and
    // Wait set, waits (processing events) until slot 1 is flushed, then takes
    // slot 1. When nothing will flush the slots, it sends them itself, in
    // order, and then takes slot 1, so the call always returns.
    void QueueCommand(const QByteArray &Cmd, int Slots, bool Wait);
    void FlushCommandQueue();
    // Closes the serial device and the socket, whichever is open, and
    // forgets what was received on them but not yet read. Every connect
    // starts with it, and with it the link is no longer lost.
    void CloseConnection();

    // One reading of what is waiting, for a window's tick or one try of a
    // wait: lines are read with read (true when it took a line, also an
    // empty one) and each non-empty one is handed to handle, in order, until
    // no complete line is waiting, handle returns false (the line awaited
    // came), or ReadBudgetMs have passed since the reading began. The time
    // any link spent meanwhile handing its traffic to the log is not
    // counted in those ms, and the logs it went to are told of the reading
    // (BeginBatch, EndBatch after it, or after the outermost reading when
    // one runs inside another). At least one line is read when one waits.
    // The count of lines read.
    using LineReader = std::function<bool(QByteArray &line)>;
    using LineHandler = std::function<bool(const QByteArray &line)>;
    static int ReadWaitingLines(const LineReader &read, const LineHandler &handle);

    // Brings every log of a reading under way up to date (EndBatch); what
    // is logged later in that reading starts a new batch. Every box that
    // opens during a reading does this first, so the line it is about
    // stands in the log while it is open.
    static void ShowLoggedTraffic();

private:
    // Hands the text to the log, keeping the time it takes out of the
    // budget of a reading.
    void logTraffic(const QByteArray &text, bool sent);
    void logUnsent(const QByteArray &text);
    // Tells the log that a reading is under way, the first time it is handed
    // traffic in that reading.
    void beginBatch();
    void takeInWaitingBytes();
    // The far end went away (error: the error number): the first time, stops
    // all traffic on this connection and says so, unless the operator was
    // told already that the controller no longer answers.
    void connectionLost(int error);
    // The far end stopped sending: the first time, says so; writing goes on.
    void receiveEnded();
    // "Vorlok Wifi connection error: " or "Vorlok Serial connection error: ".
    QString warningPrefix() const;
    // The link went: does what is owed (each duty once), then brings the
    // logs up to date, before any box.
    void doLossDuties();

    TrafficLog *trafficLog = nullptr;
    QList<LossDuty *> lossDuties;
};

} // namespace Link
