#include "controller_link.h"

#include "clock.h"
#include "dialogs.h"
#include "protocol.h"

#include <algorithm>
#include <utility>

using Common::MsgKind;
using Common::MsgButtons;

namespace Link {

namespace {

// What handing the traffic to the log has taken since start-up, in ms on
// the clock seam, for every link. A reading leaves it out of its budget.
qint64 msSpentLogging = 0;
// Readings under way (one runs inside another while a handler's box is
// open), and the logs that were handed traffic during them.
int readingDepth = 0;
QList<TrafficLog *> batchedLogs;

// While a reading goes on, every box goes through this: the logs are
// brought up to date before it opens, so the line that a handler's box is
// about, and every line before it, stands in the log while the box does.
class LogShownBeforeBox final : public Common::Dialogs
{
public:
    Common::Dialogs *boxes = nullptr; // the dialogs in use when the reading began

    Common::MsgResult messageDlg(const QString &text, MsgKind kind, MsgButtons buttons) override
    {
        ControllerLink::ShowLoggedTraffic();
        return boxes->messageDlg(text, kind, buttons);
    }
    bool inputQuery(const QString &caption, const QString &prompt, QString &value) override
    {
        ControllerLink::ShowLoggedTraffic();
        return boxes->inputQuery(caption, prompt, value);
    }
    QString openFileName(const Common::FileDialogRequest &request) override
    {
        ControllerLink::ShowLoggedTraffic();
        return boxes->openFileName(request);
    }
    QString saveFileName(const Common::FileDialogRequest &request) override
    {
        ControllerLink::ShowLoggedTraffic();
        return boxes->saveFileName(request);
    }
    QString openPictureName(const Common::FileDialogRequest &request) override
    {
        ControllerLink::ShowLoggedTraffic();
        return boxes->openPictureName(request);
    }
    bool selectColor(const QString &title, QColor &color) override
    {
        ControllerLink::ShowLoggedTraffic();
        return boxes->selectColor(title, color);
    }
};

LogShownBeforeBox logShownBeforeBox;

} // namespace

ControllerLink::LossDuty::LossDuty(ControllerLink &link, std::function<void()> owed)
    : link(&link)
    , owed(std::move(owed))
{
    link.lossDuties.append(this);
}

ControllerLink::LossDuty::~LossDuty()
{
    if (link)
        link->lossDuties.removeOne(this);
}

ControllerLink::~ControllerLink()
{
    for (LossDuty *duty : lossDuties) {
        if (duty->link == this)
            duty->link = nullptr;
    }
}

void ControllerLink::doLossDuties()
{
    // Each is marked before it runs: a send of a duty that finds the link
    // lost comes back here, and must not do it again.
    for (LossDuty *duty : QList<LossDuty *>(lossDuties)) {
        if (!lossDuties.contains(duty) || duty->done)
            continue;
        duty->done = true;
        duty->owed();
    }
    ShowLoggedTraffic();
}

void ControllerLink::ShowLoggedTraffic()
{
    for (TrafficLog *log : std::exchange(batchedLogs, {}))
        log->EndBatch();
}

void ControllerLink::beginBatch()
{
    if (readingDepth > 0 && !batchedLogs.contains(trafficLog)) {
        batchedLogs.append(trafficLog);
        trafficLog->BeginBatch();
    }
}

void ControllerLink::logTraffic(const QByteArray &text, bool sent)
{
    beginBatch();
    const qint64 start = MonotonicMs();
    trafficLog->LogTraffic(text, sent);
    msSpentLogging += MonotonicMs() - start;
}

void ControllerLink::logUnsent(const QByteArray &text)
{
    beginBatch();
    const qint64 start = MonotonicMs();
    trafficLog->LogUnsent(text);
    msSpentLogging += MonotonicMs() - start;
}

void ControllerLink::SendCommand(const QByteArray &Cmd)
{
    QByteArray text = Cmd;
    if (QueryLPB) {
        QueryLPB = false;
        text.prepend(CmdQueryLPB);
    }
    if (QueryCST) {
        QueryCST = false;
        text.prepend(CmdReadSettings);
    }
    if (QueryADC) {
        QueryADC = false;
        if (HasADC)
            text.prepend(CmdQueryADC);
    }
    if (QueryAMP) {
        QueryAMP = false;
        text.prepend(CmdQueryAMP);
    }

    // Nothing is written to a lost connection, nor without one: a serial
    // link that is not open writes nothing, a WiFi link always tries.
    const bool lostBefore = ConnectionLost;
    bool failed = false;
    int error = 0;
    if (!ConnectionLost && (IsWifi || SerialHandle != InvalidHandle)) {
        const long sent = IsWifi ? SocketSend(WifiSocket, text) : SerialWrite(SerialHandle, text);
        if (sent > 0)
            BytesWritten += sent;
        // A short write is a lost connection as much as a failed one: the
        // part not sent is not sent again. Take the number before anything
        // else can overwrite errno.
        failed = sent != text.size();
        if (failed)
            error = LastSocketError();
    }

    // Logged before the loss is reported, so the log shows the write that
    // failed when the box about it opens, and what the loss made the
    // windows send comes after it.
    if (trafficLog && !trafficLog->RxOnly()) {
        if (failed || lostBefore)
            logUnsent(Cmd);
        else
            logTraffic(Cmd, true);
    }
    if (failed)
        connectionLost(error);
}

void ControllerLink::connectionLost(int error)
{
    if (ConnectionLost)
        return;
    // Set before the box: sends made while it is open are dropped quietly.
    ConnectionLost = true;
    // The operator was told already that the controller no longer answers:
    // a write that fails after that is the same loss, shown in the log only.
    if (ReceiveEnded)
        return;
    doLossDuties();
    MessageDlg(warningPrefix() + ErrorNumberText(error), MsgKind::Warning, MsgButtons::Ok);
}

QString ControllerLink::warningPrefix() const
{
    return IsWifi ? QStringLiteral("Vorlok Wifi connection error: ") : QStringLiteral("Vorlok Serial connection error: ");
}

void ControllerLink::receiveEnded()
{
    if (ReceiveEnded || ConnectionLost)
        return;
    // Set before the box: reads made while it is open take in nothing more.
    ReceiveEnded = true;
    // What is owed goes out before the box: a controller that still reads
    // gets it however long the box stays open.
    doLossDuties();
    MessageDlg(warningPrefix() + QStringLiteral("the controller no longer answers"), MsgKind::Warning,
        MsgButtons::Ok);
}

void ControllerLink::takeInWaitingBytes()
{
    if (ConnectionLost || ReceiveEnded)
        return;
    // Only what is reported as waiting is read, so the read never blocks;
    // what does not fit below the ceiling stays with the system until the
    // lines in front of it have been read.
    const int fd = IsWifi ? WifiSocket : SerialHandle;
    const int waiting = IsWifi ? SocketBytesAvailable(fd) : SerialBytesAvailable(fd);
    const qsizetype room = RxBufferCeiling - RxBuffer.size();
    if (waiting < 1) {
        // Nothing waiting may also mean that nothing ever will: a peer that
        // closed, a device that was pulled out. A peer that only stopped
        // sending may still read: what is written to it still goes out.
        int error = 0;
        switch (LinkFarEnd(fd, error)) {
        case FarEnd::There:
            break;
        case FarEnd::StoppedSending:
            receiveEnded();
            break;
        case FarEnd::Gone:
            connectionLost(error);
            break;
        }
        return;
    }
    if (room < 1)
        return;
    QByteArray chunk(std::min<qsizetype>(waiting, room), '\0');
    const long got = IsWifi ? SocketReceive(fd, chunk) : SerialRead(fd, chunk);
    if (got >= 1) {
        RxBuffer.append(chunk.constData(), got);
        BytesRead += got;
    }
}

bool ControllerLink::ReadLine(QByteArray &Line)
{
    Line.clear();
    takeInWaitingBytes();
    const qsizetype lineFeed = RxBuffer.indexOf('\n');
    if (lineFeed >= 0) {
        Line = RxBuffer.left(lineFeed);
        RxBuffer.remove(0, lineFeed + 1);
    } else if (RxBuffer.size() >= RxBufferCeiling) {
        Line = RxBuffer;
        RxBuffer.clear();
    } else {
        return false;
    }
    if (trafficLog)
        logTraffic(Line, false);
    return true;
}

void ControllerLink::DrainReplies()
{
    const qint64 start = MonotonicMs();
    QByteArray line;
    do {
        Sleep(DrainPauseMs);
        ReadLine(line);
    } while (!line.isEmpty() && MonotonicMs() - start < DrainLimitMs);
}

void ControllerLink::QueueCommand(const QByteArray &Cmd, int Slots, bool Wait)
{
    for (int slot = 0; slot < Slots && slot < SlotCount; ++slot) {
        if (!SlotBusy[slot]) {
            SlotCommand[slot] = Cmd;
            SlotBusy[slot] = true;
            return;
        }
    }
    if (!Wait)
        return;
    // The timer that flushes the queue runs inside this loop. Only slot 1 is
    // waited for, whatever frees up first. Each pass sleeps until an event
    // arrives (at most 50 ms) instead of spinning, and so notices within that
    // time when the flushing timer has gone away.
    while (SlotBusy[0]) {
        if (!QueueFlushing) {
            FlushCommandQueue();
            break;
        }
        WaitForEvents(QueueWakeUpMs);
    }
    SlotCommand[0] = Cmd;
    SlotBusy[0] = true;
}

void ControllerLink::FlushCommandQueue()
{
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (SlotBusy[slot]) {
            // Free before the send: a send that finds the link lost does
            // what is owed, which may flush the queue again, and must not
            // send this slot twice.
            const QByteArray command = SlotCommand[slot];
            SlotBusy[slot] = false;
            SendCommand(command);
        }
    }
}

void ControllerLink::CloseConnection()
{
    if (SerialHandle != InvalidHandle) {
        CloseSerialPort(SerialHandle);
        SerialHandle = InvalidHandle;
    }
    if (WifiSocket != InvalidHandle) {
        SocketClose(WifiSocket);
        WifiSocket = InvalidHandle;
    }
    RxBuffer.clear();
    ConnectionLost = false;
    ReceiveEnded = false;
}

int ControllerLink::ReadWaitingLines(const LineReader &read, const LineHandler &handle)
{
    const qint64 start = MonotonicMs();
    const qint64 loggedBefore = msSpentLogging;
    if (readingDepth++ == 0) {
        logShownBeforeBox.boxes = &Common::Dialogs::instance();
        Common::Dialogs::setInstance(&logShownBeforeBox);
    }
    int count = 0;
    QByteArray line;
    while (read(line)) {
        ++count;
        if (!line.isEmpty() && !handle(line))
            break;
        // Measured after each line, so a handler that held the reading (a
        // box the operator answered) ends it too. The communications log's
        // part is not counted: with the log open and busy, a reading takes
        // in as many lines as without it, and the newest status keeps up.
        if (MonotonicMs() - start - (msSpentLogging - loggedBefore) >= ReadBudgetMs)
            break;
    }
    if (--readingDepth == 0) {
        Common::Dialogs::setInstance(std::exchange(logShownBeforeBox.boxes, nullptr));
        ShowLoggedTraffic();
    }
    return count;
}

} // namespace Link
