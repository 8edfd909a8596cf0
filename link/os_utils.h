#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;

// Everything that calls the operating system lives here; descriptors and
// sockets are plain integers that belong to the caller.

constexpr int InvalidHandle = -1;

extern const QString DefaultFontName;
// Appended after the host name on the ping command line, leading blank included.
extern const QString PingOptions;

// --- External programs ------------------------------------------------------

namespace Link {

struct CommandResult
{
    bool started = false;
    int exitStatus = -1;
    QByteArray output; // standard output
    QByteArray errorOutput; // standard error

    // A run counts only when the program started and exited with status 0.
    bool succeeded() const { return started && exitStatus == 0; }
};

// How external programs are run. Programs are always started with an
// argument vector, never through a shell, so no argument can change what runs.
class CommandRunner
{
public:
    virtual ~CommandRunner() = default;
    virtual CommandResult run(const QString &program, const QStringList &arguments) = 0;

    static CommandRunner &instance();
    // nullptr restores the real runner. The caller keeps ownership.
    static void setInstance(CommandRunner *runner);
};

} // namespace Link

// Runs the program (searched on PATH when it holds no "/") and captures its
// standard output. True when it started and exited with status 0.
bool RunCommand(const QString &program, const QStringList &arguments, QByteArray &output);

// --- Serial devices ----------------------------------------------------------

// Clears the list, then adds "/dev/" + name for every entry of the directory
// that begins "tty", has at least four characters and whose fourth is not a
// digit, sorted by name with runs of digits taken as numbers (ttyS2 before
// ttyS10). The directory is a parameter so tests can list a folder of their
// own. When the directory cannot be read, or its reading fails part way, an
// error box says so (with the system's reason) and the list holds what was
// read before.
void ListSerialPorts(QStringList &list, const QString &directory = QStringLiteral("/dev"));
// Runs "stty -F <device> 38400 cs8 -cstopb", then opens the device
// read-write, synchronous, not as controlling terminal. A failed stty is
// reported with its command line and what stty said (SttyFailureText) and
// the open goes on. The descriptor is non-blocking, so no write on it can
// hold the program (SerialWrite waits for the device itself, within a
// bound). When the open fails, openError (when given) receives its error
// number. Whatever input waited on the device before the open is
// discarded: the first byte read is one the controller sent after it.
int OpenSerialPort(const QString &device, int *openError = nullptr);
// The text of the box for a failed stty run: its command line, then why it
// failed (what it wrote to its standard error, or that it could not be
// started or how it ended). A refused access gets no advice here: the open
// that follows is refused too, and its box gives it, once a connect.
QString SttyFailureText(const QString &device, const Link::CommandResult &result);
// Why the device cannot be opened, after "Cannot open " and its path: the
// system's text for the error number, and for a refused access
// (EACCES, EPERM) what the user can do about it (DeviceAccessAdvice).
QString DeviceOpenFailureText(const QString &device, int error);

namespace Link {

// What decides who may open a device, as the advice for a refused open
// needs it.
struct DeviceAccess
{
    bool known = false; // the device's owner, group and mode could be read
    unsigned mode = 0; // its permission bits, as 0660
    QString owner; // the owner's name, or its number when it has none
    QString group; // the group's name, or its number when it has none
    QString user; // the user's login name
    bool inGroup = false; // the group is one of this login's
    bool listedInGroup = false; // the user is a member of the group, from the next login on at least
    bool sudo = false; // a sudo program is on the PATH
};

// What the system says of the device and of the user.
DeviceAccess ReadDeviceAccess(const QString &device);

} // namespace Link

// What a user refused a device can do. A group is named only when it may
// read and write the device: then how to join it (with sudo, or by asking
// root without it) and that it takes a new login. Otherwise only root (and
// an owner who may read and write) can open it, and the advice says what
// root can do: give the device a group that may, for example by a udev
// rule.
QString DeviceAccessAdvice(const Link::DeviceAccess &access);
QString DeviceAccessAdvice(const QString &device);
void CloseSerialPort(int fd);
// How long SerialWrite waits in all for a device to take a text.
constexpr int SerialWriteWaitMs = 100;
// Writes the text, waiting at most SerialWriteWaitMs for a device that does
// not take it (one whose far end stopped reading). The count written; when
// it is short of the text, errno tells why (ETIMEDOUT when the wait ran out).
long SerialWrite(int fd, const QByteArray &text);
int SerialBytesAvailable(int fd);
// One read of at most buffer.size() bytes into the start of the buffer; the
// count read, or a negative number on error. The buffer keeps its length.
int SerialRead(int fd, QByteArray &buffer);

// --- Sockets ------------------------------------------------------------------

int SocketCreate();
// Connects to a dotted IPv4 address; 0 on success, -1 with errno set otherwise.
int SocketConnect(int socket, const QString &dottedAddress, std::uint16_t port);
// One send without raising SIGPIPE on a connection the peer has closed; the count sent or -1.
long SocketSend(int socket, const QByteArray &data);
// One receive of at most buffer.size() bytes; the count or a number below 1.
long SocketReceive(int socket, QByteArray &buffer);
// Shuts down both directions and closes.
void SocketClose(int socket);
// Receive 0.1 s, send 2 s; a failing option is reported with its error number.
void SetSocketTimeouts(int socket);
// Every write leaves at once, without waiting for the acknowledgement of
// the one before (no small-segment delay).
void SetSocketNoDelay(int socket);
int SocketBytesAvailable(int socket);
int LastSocketError();
// An error number for a message: the number, then the system's text for it
// in brackets, as "111 (Connection refused)". The number alone when the
// system has no text for it (0 included).
QString ErrorNumberText(int error);
// The system's text for an error number ("Permission denied"); empty when
// it has none.
QString ErrorDescription(int error);

// What a serial descriptor or a socket with nothing waiting to be read says
// of its far end.
enum class FarEnd {
    // There, or nothing is known.
    There,
    // The peer shut its sending side (a TCP end of stream): nothing more will
    // come, but it may still read what is sent to it.
    StoppedSending,
    // Gone in both directions: a socket that was reset or hung up, a device
    // that hung up.
    Gone,
};
// For Gone, error is the number that says why: the socket's pending error,
// EPIPE for a socket closed both ways without one, EIO for a device.
FarEnd LinkFarEnd(int fd, int &error);

// True only for a dotted IPv4 address such as "127.0.0.1".
bool IsDottedIPv4(const QString &text);

// --- Ping and HTTP ------------------------------------------------------------

// True when both of two ping probes were answered.
bool PingHost(const QString &host);
// PingHost of InternetTestAddress().
bool InternetAvailable();

// The host of the update server and the address pinged to test for internet
// access: settings read from BRAKMOR_UPDATE_HOST and BRAKMOR_INTERNET_ADDRESS.
QByteArray UpdateHostName();
QString InternetTestAddress();

// Sends the request to port 80 of the host and reads the reply into the
// buffer until the server closes, the buffer is full, or a wait runs out
// (10 s to connect, 10 s for each receive). The count read, or a number
// below 1 when nothing could be read or when the transfer, from the connect
// to the last byte, took longer than 20 s on the program's clock.
int HttpGet(const QByteArray &host, const QByteArray &request, char *buffer, int size);

// --- Small helpers shared by the windows ----------------------------------------

// Centres control vertically inside reference when reference is its parent,
// or on the same line as reference otherwise. Only the top changes.
void AlignLabel(QWidget *control, const QWidget *reference);

// Gives the window the program's default font name, keeping its size.
void SetDefaultFont(QWidget *window);

// Makes the windows' faces the same on every machine: the faces the windows
// name that are not on Linux ("Arial", "Courier New", "Segoe UI", "Mitra
// Mono") stand for faces of the program's font package, and every text that
// names no face (message boxes, menus, hints, the windows that set no font)
// is in DefaultFontName at the toolkit's size. Without it, a missing face
// is whatever fontconfig finds nearest, which depends on what else is
// installed. Called once the application exists, before the first window.
void UseProgramFonts();

// A hook for audible feedback; it does nothing.
// Kinds: 1 rejected key in the address field, 2 refused service-mode request, 3 point command queued.
void NoBeep(std::uint8_t kind);

// --- Start-up ------------------------------------------------------------------

// Called before the toolkit starts. Where the desktop names no session bus
// the usual way (no DBUS_SESSION_BUS_ADDRESS and no user bus in
// $XDG_RUNTIME_DIR), the D-Bus library would run dbus-launch for the
// toolkit's accessibility bridge, which finds a bus registered on the X
// display and starts one (a dbus-daemon that stays behind when the program
// ends) where there is none. This looks for the display's bus itself, the
// way dbus-launch registers it (the address on the display while its
// selection is owned, then the session file in the home folder), and uses
// the first whose bus answers the start of the D-Bus handshake ("OK" or
// "REJECTED") within 500 ms, so assistive tools reach the program through
// it. Where none answers, it points the toolkit at an address with no bus
// behind it: the program starts no bus and goes on without one, as it does
// where none can be started. A bus that the session names itself (the
// variable's local sockets, the user bus) gets 5 s to answer, or the
// toolkit is pointed at the address with no bus behind it too: its own
// connect would wait for a bus that hangs without a bound, and the main
// window would never come.
void NeverStartSessionBus();

// The program's command-line arguments, without the program name. Tests
// replace them to try the "-test" and "-debug" options.
QStringList CommandLineArguments();
void SetCommandLineArguments(const QStringList &arguments);
