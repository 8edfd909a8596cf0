#include "controller_link.h"

#include "clock.h"
#include "dialogs.h"
#include "protocol.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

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

    if (IsWifi) {
        const long sent = SocketSend(WifiSocket, text);
        if (sent > 0)
            BytesWritten += sent;
        if (sent != text.size() && !WifiErrorShown) {
            // Take the number before anything else can overwrite errno.
            const int error = LastSocketError();
            WifiErrorShown = true;
            MessageDlg(QStringLiteral("Vorlok Wifi connection error: ") + QString::number(error),
                MsgKind::Warning, MsgButtons::Ok);
            WifiErrorShown = false;
        }
    } else if (SerialHandle != InvalidHandle) {
        BytesWritten += text.size();
        SerialWrite(SerialHandle, text);
    }

    if (trafficLog && !trafficLog->RxOnly())
        trafficLog->LogTraffic(Cmd, true);
}

void ControllerLink::takeInWaitingBytes()
{
    // Only what is reported as waiting is read, so the read never blocks;
    // what does not fit below the ceiling stays with the system until the
    // lines in front of it have been read.
    const int waiting = IsWifi ? SocketBytesAvailable(WifiSocket) : SerialBytesAvailable(SerialHandle);
    const qsizetype room = RxBufferCeiling - RxBuffer.size();
    if (waiting < 1 || room < 1)
        return;
    QByteArray chunk(std::min<qsizetype>(waiting, room), '\0');
    const long got = IsWifi ? SocketReceive(WifiSocket, chunk) : SerialRead(SerialHandle, chunk);
    if (got >= 1) {
        RxBuffer.append(chunk.constData(), got);
        BytesRead += got;
    }
}

void ControllerLink::ReadLine(QByteArray &Line)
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
        return;
    }
    if (trafficLog)
        trafficLog->LogTraffic(Line, false);
}

void ControllerLink::DrainReplies()
{
    QByteArray line;
    do {
        Sleep(500);
        ReadLine(line);
    } while (!line.isEmpty());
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
    // waited for, whatever frees up first. The wake-up timer makes each pass
    // sleep until an event arrives (at most 50 ms) instead of spinning, and
    // lets the loop notice when the flushing timer has gone away.
    QTimer wakeUp;
    wakeUp.start(50);
    while (SlotBusy[0]) {
        if (!QueueFlushing) {
            FlushCommandQueue();
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    SlotCommand[0] = Cmd;
    SlotBusy[0] = true;
}

void ControllerLink::FlushCommandQueue()
{
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (SlotBusy[slot]) {
            SendCommand(SlotCommand[slot]);
            SlotBusy[slot] = false;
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
}

void SplitAtColons(const QByteArray &Text, QList<QByteArray> &List)
{
    List.clear();
    QByteArray field;
    for (const char c : Text) {
        if (c == ':') {
            List.append(field);
            field.clear();
        } else {
            field.append(c);
        }
    }
    if (!field.isEmpty())
        List.append(field);
}
