#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include <QMetaType>

namespace Link {
class ControllerLink;
} // namespace Link

// The two ways the program reaches a controller.
enum class Transport { Serial, Tcp };
Q_DECLARE_METATYPE(Transport)

// How the controller's end of a link goes: it closes its socket or its
// pseudo-terminal (a cable pulled), its process ends, it resets the
// connection, it stops sending but keeps reading, or it stops sending and
// closes later.
enum class FarEndGoes { Closes, ProcessEnds, Resets, StopsSending, StopsSendingThenCloses };
Q_DECLARE_METATYPE(FarEndGoes)

// The columns "transport", "goes" (FarEndGoes) and "stillReads" (every
// command still reaches the controller), and a row for each way a link
// goes, over TCP and over a pseudo-terminal.
void addFarEndRows();

// A controller at the far end of a real link: a TCP listener on a loopback
// address at the controller's port, or the master side of a real
// pseudo-terminal whose slave the program opens as its serial device.
//
// It does nothing by itself. serve() is called where the program waits (a
// fake clock's sleep): it takes in every byte the link has written so far,
// answers each complete command through the responder, and returns once
// the program can read every byte of the answers. So a test sees exactly
// what the program would see from a prompt controller, without real waits.
class ScriptedController
{
public:
    using Responder = std::function<QByteArray(const QByteArray &command)>;

    // Listens at the controller's port on a loopback address of its own
    // (address()). The link's totals are taken as the start.
    static std::unique_ptr<ScriptedController> tcp(const Link::ControllerLink &link);
    // Opens a pseudo-terminal in raw mode; the program opens devicePath().
    static std::unique_ptr<ScriptedController> pty(const Link::ControllerLink &link);
    ~ScriptedController();

    QString devicePath() const { return slavePath; }
    QString address() const { return listenAddress; }
    bool connected() const { return peer >= 0; }

    void setResponder(Responder responder) { respond = std::move(responder); }
    // A controller that answers "?VER" with the version line and "?CST" with
    // the settings line (each with a line feed added), and nothing else.
    static Responder answering(const QByteArray &version, const QByteArray &settings);

    void serve(const Link::ControllerLink &link);
    // Writes bytes to the program now, outside any command.
    void send(const QByteArray &bytes);
    // Writes bytes that the program is not to read: they wait on a device
    // that the program opens again, which discards them. serve() does not
    // wait for them.
    void sendStale(const QByteArray &bytes);
    // The controller side goes away.
    void hangUp();
    // The controller's process ends: the system closes its side as it
    // stands, with no shutdown first and the bytes it has not read yet
    // left unread (over TCP, a reset when some are).
    void processEnds();
    // A TCP controller resets the connection (a controller that restarted):
    // the program's next read or write fails with the reset.
    void resetConnection();
    // A TCP controller shuts only its sending side: the program reads the
    // end of the stream, but what it writes is still taken in and answered
    // (the answers go nowhere).
    void stopSending();
    // A pseudo-terminal controller stops reading: the device takes no byte
    // more from the program, so its next write finds no room.
    void stallReading();
    // The first step of the way it goes (for StopsSendingThenCloses: it
    // stops sending; hangUp() is the close).
    void goes(FarEndGoes how);

    // Everything the program wrote, in order, and the same split into commands.
    QByteArray received() const { return input; }
    QList<QByteArray> commands() const { return split; }
    void clearReceived();

private:
    ScriptedController(const Link::ControllerLink &link);
    bool acceptClient(int waitMs);
    void readAvailable(int waitMs);
    bool waitUntil(const std::function<bool()> &done, const char *what);
    int linkDescriptor(const Link::ControllerLink &link) const;

    int listener = -1;
    int peer = -1; // accepted socket, or the pty master
    bool sendingStopped = false;
    int slaveKeeper = -1;
    QString listenAddress;
    QString slavePath;
    Responder respond;
    QByteArray input;
    QByteArray unparsed;
    QList<QByteArray> split;
    std::int64_t linkWrittenBase = 0;
    std::int64_t linkReadBase = 0;
    std::int64_t written = 0;
    std::int64_t receivedCount = 0; // not reset by clearReceived()
};

// The one box a loss of the link gives, as a pattern: the connection error
// for a reset or a device gone, "the controller no longer answers" for one
// that stopped sending, and either for a socket closed (its end of stream
// reads as the latter; a write meets the former).
QString lossWarning(Transport transport, FarEndGoes goes);

// The warning of a link whose controller hung up, as a pattern for
// ScriptedDialogs::expectMessageLike: a device gone (EIO), or a socket the
// peer closed (EPIPE, or ECONNRESET once its reset has come back).
QString lostConnectionWarning(Transport transport);
