/*
 * Exercises the configuration window's connection handling: connecting over a serial device or
 * TCP, the version and settings handshake, the settings pages, what OK, Cancel and the overload
 * setter send, address input filtering, and failures such as refused sockets, missing or refused
 * devices and lost links. Each slot gets a fresh WindowFixture from init. The slots reach its fake
 * clock, fake command runner and scripted dialogs through cached pointers, and its makeController
 * builds a ScriptedController that answers each command through a function. A slot registers each
 * message box it expects before the action that raises it, and cleanup fails the slot unless the
 * fixture reports the expected dialogs answered. Results are read from the bytes on the wire, the
 * diagnostics lines, the widgets' state and the process's open descriptors under /proc/self/fd.
 */
#include "brakmor_start.h"
#include "commdiag.h"
#include "commport.h"
#include "controller_settings.h"
#include "fake_clock.h"
#include "fake_runner.h"
#include "loopback_address.h"
#include "protocol.h"
#include "refused_device.h"
#include "scripted_controller.h"
#include "scripted_dialogs.h"
#include "sudo_on_path.h"
#include "ui_commport.h"
#include "window_fixture.h"
#include "windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Link::TrafficLog;
using Link::ControllerLink;
using Link::CommandRunner;

namespace {

// Version is a line the handshake accepts. It starts with "Vorlok", carries the PI06 mark and has
// no ADC or OP1 part, so the plain row below expects no ADC, ADC type '1' and two track outputs
// for it.
const QByteArray Version = "Vorlok V2.1-PI06-";
// Settings is the usual answer to "?CST". Traced through the rows of
// settingsLineFillsThePagesAndOkSendsThem, its fields give unlocked options, 28 speed steps, short
// addresses, function repeats 0, accessory repeats 3 and no locks. They also give an operational
// overload of 2000 mA and a maximum of 3200 mA, shown as 2.0 A and 3.2 A.
const QByteArray Settings = "CST:0:28:S:0:3:0:0:2000:3200:0";

// A controller that does not stop talking once it has begun: each time the
// program reads one of its noise lines, the next is there, 5 ms later on the
// fake clock (about what a short line takes at the serial speed). It gives up
// after Limit lines, so that a program that waits for the flood to end still
// ends, late.
class FloodingController final : public TrafficLog
{
public:
    // 20000 lines at LineMs each is 100000 ms of fake time, far beyond the 3000 ms and 3500 ms at
    // which the connect is expected to fail. So flood.lines staying below Limit shows the program
    // stopped reading on its own.
    static constexpr int Limit = 20000;
    static constexpr int LineMs = 5;
    static inline const QByteArray Noise = "noise line";

    // Holds references only: the clock, controller and link must outlive the object, and the
    // object must be unhooked from the link before it goes out of scope.
    FloodingController(FakeClock &clock, ScriptedController &controller, const ControllerLink &link)
        : clock(clock)
        , controller(controller)
        , link(link)
    {
    }

    // Called by the link for each line it logs. Each received noise line it sees is answered with
    // the next one at once, so the program never finds the controller quiet while it keeps
    // reading.
    void LogTraffic(const QByteArray &text, bool sent) override
    {
        // Lines the program sends and the version and settings lines pass untouched, and so does
        // everything once Limit is reached, which lets the flood stop by itself.
        if (sent || text != Noise || lines >= Limit)
            return;
        ++lines;
        // Time moves on only through this advance, 5 ms per line. A program that waits for a 3000
        // ms deadline on the fake clock therefore reaches it after about 600 lines.
        clock.advance(LineMs);
        controller.send(Noise + '\n');
        // Serving at once puts the new line where the program reads next, before it can decide the
        // controller has gone quiet.
        controller.serve(link);
    }
    bool RxOnly() const override { return false; }

    // Noise lines served so far; the flooding slot reads it afterwards to see how far the flood
    // got.
    int lines = 0;

private:
    FakeClock &clock;
    ScriptedController &controller;
    const ControllerLink &link;
};

// What an open descriptor of this process refers to, such as "socket:[4711]" or "/dev/pts/3".
QString descriptorTarget(int fd)
{
    // readlink does not add a terminating NUL, so only the returned length of the buffer is used.
    char target[512];
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = readlink(path.constData(), target, sizeof target);
    // A failed readlink returns -1, which yields an empty string.
    return length > 0 ? QString::fromLocal8Bit(target, length) : QString();
}

// Counts this process's open descriptors whose link under /proc/self/fd reads exactly target. The
// slots compare counts before and after an action to see whether the window closed or kept its own
// descriptor.
int descriptorsOpenOn(const QString &target)
{
    int count = 0;
    // QDir::System is needed so that links whose targets are not existing files, such as socket
    // entries, are listed too. The "." and ".." entries fail toInt and are skipped.
    const QStringList names
        = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System);
    for (const QString &name : names) {
        bool isNumber = false;
        const int fd = name.toInt(&isNumber);
        // The bool adds 1 only for a numeric name whose target matches.
        count += isNumber && descriptorTarget(fd) == target;
    }
    return count;
}

// The settings pages as the operator sees them.
struct Pages
{
    // Each row of the settings data starts from these values and changes only what its line
    // alters. Apart from sensor, they are what Settings fills in.
    bool optionsEnabled = true;
    bool longAddress = false;
    bool steps128 = false;
    int functionRepeats = 0;
    int accessoryRepeats = 3;
    bool engineLocks = false;
    bool accessoryLocks = false;
    bool sensor = false;
    double maxAmps = 3.2;
    double operational = 2.0;
    double service = 0.5;
};

} // namespace

// Needed so that QTest::addColumn and QFETCH can carry Pages and MsgKind values in data rows.
Q_DECLARE_METATYPE(Pages)
Q_DECLARE_METATYPE(Common::MsgKind)

namespace {

// Each private slot is one test, run between init and cleanup. A slot with a _data partner runs
// once per row and reads the row with QFETCH.
class TestCommport : public QObject
{
    Q_OBJECT

private:
    // The fixture owns the clock, runner and dialogs. The raw pointers are only shortcuts into it
    // and are cleared in cleanup together with it.
    std::unique_ptr<WindowFixture> fixture;
    FakeClock *clock = nullptr;
    FakeRunner *runner = nullptr;
    ScriptedDialogs *dialogs = nullptr;

    // ComPortForm is the program's global window; these shortcuts reach its form widgets and its
    // link.
    static Ui::TComPortForm &ui() { return *ComPortForm->form(); }
    static ControllerLink &link() { return ComPortForm->link(); }

    // True only while both settings pages are enabled. A connect that reads the settings line
    // enables them, and one that fails leaves them greyed.
    static bool settingsPagesEnabled()
    {
        return ui().tsSettings->isEnabled() && ui().tsOverload->isEnabled();
    }

    // Compares what the operator sees on both pages with expected. A failing QCOMPARE here returns
    // only from this function, so the caller checks QTest::currentTestFailed afterwards.
    static void comparePages(const Pages &expected)
    {
        const QList<QWidget *> options {ui().cbLongAddressMode, ui().cb128SpeedSteps,
            ui().cbEnableEngineLocks, ui().cbEnableAccessoryLocks};
        // isEnabledTo asks about the box relative to its page, so the page's own state does not
        // hide the box's. With the options locked, the boxes are disabled while the page is
        // enabled.
        for (QWidget *box : options)
            QCOMPARE(box->isEnabledTo(ui().tsSettings), expected.optionsEnabled);
        QCOMPARE(ui().cbLongAddressMode->isChecked(), expected.longAddress);
        QCOMPARE(ui().cb128SpeedSteps->isChecked(), expected.steps128);
        QCOMPARE(ui().cbFuncRepeats->currentIndex(), expected.functionRepeats);
        QCOMPARE(ui().seAccessoryRepeats->value(), expected.accessoryRepeats);
        QCOMPARE(ui().cbEnableEngineLocks->isChecked(), expected.engineLocks);
        QCOMPARE(ui().cbEnableAccessoryLocks->isChecked(), expected.accessoryLocks);
        QCOMPARE(ComPortForm->HasINA219, expected.sensor);
        QCOMPARE(ComPortForm->MaxAmps, expected.maxAmps);
        QCOMPARE(ui().fseOverloadAmpsOP->value(), expected.operational);
        QCOMPARE(ui().fseOverloadAmpsSM->value(), expected.service);

        // Without a sensor the inputs are greyed, without tool-tips, and the warning shows.
        QCOMPARE(ui().lbNoINAWarning->isHidden(), expected.sensor);
        // Both inputs share one range: minimum 0.1, and maximum the controller's maximum current
        // but never below 0.1. A maximum of 0.05 A therefore gives a range from 0.1 to 0.1.
        for (QDoubleSpinBox *input : {ui().fseOverloadAmpsOP, ui().fseOverloadAmpsSM}) {
            QCOMPARE(input->isEnabledTo(ui().tsOverload), expected.sensor);
            QCOMPARE(input->toolTip().isEmpty(), !expected.sensor);
            QCOMPARE(input->minimum(), 0.1);
            QCOMPARE(input->maximum(), std::max(expected.maxAmps, 0.1));
        }
    }

private slots:
    // A fresh fixture per slot keeps the windows, fake clock, recorded runner calls and dialog
    // expectations of one slot away from the next.
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        clock = &fixture->clock;
        runner = &fixture->runner;
        dialogs = &fixture->dialogs;
    }

    // Windows are destroyed first when the main form exists, and dialogsAnswered is read before
    // the fixture is reset. QVERIFY2 comes last because it returns on failure and would otherwise
    // skip the reset.
    void cleanup()
    {
        if (MainForm)
            DestroyWindows();
        QString report;
        const bool answered = fixture->dialogsAnswered(&report);
        fixture.reset();
        clock = nullptr;
        runner = nullptr;
        dialogs = nullptr;
        QVERIFY2(answered, qPrintable(report));
    }

    // Before any connect the window must hold no descriptor and offer nothing that needs a
    // controller; later slots rely on this starting point.
    void startsUnconnectedWithEverythingGreyed()
    {
        QCOMPARE(ComPortForm->windowTitle(), QStringLiteral("Configuration"));
        QCOMPARE(link().SerialHandle, InvalidHandle);
        QCOMPARE(link().WifiSocket, InvalidHandle);
        QVERIFY(!ui().bbOK->isEnabled());
        QVERIFY(!ui().bbTestSerial->isEnabled());
        QVERIFY(ui().bbTestSerial->isHidden());
        QVERIFY(!ui().tsSettings->isEnabled());
        QVERIFY(!ui().tsOverload->isEnabled());
        QVERIFY(!ComPortForm->Ready);
        QVERIFY(!ComPortForm->DebugMode);
        QVERIFY(ui().lbWifiRemember->font().bold());
    }

    void connectWritesWakeOnSerialOnlyThenIdleAndVersionQuery_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QStringList>("log");
        // Over serial the connect first writes two single "Z" bytes, then "M0" twice, "?VER" and
        // "?CST". The diagnostics window logs each sent command and each received line in that
        // order, after its heading.
        QTest::newRow("serial") << Transport::Serial << QByteArray("ZZM0\nM0\n?VER\n?CST\n")
                                << QStringList {"Z", "Z", "M0", "M0", "?VER", QString::fromLatin1(Version),
                                       "?CST", QString::fromLatin1(Settings)};
        // Over TCP the wake bytes are left out; everything after them is the same as over serial.
        QTest::newRow("tcp") << Transport::Tcp << QByteArray("M0\nM0\n?VER\n?CST\n")
                             << QStringList {"M0", "M0", "?VER", QString::fromLatin1(Version), "?CST",
                                    QString::fromLatin1(Settings)};
    }

    void connectWritesWakeOnSerialOnlyThenIdleAndVersionQuery()
    {
        QFETCH(Transport, transport);
        QFETCH(QByteArray, wire);
        QFETCH(QStringList, log);
        ScriptedController *controller
            = fixture->makeController(transport, ScriptedController::answering(Version, Settings));
        QVERIFY(controller);
        fixture->operatorConnects(transport, controller);

        QCOMPARE(fixture->wireSinceLast(), wire);
        // Each "Z" is a send of its own; the idle modes and the query go in one.
        QCOMPARE(CommDiagForm->Lines(), QStringList {"Vorlok DIAGNOSTICS"} + log);
        // The connect waits twice on the fake clock, 500 ms each time, for both transports.
        QCOMPARE(clock->sleeps, (QList<int> {500, 500}));
        QCOMPARE(link().IsWifi, transport == Transport::Tcp);
        QCOMPARE(ComPortForm->ControllerVersion, Version);
        QVERIFY(ui().bbOK->isEnabled());
        QVERIFY(ui().bbTestSerial->isEnabled());
        QVERIFY(settingsPagesEnabled());

        // Only the WiFi connect pings, and only the address typed.
        QStringList programs;
        // The runner records each external program the connect started, in order; exactly one
        // program is expected for either transport.
        for (const FakeRunner::Call &call : runner->calls)
            programs << call.program;
        if (transport == Transport::Tcp) {
            QCOMPARE(programs, QStringList {"/bin/ping"});
            QCOMPARE(runner->calls.constFirst().arguments.constLast(), controller->address());
        } else {
            // stty is run as "stty -F <device> 38400 cs8 -cstopb", as the error texts further down
            // show, so argument 1 is the device path.
            QCOMPARE(programs, QStringList {"stty"});
            // The device is the entry's text before " - ".
            QCOMPARE(runner->calls.constFirst().arguments.at(1), controller->devicePath());
        }
    }

    // Each row gives the answer to "?VER", whether the handshake accepts it and whether the
    // incompatibility warning shows. It also gives what the window then holds: the stored version,
    // the ADC flag and type, the number of track outputs, and how many times "?VER" was sent in
    // all.
    void versionLineDecidesWhatTheControllerHas_data()
    {
        QTest::addColumn<QByteArray>("reply"); // the controller's answer to each "?VER"
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("incompatible");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("hasAdc");
        QTest::addColumn<char>("adcType");
        QTest::addColumn<int>("outputs");
        QTest::addColumn<int>("versionQueries");

        QTest::newRow("plain") << QByteArray("Vorlok V2.1-PI06-\n") << true << false
                               << QByteArray("Vorlok V2.1-PI06-") << false << '1' << 2 << 1;
        // Lines that are not the version line are skipped without a new query, including one that
        // starts with a blank before "Vorlok". The one query is answered by the whole batch.
        QTest::newRow("other lines first do not count as tries")
            << QByteArray("TS:AB 0120\n!E01 unknown command\n Vorlok V9-PI06-\nM0\nES:3:0:0:0:0:0:0:Y:0\nOK\n"
                          "Vorlok V2.1-PI06-\n")
            << true << false << QByteArray("Vorlok V2.1-PI06-") << false << '1' << 2 << 1;
        // A part "ADC" followed by a character takes that character as the ADC type. With nothing
        // after "ADC", the type is '1', the same value a line without ADC gives.
        QTest::newRow("ADC followed by its type")
            << QByteArray("Vorlok V2.1-PI06-ADC2\n") << true << false << QByteArray("Vorlok V2.1-PI06-ADC2")
            << true << '2' << 2 << 1;
        QTest::newRow("ADC at the very end") << QByteArray("Vorlok V2.1-PI06-ADC\n") << true << false
                                             << QByteArray("Vorlok V2.1-PI06-ADC") << true << '1' << 2 << 1;
        // An "OP1" part gives one track output; lines without it give two.
        QTest::newRow("one track output") << QByteArray("Vorlok V2.1-OP1-PI06-ADC3\n") << true << false
                                          << QByteArray("Vorlok V2.1-OP1-PI06-ADC3") << true << '3' << 1 << 1;
        // Only the line feed ends the line, so a carriage return before it becomes the version's
        // last character.
        QTest::newRow("carriage return stays in the version")
            << QByteArray("Vorlok V2.1-PI06-\r\n") << true << false << QByteArray("Vorlok V2.1-PI06-\r")
            << false << '1' << 2 << 1;
        // A line that does not begin with "Vorlok", in exactly that case, is not a version line.
        // With no other answer the program asks six times and gives up, as with a silent
        // controller.
        QTest::newRow("Vorlok not at the start") << QByteArray("My Vorlok V2.1-PI06-\n") << false << false
                                                 << QByteArray() << false << '1' << 2 << 6;
        QTest::newRow("lower-case name")
            << QByteArray("vorlok V2.1-PI06-\n") << false << false << QByteArray() << false << '1' << 2 << 6;
        // A version line without the PI06 mark is stored but counts as incompatible. Both the
        // warning and the failure message show, the ADC2 and OP1 parts are not taken, and "?CST"
        // is never sent.
        QTest::newRow("no protocol interface mark")
            << QByteArray("Vorlok V2.1-PI05-ADC2-OP1\n") << false << true
            << QByteArray("Vorlok V2.1-PI05-ADC2-OP1") << false << '1' << 2 << 1;
    }

    void versionLineDecidesWhatTheControllerHas()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, accepted);
        QFETCH(bool, incompatible);
        QFETCH(QByteArray, version);
        QFETCH(bool, hasAdc);
        QFETCH(char, adcType);
        QFETCH(int, outputs);
        QFETCH(int, versionQueries);
        // What an earlier controller left must not survive the handshake.
        link().HasADC = true;
        ComPortForm->ADCType = '3';
        ComPortForm->TrackOutputs = 1;
        // The controller answers "?VER" with the row's reply, "?CST" with Settings and everything
        // else with nothing.
        ScriptedController *controller
            = fixture->makeController(Transport::Tcp, [reply](const QByteArray &command) -> QByteArray {
                  if (command == "?VER")
                      return reply;
                  return command == "?CST" ? Settings + '\n' : QByteArray();
              });
        QVERIFY(controller);
        // Both expectations are set before connecting, since the message boxes show during the
        // connect.
        if (incompatible)
            dialogs->expectMessage(MsgKind::Warning,
                QStringLiteral("DCC Controller Protocol Interface not compatible."), MsgButtons::Ok);
        if (!accepted)
            dialogs->expectMessage(
                MsgKind::Error, QStringLiteral("Failed to read DCC Controller version."), MsgButtons::Ok);

        fixture->operatorConnects(Transport::Tcp, controller);

        QCOMPARE(ui().bbOK->isEnabled(), accepted);
        QCOMPARE(ui().bbTestSerial->isEnabled(), accepted);
        QCOMPARE(settingsPagesEnabled(), accepted);
        QCOMPARE(ComPortForm->ControllerVersion, version);
        QCOMPARE(link().HasADC, hasAdc);
        QCOMPARE(ComPortForm->ADCType, adcType);
        QCOMPARE(ComPortForm->TrackOutputs, outputs);
        fixture->serve();
        // Six version queries mean the handshake gave up. One means the first answer decided it,
        // whether accepted or incompatible.
        QCOMPARE(fixture->controller->commands().count("?VER"), versionQueries);
        // The settings are asked for only after a compatible version line.
        QCOMPARE(fixture->controller->commands().contains("?CST"), accepted);
    }

    void silentControllerGetsSixVersionQueriesThenTheError_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<QByteArray>("wire");
        // One "?VER" is followed by five retries, six in all, after the same wake and idle prefix
        // as a successful connect.
        const QByteArray retries = QByteArray("?VER\n").repeated(5);
        QTest::newRow("serial") << Transport::Serial << "ZZM0\nM0\n?VER\n" + retries;
        QTest::newRow("tcp") << Transport::Tcp << "M0\nM0\n?VER\n" + retries;
    }

    void silentControllerGetsSixVersionQueriesThenTheError()
    {
        QFETCH(Transport, transport);
        QFETCH(QByteArray, wire);
        ScriptedController *controller = fixture->makeController(transport);
        QVERIFY(controller);
        qint64 shownAt = -1;
        dialogs->expectMessage(MsgKind::Error, QStringLiteral("Failed to read DCC Controller version."),
            MsgButtons::Ok, MsgResult::Ok, [this, &shownAt] { shownAt = clock->elapsed; });

        fixture->operatorConnects(transport, controller);

        QCOMPARE(fixture->wireSinceLast(), wire);
        // The error shows at 3000 ms on the fake clock, the same as six tries of 500 ms each.
        QCOMPARE(shownAt, 3000);
        QVERIFY(!ui().bbOK->isEnabled());
        QVERIFY(!ui().bbTestSerial->isEnabled());
        QVERIFY(!settingsPagesEnabled());
    }

    // Each row floods the answer to one query. Flooding the version ends in an error with OK
    // greyed; flooding the settings ends in a warning with OK enabled, since the version was
    // confirmed.
    void floodingControllerFailsTheConnectWithinTheUsualWait_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<QByteArray>("floodedQuery");
        QTest::addColumn<MsgKind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("shownAt");
        QTest::addColumn<bool>("okEnabled");
        const QString noVersion = QStringLiteral("Failed to read DCC Controller version.");
        const QString noSettings = QStringLiteral("Cannot read controller status.");
        // The settings wait begins once the version line was read, at 500 ms.
        QTest::newRow("version, serial")
            << Transport::Serial << QByteArray("?VER") << MsgKind::Error << noVersion << qint64(3000) << false;
        QTest::newRow("version, tcp")
            << Transport::Tcp << QByteArray("?VER") << MsgKind::Error << noVersion << qint64(3000) << false;
        // 3500 ms is the 500 ms start plus the same 3000 ms wait as for the version.
        QTest::newRow("settings, serial") << Transport::Serial << QByteArray("?CST") << MsgKind::Warning
                                          << noSettings << qint64(3500) << true;
        QTest::newRow("settings, tcp") << Transport::Tcp << QByteArray("?CST") << MsgKind::Warning
                                       << noSettings << qint64(3500) << true;
    }

    void floodingControllerFailsTheConnectWithinTheUsualWait()
    {
        QFETCH(Transport, transport);
        QFETCH(QByteArray, floodedQuery);
        QFETCH(MsgKind, kind);
        QFETCH(QString, message);
        QFETCH(qint64, shownAt);
        QFETCH(bool, okEnabled);
        ScriptedController *controller
            = fixture->makeController(transport, [floodedQuery](const QByteArray &command) -> QByteArray {
                  if (command == floodedQuery)
                      return FloodingController::Noise + '\n';
                  if (command == "?VER")
                      return Version + '\n';
                  return command == "?CST" ? Settings + '\n' : QByteArray();
              });
        QVERIFY(controller);
        // Installed as the link's traffic log, the flood sees each line the program reads.
        FloodingController flood(*clock, *controller, link());
        link().setTrafficLog(&flood);
        qint64 seenAt = -1;
        dialogs->expectMessage(
            kind, message, MsgButtons::Ok, MsgResult::Ok, [this, &seenAt] { seenAt = clock->elapsed; });

        fixture->operatorConnects(transport, controller);
        // The recorder is put back before flood goes out of scope, so the link keeps no reference
        // to it.
        link().setTrafficLog(&fixture->recorder);

        QCOMPARE(seenAt, shownAt);
        // The program stopped before the flood ran out, so it ended its wait on time instead of
        // waiting for silence.
        QVERIFY(flood.lines < FloodingController::Limit);
        QCOMPARE(ui().bbOK->isEnabled(), okEnabled);
        QVERIFY(!settingsPagesEnabled());
    }

    // Both rows run for each transport: the first controller leaves something unread after its
    // settings line, and the second controller must not be judged by it.
    void newConnectionStartsWithNothingOfTheLastOne_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<QByteArray>("leftByTheFirst"); // after its settings line
        QTest::addColumn<QByteArray>("secondVersion"); // empty: the second controller is silent
        QTest::addColumn<bool>("accepted");
        for (const auto &[name, transport] :
            {std::pair {"serial", Transport::Serial}, {"tcp", Transport::Tcp}}) {
            const QByteArray n(name);
            // The unfinished "Vorlok V2.1-PI" has no line feed. If it were kept and joined to the
            // second controller's line, that line would no longer start with "Vorlok" and would be
            // refused.
            QTest::newRow(n + ": a partial line is not glued to the next version line")
                << transport << QByteArray("Vorlok V2.1-PI") << QByteArray("Vorlok V3.0-PI06-ADC2") << true;
            // A whole spare version line from the first controller must not count as the silent
            // second controller's answer.
            QTest::newRow(n + ": a surplus version line does not pass a silent controller")
                << transport << QByteArray("Vorlok V2.1-PI06-\n") << QByteArray() << false;
        }
    }

    void newConnectionStartsWithNothingOfTheLastOne()
    {
        QFETCH(Transport, transport);
        QFETCH(QByteArray, leftByTheFirst);
        QFETCH(QByteArray, secondVersion);
        QFETCH(bool, accepted);
        ScriptedController *first
            = fixture->makeController(transport, [leftByTheFirst](const QByteArray &command) -> QByteArray {
                  if (command == "?VER")
                      return Version + '\n';
                  return command == "?CST" ? Settings + '\n' + leftByTheFirst : QByteArray();
              });
        QVERIFY(first);
        fixture->operatorConnects(transport, first);
        QVERIFY(settingsPagesEnabled());
        QCOMPARE(ComPortForm->ControllerVersion, Version);

        // An empty secondVersion makes a controller that never answers.
        ScriptedController *second = secondVersion.isEmpty()
            ? fixture->makeController(transport)
            : fixture->makeController(transport, ScriptedController::answering(secondVersion, Settings));
        QVERIFY(second);
        if (!accepted)
            dialogs->expectMessage(
                MsgKind::Error, QStringLiteral("Failed to read DCC Controller version."), MsgButtons::Ok);
        fixture->operatorConnects(transport, second);

        QCOMPARE(ui().bbOK->isEnabled(), accepted);
        if (accepted) {
            QCOMPARE(ComPortForm->ControllerVersion, secondVersion);
            // The second version line carries ADC2, so the ADC type is '2'.
            QVERIFY(link().HasADC);
            QCOMPARE(ComPortForm->ADCType, '2');
        }
    }

    void settingsReadPassesOverOtherLines_data()
    {
        QTest::addColumn<QByteArray>("reply"); // the controller's answer to each "?CST"
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("settingsQueries");
        // Each row gives the answer to "?CST", whether the settings are read, and how many "?CST"
        // queries are sent in all; six means the program gave up.
        QTest::newRow("settings line") << Settings + '\n' << true << 1;
        // Only a line starting with "CST:" is a settings line. A bare "CST", one after a blank and
        // unrelated lines in the same reply are passed over.
        QTest::newRow("other lines first")
            << "TS:AB 0120\nES:3:0:0:0:0:0:0:Y:0\nCST\nVorlok V2.1-PI06-\nOK\n CST:1\n" + Settings + '\n'
            << true << 1;
        // A reply that holds no settings line counts like silence.
        QTest::newRow("no settings line") << QByteArray("TS:AB 0120\n") << false << 6;
        QTest::newRow("silent") << QByteArray() << false << 6;
    }

    void settingsReadPassesOverOtherLines()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, read);
        QFETCH(int, settingsQueries);
        ScriptedController *controller
            = fixture->makeController(Transport::Tcp, [reply](const QByteArray &command) -> QByteArray {
                  if (command == "?VER")
                      return Version + '\n';
                  return command == "?CST" ? reply : QByteArray();
              });
        QVERIFY(controller);
        // Only a failed settings read shows this box. It is a warning, not an error, because the
        // version was already confirmed.
        if (!read)
            dialogs->expectMessage(
                MsgKind::Warning, QStringLiteral("Cannot read controller status."), MsgButtons::Ok);

        fixture->operatorConnects(Transport::Tcp, controller);

        // A confirmed version is enough for OK; the pages need the settings.
        QVERIFY(ui().bbOK->isEnabled());
        QVERIFY(ui().bbTestSerial->isEnabled());
        QCOMPARE(settingsPagesEnabled(), read);
        fixture->serve();
        QCOMPARE(fixture->controller->commands().count("?CST"), settingsQueries);
    }

    // Each row gives a settings line, the overload inputs' values before it, and the pages it
    // should produce. It also gives the commands OK then sends one by one, and the highest engine
    // address and speed step the window takes on.
    void settingsLineFillsThePagesAndOkSendsThem_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<double>("presetOperational");
        QTest::addColumn<double>("presetService");
        QTest::addColumn<Pages>("pages");
        QTest::addColumn<QList<QByteArray>>("sends");
        QTest::addColumn<int>("maxAddress");
        QTest::addColumn<int>("maxStep");
        // Before each line: 128 speed steps ticked, function repeats 4, accessory repeats 7.

        Pages all;
        // All fields set: "L" ticks long addresses, 128 ticks 128 speed steps, 2 and 5 are the
        // function and accessory repeats, both locks are on, and 2300 mA gives 2.3 A. With long
        // addresses and 128 steps, OK sets the limits to 10239 and 126.
        all.longAddress = all.steps128 = all.engineLocks = all.accessoryLocks = all.sensor = true;
        all.functionRepeats = 2;
        all.accessoryRepeats = 5;
        all.operational = 2.3;
        // OK sends AR, FR, LAM, NSS, ENLK, ACLK and OLC in this order, each as a write of its own.
        QTest::newRow("every option on") << QByteArray("CST:0:128:L:2:5:1:1:2300:3200:0") << 2.0 << 0.5 << all
                                         << QList<QByteArray> {"AR=5\n", "FR=2\n", "LAM=1\n", "NSS=128\n",
                                                "ENLK=1\n", "ACLK=1\n", "OLC=2300\n"}
                                         << 10239 << 126;

        Pages locked;
        locked.optionsEnabled = false;
        locked.sensor = true;
        locked.operational = 1.5;
        // A 1 in the first field greys the option boxes, and OK leaves out LAM and NSS. Short
        // addresses and 28 steps give the limits 127 and 28.
        QTest::newRow("options locked")
            << QByteArray("CST:1:28:S:0:3:0:0:1500:3200:0") << 2.0 << 0.5 << locked
            << QList<QByteArray> {"AR=3\n", "FR=0\n", "ENLK=0\n", "ACLK=0\n", "OLC=1500\n"} << 127 << 28;

        // The limits follow the ticks even where the boxes cannot be changed.
        Pages lockedOn = all;
        lockedOn.optionsEnabled = false;
        lockedOn.functionRepeats = 9;
        lockedOn.accessoryRepeats = 9;
        lockedOn.operational = 2.0;
        // Repeats of 9 are taken as they are, and the locked boxes still send ENLK=1 and ACLK=1.
        QTest::newRow("options locked and on")
            << QByteArray("CST:1:128:L:9:9:1:1:2000:3200:0") << 2.0 << 0.5 << lockedOn
            << QList<QByteArray> {"AR=9\n", "FR=9\n", "ENLK=1\n", "ACLK=1\n", "OLC=2000\n"} << 10239 << 126;

        Pages noSensor;
        noSensor.operational = 0.1;
        // An overload of 0 means no sensor. The inputs are greyed, the 2.0 A preset falls to the
        // inputs' minimum of 0.1, and OK sends no OLC.
        QTest::newRow("no current sensor")
            << QByteArray("CST:0:28:S:0:3:0:0:0:3200:0") << 2.0 << 0.5 << noSensor
            << QList<QByteArray> {"AR=3\n", "FR=0\n", "LAM=0\n", "NSS=28\n", "ENLK=0\n", "ACLK=0\n"} << 127
            << 28;

        Pages noMaximum;
        noMaximum.sensor = true;
        noMaximum.operational = 3.2;
        // A maximum that is not a number leaves 3.2 A. The 5000 mA from the line is held to it, so
        // OK sends OLC=3200, and the 4.0 A service preset, which is above the maximum, comes back
        // as 0.5.
        QTest::newRow("maximum not a number")
            << QByteArray("CST:0:28:S:0:3:0:0:5000:x:0") << 5.0 << 4.0 << noMaximum
            << QList<QByteArray> {"AR=3\n", "FR=0\n", "LAM=0\n", "NSS=28\n", "ENLK=0\n", "ACLK=0\n",
                   "OLC=3200\n"}
            << 127 << 28;

        Pages keepsService;
        keepsService.sensor = true;
        keepsService.maxAmps = 2.0;
        keepsService.operational = 1.0;
        keepsService.service = 1.5;
        // The 1.5 A service preset fits under the 2.0 A maximum and is kept.
        QTest::newRow("service value below the maximum stays")
            << QByteArray("CST:0:28:S:0:3:0:0:1000:2000:0") << 2.0 << 1.5 << keepsService
            << QList<QByteArray> {"AR=3\n", "FR=0\n", "LAM=0\n", "NSS=28\n", "ENLK=0\n", "ACLK=0\n",
                   "OLC=1000\n"}
            << 127 << 28;

        Pages lowMaximum;
        lowMaximum.sensor = true;
        lowMaximum.maxAmps = 0.8;
        lowMaximum.operational = 0.8;
        lowMaximum.service = 0.5;
        // With an 800 mA maximum, the 1000 mA from the line is held to 0.8 A. The 1.5 A service
        // preset, which is above it, comes back as 0.5.
        QTest::newRow("operational current above the maximum")
            << QByteArray("CST:0:28:S:0:3:0:0:1000:800:0") << 2.0 << 1.5 << lowMaximum
            << QList<QByteArray> {"AR=3\n", "FR=0\n", "LAM=0\n", "NSS=28\n", "ENLK=0\n", "ACLK=0\n",
                   "OLC=800\n"}
            << 127 << 28;

        Pages belowMinimum;
        belowMinimum.sensor = true;
        belowMinimum.maxAmps = 0.05;
        belowMinimum.operational = 0.1;
        belowMinimum.service = 0.1;
        // A 50 mA maximum lies below the inputs' minimum, so both inputs end at 0.1 A and OK sends
        // OLC=100.
        QTest::newRow("maximum below the inputs' minimum")
            << QByteArray("CST:0:28:S:0:3:0:0:2000:50:0") << 2.0 << 0.5 << belowMinimum
            << QList<QByteArray> {"AR=3\n", "FR=0\n", "LAM=0\n", "NSS=28\n", "ENLK=0\n", "ACLK=0\n",
                   "OLC=100\n"}
            << 127 << 28;

        Pages fallbacks;
        fallbacks.longAddress = fallbacks.steps128 = fallbacks.engineLocks = fallbacks.accessoryLocks = true;
        fallbacks.functionRepeats = 4;
        fallbacks.accessoryRepeats = 7;
        fallbacks.operational = 0.1;
        // Fields that are not numbers keep the values set before the line: 128 steps, function
        // repeats 4 and accessory repeats 7. The missing overload field counts as no sensor, so
        // OLC is left out.
        QTest::newRow("guarded fields missing or not numbers")
            << QByteArray("CST:0:abc:L:x:y:1:1") << 2.0 << 0.5 << fallbacks
            << QList<QByteArray> {"AR=7\n", "FR=4\n", "LAM=1\n", "NSS=128\n", "ENLK=1\n", "ACLK=1\n"} << 10239
            << 126;

        Pages notDecimal = fallbacks;
        notDecimal.longAddress = notDecimal.engineLocks = notDecimal.accessoryLocks = false;
        // "0x80", "$4", "+-5" and " 2000" with its leading blank are all refused as numbers, so
        // the presets stay and the overload counts as absent. "S" clears long addresses and gives
        // the address limit 127, while the kept 128 steps give 126.
        QTest::newRow("hexadecimal, signs twice and blanks are no numbers")
            << QByteArray("CST:0:0x80:S:$4:+-5:0:0: 2000:3200:0") << 2.0 << 0.5 << notDecimal
            << QList<QByteArray> {"AR=7\n", "FR=4\n", "LAM=0\n", "NSS=128\n", "ENLK=0\n", "ACLK=0\n"} << 127
            << 126;

        Pages outOfRange;
        outOfRange.functionRepeats = 4;
        outOfRange.accessoryRepeats = 9;
        outOfRange.sensor = true;
        // Function repeats of 10 are refused and the preset 4 stays, while accessory repeats of 12
        // end at 9.
        QTest::newRow("repeats out of range")
            << QByteArray("CST:0:28:S:10:12:0:0:2000:3200:0") << 2.0 << 0.5 << outOfRange
            << QList<QByteArray> {"AR=9\n", "FR=4\n", "LAM=0\n", "NSS=28\n", "ENLK=0\n", "ACLK=0\n",
                   "OLC=2000\n"}
            << 127 << 28;

        // The readers do not remove a carriage return: a short line ending in
        // one spoils its last number.
        Pages carriageReturn;
        carriageReturn.sensor = true;
        // "1500\r" is no number, so the maximum stays 3.2 A rather than 1.5 A.
        QTest::newRow("carriage return on the last number")
            << QByteArray("CST:0:28:S:0:3:0:0:2000:1500\r") << 2.0 << 0.5 << carriageReturn
            << QList<QByteArray> {"AR=3\n", "FR=0\n", "LAM=0\n", "NSS=28\n", "ENLK=0\n", "ACLK=0\n",
                   "OLC=2000\n"}
            << 127 << 28;

        Pages empty;
        empty.steps128 = true;
        empty.functionRepeats = 4;
        empty.accessoryRepeats = 7;
        empty.operational = 0.1;
        // With no fields, each guarded value keeps its preset or default. As with no sensor, the
        // operational input drops to 0.1.
        QTest::newRow("no fields at all")
            << QByteArray("CST:") << 2.0 << 0.5 << empty
            << QList<QByteArray> {"AR=7\n", "FR=4\n", "LAM=0\n", "NSS=128\n", "ENLK=0\n", "ACLK=0\n"} << 127
            << 126;
    }

    void settingsLineFillsThePagesAndOkSendsThem()
    {
        QFETCH(QByteArray, line);
        QFETCH(double, presetOperational);
        QFETCH(double, presetService);
        QFETCH(Pages, pages);
        QFETCH(QList<QByteArray>, sends);
        QFETCH(int, maxAddress);
        QFETCH(int, maxStep);
        // The presets are set before the connect, so that rows with unreadable fields show which
        // values the settings line left alone.
        ui().cb128SpeedSteps->setChecked(true);
        ui().cbFuncRepeats->setCurrentIndex(4);
        ui().seAccessoryRepeats->setValue(7);
        ui().fseOverloadAmpsOP->setValue(presetOperational);
        ui().fseOverloadAmpsSM->setValue(presetService);
        // Shown so that the OK click reaches a visible window and its hiding can be checked at the
        // end.
        ComPortForm->show();
        ScriptedController *controller
            = fixture->makeController(Transport::Tcp, ScriptedController::answering(Version, line));
        QVERIFY(controller);
        fixture->operatorConnects(Transport::Tcp, controller);
        QVERIFY(settingsPagesEnabled());
        comparePages(pages);
        // comparePages returns on its own failure without stopping this slot. The slot stops here
        // instead of clicking OK on pages already known to be wrong.
        if (QTest::currentTestFailed())
            return;
        // Drops the connect's bytes, so that the comparison below sees only what OK writes.
        fixture->wireSinceLast();

        // Cleared so that the recorder holds only OK's sends.
        fixture->recorder.clear();
        QTest::mouseClick(ui().bbOK, Qt::LeftButton);

        // Each command is a send of its own, in this order.
        QCOMPARE(fixture->recorder.sends, sends);
        QCOMPARE(fixture->wireSinceLast(), sends.join());
        QCOMPARE(ComPortForm->MaxEngineAddress, maxAddress);
        QCOMPARE(ComPortForm->MaxSpeedStep, maxStep);
        QVERIFY(ComPortForm->Ready);
        QVERIFY(!ComPortForm->isVisible());
    }

    // In the window's fonts, within its 414 by 168 pixels: every caption of
    // the settings page shows whole, and the option boxes keep a margin to
    // the window's edge and a gap to the fields beside them.
    void theSettingsPageFitsItsCaptions()
    {
        // The window must be shown and exposed for its widgets to have real geometry and font
        // metrics.
        ComPortForm->show();
        ScriptedController *controller = fixture->makeController(
            Transport::Tcp, ScriptedController::answering(Version, WindowFixture::DefaultSettings));
        QVERIFY(controller);
        fixture->operatorConnects(Transport::Tcp, controller);
        QVERIFY(settingsPagesEnabled());
        ui().PageControl1->setCurrentWidget(ui().tsSettings);
        QVERIFY(QTest::qWaitForWindowExposed(ComPortForm.get()));
        // Each check below is made at the window's fixed 414 by 168 size.
        QCOMPARE(ComPortForm->size(), QSize(414, 168));
        const QRect page = ui().tsSettings->rect();
        // horizontalAdvance is the width the caption needs in the label's own font; it must not
        // exceed the label.
        for (QLabel *label : {ui().lbAccRepeats, ui().lbFuncRepeats})
            QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        // fields is the right edge of the wider of the two repeat inputs. Each option box must
        // start at least 8 pixels to its right and end at least 4 pixels inside the page.
        const int fields
            = std::max(ui().seAccessoryRepeats->geometry().right(), ui().cbFuncRepeats->geometry().right());
        for (QCheckBox *box : {ui().cbEnableEngineLocks, ui().cbEnableAccessoryLocks, ui().cbLongAddressMode,
                 ui().cb128SpeedSteps}) {
            QVERIFY2(box->sizeHint().width() <= box->width(), qPrintable(box->text()));
            QVERIFY2(box->geometry().right() <= page.right() - 4, qPrintable(box->text()));
            QVERIFY2(box->x() >= fields + 8, qPrintable(box->text()));
        }
    }

    // Clicking OK twice must send all seven commands both times, not only what changed since the
    // first click.
    void okTwiceSendsTheWholeSeriesEachTime()
    {
        ScriptedController *controller = fixture->makeController(
            Transport::Tcp, ScriptedController::answering(Version, "CST:0:128:S:1:2:0:1:1800:3200:0"));
        QVERIFY(controller);
        ComPortForm->show();
        fixture->operatorConnects(Transport::Tcp, controller);
        // The line's fields give these values: "S" makes LAM=0, and 1800 mA makes OLC=1800.
        const QList<QByteArray> series {"AR=2", "FR=1", "LAM=0", "NSS=128", "ENLK=0", "ACLK=1", "OLC=1800"};
        for (int round = 0; round < 2; ++round) {
            if (round == 1)
                ComPortForm->show(); // reads the settings again
            // Each round serves first and clears what the controller received, so commands()
            // afterwards holds just the OK series.
            fixture->serve();
            fixture->controller->clearReceived();
            QTest::mouseClick(ui().bbOK, Qt::LeftButton);
            fixture->serve();
            QCOMPARE(fixture->controller->commands(), series);
        }
    }

    // Cancel hides the window without writing, and leaves Ready false and both limits at 0, even
    // though a settings line with long addresses and 128 steps was read.
    void cancelSendsNothingAndLeavesTheLimits()
    {
        ScriptedController *controller = fixture->makeController(
            Transport::Tcp, ScriptedController::answering(Version, "CST:0:128:L:1:2:0:1:1800:3200:0"));
        QVERIFY(controller);
        ComPortForm->show();
        fixture->operatorConnects(Transport::Tcp, controller);
        fixture->wireSinceLast();
        QTest::mouseClick(ui().bbCancel, Qt::LeftButton);
        QVERIFY(!ComPortForm->isVisible());
        QCOMPARE(fixture->wireSinceLast(), QByteArray());
        QVERIFY(!ComPortForm->Ready);
        QCOMPARE(ComPortForm->MaxEngineAddress, 0);
        QCOMPARE(ComPortForm->MaxSpeedStep, 0);
    }

    // Each row is an amount in amps and the milliamps AmpsToMilliamps must give: the nearest whole
    // number, with an exact half going to the even neighbour.
    void overloadCurrentGoesToTheNearestMilliamp_data()
    {
        QTest::addColumn<double>("amps");
        QTest::addColumn<int>("milliamps");
        // 2.3 is stored as a double slightly below 2.3, so 2.3 times 1000 falls just below 2300,
        // and cutting off the fraction would give 2299.
        QTest::newRow("2.3 A, just below 2300 in binary") << 2.3 << 2300;
        QTest::newRow("0.1 A") << 0.1 << 100;
        QTest::newRow("12.8 A") << 12.8 << 12800;
        // 2.5 mA lies exactly halfway and goes to 2, the even neighbour; 7.5 goes to 8 and 1.5 to
        // 2 the same way.
        QTest::newRow("half to the even neighbour below") << 0.0025 << 2;
        QTest::newRow("half to the even neighbour above") << 0.0075 << 8;
        QTest::newRow("half of one") << 0.0005 << 0;
        QTest::newRow("half of three") << 0.0015 << 2;
        // Just above the half, 2.51 mA goes up to 3.
        QTest::newRow("above the half") << 0.00251 << 3;
    }

    void overloadCurrentGoesToTheNearestMilliamp()
    {
        QFETCH(double, amps);
        QFETCH(int, milliamps);
        QCOMPARE(AmpsToMilliamps(amps), milliamps);
        // Whatever rounding mode someone else left set, and it stays set.
        const int saved = std::fegetround();
        // Under each of the other three rounding modes the result must be the same, and the mode
        // must still be the one set.
        for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
            std::fesetround(mode);
            const int rounded = AmpsToMilliamps(amps);
            const int after = std::fegetround();
            // The saved mode is put back before the checks, because a failing QCOMPARE returns at
            // once and would leave the rounding mode changed for the rest of the run.
            std::fesetround(saved);
            QCOMPARE(rounded, milliamps);
            QCOMPARE(after, mode);
        }
    }

    // Each row gives the settings line, which input SetOverloadCurrent is told to use, the bytes
    // it writes and the OverloadmA it leaves. The zero overload in the last two lines means no
    // sensor.
    void setOverloadCurrentSendsTheChosenInputOnlyWithASensor_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("service");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<int>("overloadmA");
        QTest::newRow("operational") << QByteArray("CST:0:28:S:0:3:0:0:2300:3200:0") << false
                                     << QByteArray("OLC=2300\n") << 2300;
        QTest::newRow("service") << QByteArray("CST:0:28:S:0:3:0:0:2300:3200:0") << true
                                 << QByteArray("OLC=750\n") << 750;
        QTest::newRow("no sensor, operational")
            << QByteArray("CST:0:28:S:0:3:0:0:0:3200:0") << false << QByteArray() << 0;
        QTest::newRow("no sensor, service")
            << QByteArray("CST:0:28:S:0:3:0:0:0:3200:0") << true << QByteArray() << 0;
    }

    void setOverloadCurrentSendsTheChosenInputOnlyWithASensor()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, service);
        QFETCH(QByteArray, wire);
        QFETCH(int, overloadmA);
        // 0.75 A in the service input gives 750 mA in the service row; the operational rows take
        // 2.3 A from the line.
        ui().fseOverloadAmpsSM->setValue(0.75);
        ScriptedController *controller
            = fixture->makeController(Transport::Tcp, ScriptedController::answering(Version, line));
        QVERIFY(controller);
        fixture->operatorConnects(Transport::Tcp, controller);
        fixture->wireSinceLast();
        // Without a sensor nothing is written and OverloadmA stays 0, whichever input is chosen.
        ComPortForm->SetOverloadCurrent(service);
        QCOMPARE(fixture->wireSinceLast(), wire);
        QCOMPARE(ComPortForm->OverloadmA, overloadmA);
    }

    // A second connect over another transport must close the first link's descriptor before using
    // the new one, and a later failed connect must leave no link at all.
    void reconnectingClosesTheOpenLinkFirst()
    {
        ScriptedController *wifi
            = fixture->makeController(Transport::Tcp, ScriptedController::answering(Version, Settings));
        QVERIFY(wifi);
        fixture->operatorConnects(Transport::Tcp, wifi);
        QVERIFY(ui().bbOK->isEnabled());
        // The socket's /proc target names it uniquely, so counting descriptors on it after the
        // serial connect shows whether it was closed.
        const QString socket = descriptorTarget(link().WifiSocket);
        QVERIFY2(socket.startsWith(QLatin1String("socket:")), qPrintable(socket));

        ScriptedController *serial
            = fixture->makeController(Transport::Serial, ScriptedController::answering(Version, Settings));
        QVERIFY(serial);
        fixture->operatorConnects(Transport::Serial, serial);
        QVERIFY(ui().bbOK->isEnabled());
        QCOMPARE(link().WifiSocket, InvalidHandle);
        QCOMPARE(descriptorsOpenOn(socket), 0);
        QVERIFY(!link().IsWifi);
        // The serial link is used even though the WIFI page still shows the old address.
        QCOMPARE(ui().edIPAddress->text(), wifi->address());
        fixture->wireSinceLast();
        // M1 reaching the serial device shows that the serial handle, not the old WiFi address,
        // carries commands.
        ComPortForm->SendCommand(CmdModeOperate);
        QCOMPARE(fixture->wireSinceLast(), QByteArray("M1\n"));

        // A failed attempt leaves no connection, even though one was open.
        const QString device = serial->devicePath();
        QCOMPARE(descriptorsOpenOn(device), 2); // the link's and the controller's own
        // The ping fails, so no socket is made, yet the failed attempt still closes the serial
        // link opened before it.
        runner->answer(QStringLiteral("/bin/ping"), true, 1, "2 packets transmitted, 0 received\n");
        dialogs->expectMessage(MsgKind::Error,
            QStringLiteral("Cannot ping ") + wifi->address() + QStringLiteral(" check IP and Wifi."),
            MsgButtons::Ok);
        fixture->controller = nullptr;
        ComPortForm->btnWifiConnectClick();
        QCOMPARE(link().SerialHandle, InvalidHandle);
        QCOMPARE(link().WifiSocket, InvalidHandle);
        // Only the controller's own descriptor on the device is left once the link's has been
        // closed.
        QCOMPARE(descriptorsOpenOn(device), 1);
        QVERIFY(!ui().bbOK->isEnabled());
        QVERIFY(!ui().bbTestSerial->isEnabled());
        QVERIFY(!settingsPagesEnabled());
    }

    void theControllerSocketSendsSmallWritesAtOnce()
    {
        // With the small-segment delay on, the second of two small writes
        // waits for the controller's acknowledgement of the first.
        ScriptedController *controller
            = fixture->makeController(Transport::Tcp, ScriptedController::answering(Version, Settings));
        QVERIFY(controller);
        fixture->operatorConnects(Transport::Tcp, controller);
        QVERIFY(ui().bbOK->isEnabled());
        // noDelay starts at 0, so a nonzero value can only come from the socket option.
        int noDelay = 0;
        socklen_t size = sizeof noDelay;
        QCOMPARE(getsockopt(link().WifiSocket, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
        QVERIFY(noDelay != 0);
    }

    void aLostConnectionIsReportedOnceUntilTheNextConnect_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::newRow("serial") << Transport::Serial;
        QTest::newRow("tcp") << Transport::Tcp;
    }

    // After the hang-up, the ten sends below, with 1 ms waits between them, may raise exactly one
    // warning between them.
    void aLostConnectionIsReportedOnceUntilTheNextConnect()
    {
        QFETCH(Transport, transport);
        ScriptedController *lost
            = fixture->makeController(transport, ScriptedController::answering(Version, Settings));
        QVERIFY(lost);
        fixture->operatorConnects(transport, lost);
        QVERIFY(ui().bbOK->isEnabled());
        fixture->controller = nullptr;
        lost->hangUp();
        // The wording of the expected warning depends on the transport.
        dialogs->expectMessageLike(MsgKind::Warning, lostConnectionWarning(transport), MsgButtons::Ok);
        for (int i = 0; i < 10; ++i) {
            ComPortForm->SendCommand(CmdQueryTrackStatus);
            QTest::qWait(1);
        }
        // Nothing is connected now: the settings pages say so.
        dialogs->expectMessage(MsgKind::Information,
            QStringLiteral("You must connect before changing controller settings."), MsgButtons::Ok);
        // Page 2 is the settings page, so switching to it shows that the window now counts itself
        // unconnected.
        ComPortForm->PageControl1Change(2);
        QString report;
        // Checked before the next connect, so that a missing or extra message is blamed on the
        // lost link rather than on the reconnect.
        QVERIFY2(fixture->dialogsAnswered(&report), qPrintable(report));

        ScriptedController *next
            = fixture->makeController(transport, ScriptedController::answering(Version, Settings));
        QVERIFY(next);
        fixture->operatorConnects(transport, next);
        QVERIFY(ui().bbOK->isEnabled());
        fixture->wireSinceLast();
        // M1 arriving shows that the new link carries commands and the lost one left nothing
        // behind.
        ComPortForm->SendCommand(CmdModeOperate);
        QCOMPARE(fixture->wireSinceLast(), QByteArray("M1\n"));
    }

    void aSerialReconnectReadsNothingOfTheLastConnection()
    {
        ScriptedController *adapter
            = fixture->makeController(Transport::Serial, ScriptedController::answering(Version, Settings));
        QVERIFY(adapter);
        fixture->operatorConnects(Transport::Serial, adapter);
        QCOMPARE(ComPortForm->ControllerVersion, QByteArray(Version));
        // The controller goes on sending to a device that nobody reads; the
        // bytes reach the tty and wait there.
        const QByteArray stale = "Vorlok 9.9-PI06-STALE-ADC3\n";
        // The window does not read while the controller sends. QTRY_COMPARE polls until all 27
        // bytes of the stale line wait on the serial handle.
        adapter->sendStale(stale);
        QTRY_COMPARE(SerialBytesAvailable(link().SerialHandle), int(stale.size()));
        // The operator connects again to the same device: its version is
        // the one the controller gives now.
        fixture->operatorConnects(Transport::Serial, adapter);
        QVERIFY(ui().bbOK->isEnabled());
        QCOMPARE(ComPortForm->ControllerVersion, QByteArray(Version));
        // The stale line would pass as a version and carries ADC3, so HasADC staying false shows
        // that it was discarded rather than read.
        QVERIFY(!ComPortForm->HasADC());
        QString report;
        QVERIFY2(fixture->dialogsAnswered(&report), qPrintable(report));
    }

    // RefusingLoopbackAddress holds a loopback address on the controller port that refuses
    // connections. The connect fails with ECONNREFUSED, and the message gives that number followed
    // by its text.
    void refusedConnectReportsTheErrorNumber()
    {
        // Nobody listens on this address, and nobody can while it is held.
        const RefusingLoopbackAddress nowhere(ControllerTcpPort);
        QVERIFY(nowhere.held());
        const QString address = nowhere.address();
        dialogs->expectMessage(MsgKind::Error,
            QStringLiteral("Connect error: %1 (Connection refused)").arg(ECONNREFUSED), MsgButtons::Ok);
        ui().edIPAddress->setText(address);
        ComPortForm->btnWifiConnectClick();
        QVERIFY(!ui().bbOK->isEnabled());
        QVERIFY(!settingsPagesEnabled());
        QVERIFY(!link().IsWifi);
        // The new socket stays open, unconnected, until the next attempt.
        const QString socket = descriptorTarget(link().WifiSocket);
        QVERIFY2(socket.startsWith(QLatin1String("socket:")), qPrintable(socket));

        // After a link that worked, a refused one keeps the WiFi mark.
        ScriptedController *controller
            = fixture->makeController(Transport::Tcp, ScriptedController::answering(Version, Settings));
        QVERIFY(controller);
        fixture->operatorConnects(Transport::Tcp, controller);
        QVERIFY(ui().bbOK->isEnabled());
        // The refused attempt's socket is closed by the next connect; counting descriptors on its
        // target shows none is left.
        QCOMPARE(descriptorsOpenOn(socket), 0);
        fixture->controller = nullptr;
        dialogs->expectMessage(MsgKind::Error,
            QStringLiteral("Connect error: %1 (Connection refused)").arg(ECONNREFUSED), MsgButtons::Ok);
        ui().edIPAddress->setText(address);
        ComPortForm->btnWifiConnectClick();
        QVERIFY(!ui().bbOK->isEnabled());
        QVERIFY(link().IsWifi);
    }

    // Creating the socket itself must fail, with a message of its own rather than a connect error.
    void noSocketLeftReportsThatNoConnectionCouldBeMade()
    {
        // Made before the descriptors are used up, so it has the descriptors it needs.
        const RefusingLoopbackAddress nowhere(ControllerTcpPort);
        rlimit saved {};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit tight = saved;
        // The soft limit is lowered to at most 1024, so the loop below ends after a bounded number
        // of opens.
        tight.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 1024);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);
        // Take every descriptor left, so that the window's socket() fails.
        std::vector<int> fillers;
        // Opens /dev/null until open fails; O_CLOEXEC keeps these descriptors out of any program
        // started in the meantime.
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            fillers.push_back(fd);
        // errno is copied at once, before later calls can change it. EMFILE shows the loop stopped
        // at the descriptor limit and not for another reason.
        const int openError = errno;
        dialogs->expectMessage(MsgKind::Error,
            QStringLiteral("Could not create connection to Vorlok controller."), MsgButtons::Ok);
        ui().edIPAddress->setText(nowhere.address());
        ComPortForm->btnWifiConnectClick();
        // The handle is read while the descriptors are still taken. Then every filler is closed
        // and the limit restored before any check, because a failing QCOMPARE returns at once and
        // would leave the process without descriptors.
        const int socket = link().WifiSocket;
        for (const int fd : fillers)
            close(fd);
        setrlimit(RLIMIT_NOFILE, &saved);

        QCOMPARE(openError, EMFILE);
        QCOMPARE(socket, InvalidHandle);
        QVERIFY(!ui().bbOK->isEnabled());
    }

    // An empty port list gets an information box; an entry for a path that does not exist gets a
    // warning with the system's error text.
    void serialConnectWithoutADeviceOrWithOneThatCannotOpen()
    {
        dialogs->expectMessage(MsgKind::Information,
            QStringLiteral("Select a serial port from the list above."), MsgButtons::Ok);
        ui().cbComPort->clear();
        ComPortForm->btnSerialConnectClick();
        QCOMPARE(link().SerialHandle, InvalidHandle);
        QVERIFY(!ui().bbOK->isEnabled());

        const QString missing = QDir::temp().filePath(QStringLiteral("brakmor-no-such-device"));
        dialogs->expectMessage(MsgKind::Warning,
            QStringLiteral("Cannot open ") + missing + QStringLiteral(": No such file or directory."),
            MsgButtons::Ok);
        // The device is the entry's text before " - ", so " - gone" is not part of the path
        // opened.
        ui().cbComPort->addItem(missing + QStringLiteral(" - gone"));
        ui().cbComPort->setCurrentIndex(0);
        ComPortForm->btnSerialConnectClick();
        QCOMPARE(link().SerialHandle, InvalidHandle);
        QVERIFY(!ui().bbOK->isEnabled());
        QVERIFY(!ui().bbTestSerial->isEnabled());
        // Any programs that ran were stty only; a serial connect never pings.
        for (const FakeRunner::Call &call : runner->calls)
            QCOMPARE(call.program, QStringLiteral("stty"));
    }

    void serialConnectToADeviceTheUserMayNotOpenNamesItsGroup()
    {
        const SudoOnPath sudo(true);
        QVERIFY(sudo.made);
        const QTemporaryDir dir;
        // The slot stops unless the device file was made so that the current user is refused.
        const RefusedDevice device(dir.filePath(QStringLiteral("ttyUSB3")), 20);
        QVERIFY(device.refused());
        // Run by root, the device is nobody's and the group dialout's, which
        // may read and write it; run by another user, it is the user's own,
        // with no permission at all.
        const QString advice = geteuid() == 0
            ? QStringLiteral("You must be a member of the group \"dialout\", which owns the device: add "
                             "yourself with \"sudo usermod -aG dialout $USER\", then log out and in again.")
            : QStringLiteral("Only root can open the device: its group \"%1\" may not read and write it "
                             "(mode 0000). Root can give it a group that may, for example with a udev rule "
                             "(GROUP=\"dialout\", MODE=\"0660\"), and make you a member of that group. If "
                             "you may use sudo, you can do that yourself.")
                  .arg(QFileInfo(device.path).group());
        // The message is the open error, a line feed, then the advice on who may open the device.
        dialogs->expectMessage(MsgKind::Warning,
            QStringLiteral("Cannot open %1: Permission denied.\n").arg(device.path) + advice, MsgButtons::Ok);
        ui().cbComPort->clear();
        ui().cbComPort->addItem(device.path + QStringLiteral(" - USB serial"));
        ui().cbComPort->setCurrentIndex(0);
        ComPortForm->btnSerialConnectClick();
        QCOMPARE(link().SerialHandle, InvalidHandle);
        QVERIFY(!ui().bbOK->isEnabled());
        QString report;
        QVERIFY2(fixture->dialogsAnswered(&report), qPrintable(report));
    }

    void oneSerialConnectGivesTheAdviceOnce_data()
    {
        QTest::addColumn<bool>("sudo");
        QTest::newRow("sudo on the path") << true;
        QTest::newRow("no sudo") << false;
    }

    // With stty refused first, two boxes show: the stty error, then the open warning. Only the
    // second carries the advice.
    void oneSerialConnectGivesTheAdviceOnce()
    {
        QFETCH(bool, sudo);
        const SudoOnPath path(sudo);
        QVERIFY(path.made);
        const QTemporaryDir dir;
        const RefusedDevice device(dir.filePath(QStringLiteral("ttyUSB3")), 20);
        QVERIFY(device.refused());
        // stty is refused the device first, as the open after it.
        runner->answer(QStringLiteral("stty"), true, 1, {},
            QStringLiteral("stty: %1: Permission denied\n").arg(device.path).toLocal8Bit());
        // The advice comes from the program's own functions applied to the device's access, so the
        // expected warning matches for any user; only as root is its wording checked exactly.
        const QString advice = DeviceAccessAdvice(Link::ReadDeviceAccess(device.path));
        // As root the device's group is dialout, and the advice names sudo only when sudo is on
        // the path.
        if (geteuid() == 0) {
            QCOMPARE(advice,
                sudo ? QStringLiteral("You must be a member of the group \"dialout\", which owns the device: add "
                                      "yourself with \"sudo usermod -aG dialout $USER\", then log out and in "
                                      "again.")
                     : QStringLiteral("You must be a member of the group \"dialout\", which owns the device: ask "
                                      "root to add you (\"usermod -aG dialout root\"), then log out and in "
                                      "again."));
        }
        // The error box quotes the stty command line, then stty's error output without its final
        // line feed.
        dialogs->expectMessage(MsgKind::Error,
            QStringLiteral("stty -F %1 38400 cs8 -cstopb\nstty: %1: Permission denied").arg(device.path),
            MsgButtons::Ok);
        dialogs->expectMessage(MsgKind::Warning,
            QStringLiteral("Cannot open %1: Permission denied.\n").arg(device.path) + advice, MsgButtons::Ok);
        ui().cbComPort->clear();
        ui().cbComPort->addItem(device.path + QStringLiteral(" - USB serial"));
        ui().cbComPort->setCurrentIndex(0);
        ComPortForm->btnSerialConnectClick();
        QCOMPARE(link().SerialHandle, InvalidHandle);
        QString report;
        QVERIFY2(fixture->dialogsAnswered(&report), qPrintable(report));
    }

    void serialConnectToAMissingDeviceWithTheRealSttySaysWhyInBothBoxes()
    {
        // With no runner instance set, the program runs the real stty, and stty's own error output
        // about the missing device appears in the first box.
        CommandRunner::setInstance(nullptr); // the real stty, on a path where nothing is
        const QString missing = QDir::temp().filePath(QStringLiteral("brakmor-no-such-device"));
        dialogs->expectMessage(MsgKind::Error,
            QStringLiteral("stty -F %1 38400 cs8 -cstopb\nstty: %1: No such file or directory").arg(missing),
            MsgButtons::Ok);
        dialogs->expectMessage(MsgKind::Warning,
            QStringLiteral("Cannot open %1: No such file or directory.").arg(missing), MsgButtons::Ok);
        ui().cbComPort->clear();
        ui().cbComPort->addItem(missing);
        ui().cbComPort->setCurrentIndex(0);
        ComPortForm->btnSerialConnectClick();
        QCOMPARE(link().SerialHandle, InvalidHandle);
        QVERIFY(!ui().bbOK->isEnabled());
        QString report;
        QVERIFY2(fixture->dialogsAnswered(&report), qPrintable(report));
    }

    void serialConnectWithTheRealStty()
    {
        CommandRunner::setInstance(nullptr); // the real stty on the pseudo-terminal
        ScriptedController *controller
            = fixture->makeController(Transport::Serial, ScriptedController::answering(Version, Settings));
        QVERIFY(controller);
        fixture->operatorConnects(Transport::Serial, controller);
        QVERIFY(ui().bbOK->isEnabled());
        QVERIFY(settingsPagesEnabled());
    }

    void wifiConnectWithTheRealPing()
    {
        CommandRunner::setInstance(nullptr); // the real ping of a loopback address
        ScriptedController *controller
            = fixture->makeController(Transport::Tcp, ScriptedController::answering(Version, Settings));
        QVERIFY(controller);
        fixture->operatorConnects(Transport::Tcp, controller);
        QVERIFY(ui().bbOK->isEnabled());
        QVERIFY(settingsPagesEnabled());
    }

    // Each row gives the keys typed, one at a time, and the field's text after them; everything
    // other than digits, points and backspace is dropped.
    void addressFieldTakesOnlyDigitsPointsAndBackspace_data()
    {
        QTest::addColumn<QString>("typed"); // "\b" is the backspace key
        QTest::addColumn<QString>("field");
        QTest::newRow("an address") << "127.11.0.1"
                                    << "127.11.0.1";
        QTest::newRow("letters dropped") << "12a7.0x.0.1"
                                         << "127.0.0.1";
        QTest::newRow("only letters") << "localhost"
                                      << "";
        QTest::newRow("blanks and punctuation dropped") << " 1,2;3:4/5-6 "
                                                        << "123456";
        // Backspace removes the second 7, so "1277", then "." and "1", leave "127.1".
        QTest::newRow("backspace passes") << "1277\b.1"
                                          << "127.1";
    }

    void addressFieldTakesOnlyDigitsPointsAndBackspace()
    {
        QFETCH(QString, typed);
        QFETCH(QString, field);
        ComPortForm->show();
        // The WIFI page is made current so that the field is on screen while the keys are sent.
        ui().PageControl1->setCurrentWidget(ui().tsWifi);
        ui().edIPAddress->clear();
        QTest::keyClicks(ui().edIPAddress, typed);
        QCOMPARE(ui().edIPAddress->text(), field);
    }

    void addressFieldChecksEveryCharacterOfAKey()
    {
        ui().edIPAddress->clear();
        // One key press that types several characters, as an input method may.
        QTest::sendKeyEvent(QTest::Click, ui().edIPAddress, Qt::Key_1, QStringLiteral("1a"), Qt::NoModifier);
        // A key is refused whole if any of its characters is not allowed. "1a" types nothing, not
        // even the 1, and so does a single character outside the Basic Multilingual Plane.
        QTest::sendKeyEvent(
            QTest::Click, ui().edIPAddress, Qt::Key_unknown, QStringLiteral("\U0001F682"), Qt::NoModifier);
        QCOMPARE(ui().edIPAddress->text(), QString());
        // A key whose characters are all allowed types all of them.
        QTest::sendKeyEvent(QTest::Click, ui().edIPAddress, Qt::Key_1, QStringLiteral("1.2"), Qt::NoModifier);
        QCOMPARE(ui().edIPAddress->text(), QStringLiteral("1.2"));
        // Enter still reaches the field: it types nothing.
        QSignalSpy returns(ui().edIPAddress, &QLineEdit::returnPressed);
        // Return carries no text but must still reach the field, so returnPressed fires once.
        QTest::keyClick(ui().edIPAddress, Qt::Key_Return);
        QCOMPARE(returns.count(), 1);
    }

    // Each row is a text that must be refused before any ping or socket, as it is not exactly four
    // decimal parts without leading zeros, blanks or anything else.
    void addressThatIsNotDottedIPv4IsNeverPinged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("host name") << QStringLiteral("localhost");
        QTest::newRow("empty") << QString();
        QTest::newRow("short form") << QStringLiteral("127.1");
        QTest::newRow("leading zeros") << QStringLiteral("127.000.000.001");
        QTest::newRow("five parts") << QStringLiteral("127.0.0.1.5");
        QTest::newRow("part too large") << QStringLiteral("256.0.0.1");
        QTest::newRow("leading blank") << QStringLiteral(" 127.0.0.1");
        QTest::newRow("trailing blank") << QStringLiteral("127.0.0.1 ");
        QTest::newRow("option in front") << QStringLiteral("-c 1000 127.0.0.1");
        QTest::newRow("command after") << QStringLiteral("127.0.0.1; reboot");
        QTest::newRow("line feed after") << QStringLiteral("127.0.0.1\nx");
        QTest::newRow("NUL after") << QStringLiteral("127.0.0.1") + QChar(u'\0') + QStringLiteral("x");
        // Full-width digits are digits to Unicode but are not the ASCII digits 0 to 9.
        QTest::newRow("full-width digits") << QStringLiteral("\uFF11\uFF12\uFF17.0.0.1");
        QTest::newRow("IPv6") << QStringLiteral("::1");
    }

    void addressThatIsNotDottedIPv4IsNeverPinged()
    {
        QFETCH(QString, text);
        // Pasted, as nothing but digits and points can be typed.
        QApplication::clipboard()->setText(text);
        // Pasting passes the key filter by, so the field holds the exact text to be checked.
        ui().edIPAddress->clear();
        ui().edIPAddress->paste();
        QCOMPARE(ui().edIPAddress->text(), text);
        dialogs->expectMessage(MsgKind::Error, InvalidAddressMessage(text), MsgButtons::Ok);
        ComPortForm->btnWifiConnectClick();
        // No program ran at all, because the address is checked before the ping.
        QVERIFY(runner->calls.isEmpty());
        QCOMPARE(link().WifiSocket, InvalidHandle);
        QVERIFY(!ui().bbOK->isEnabled());
    }

    void unansweredPingReportsTheAddress()
    {
        // The runner makes ping fail with exit status 1 and a zero-received summary; no socket is
        // made after it.
        runner->answer(QStringLiteral("/bin/ping"), true, 1, "2 packets transmitted, 0 received\n");
        const RefusingLoopbackAddress nowhere(ControllerTcpPort);
        const QString address = nowhere.address();
        dialogs->expectMessage(MsgKind::Error,
            QStringLiteral("Cannot ping ") + address + QStringLiteral(" check IP and Wifi."), MsgButtons::Ok);
        ui().edIPAddress->setText(address);
        ComPortForm->btnWifiConnectClick();
        QCOMPARE(link().WifiSocket, InvalidHandle);
        QVERIFY(!ui().bbOK->isEnabled());
    }

    // Pages 2 and 3 are the settings and overload pages, page 1 is the WIFI page. Only an
    // unconnected click on 2 or 3 shows the information box.
    void settingsPagesNeedAConnection_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("message");
        QTest::newRow("settings, unconnected") << 2 << false << true;
        QTest::newRow("overload, unconnected") << 3 << false << true;
        QTest::newRow("WIFI, unconnected") << 1 << false << false;
        QTest::newRow("settings, connected") << 2 << true << false;
        QTest::newRow("overload, connected") << 3 << true << false;
    }

    void settingsPagesNeedAConnection()
    {
        QFETCH(int, page);
        QFETCH(bool, connected);
        QFETCH(bool, message);
        ComPortForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(ComPortForm.get()));
        if (connected) {
            ScriptedController *controller
                = fixture->makeController(Transport::Tcp, ScriptedController::answering(Version, Settings));
            QVERIFY(controller);
            fixture->operatorConnects(Transport::Tcp, controller);
            QVERIFY(settingsPagesEnabled());
        }
        if (message)
            dialogs->expectMessage(MsgKind::Information,
                QStringLiteral("You must connect before changing controller settings."), MsgButtons::Ok);
        QTabBar *tabs = ui().PageControl1->tabBar();
        // Clicking the tab's centre goes through the tab bar as the operator would, so the page
        // change and its message come from a real tab switch.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());

        // The page is shown all the same; its controls stay as the connection left them.
        QCOMPARE(ui().PageControl1->currentIndex(), page);
        // The pages before 2 are enabled whether or not a link is open.
        QCOMPARE(ui().PageControl1->currentWidget()->isEnabled(), connected || page < 2);
        QCOMPARE(ui().fseOverloadAmpsOP->isEnabled(), connected);
    }

    // Each row gives the program's arguments and whether the test button shows and debug mode is
    // on. Only the exact lower-case words "-test" and "-debug" count, anywhere in the list.
    void commandLineOptionsAreReadOnEveryShow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("testButton");
        QTest::addColumn<bool>("debug");
        QTest::newRow("none") << QStringList {} << false << false;
        QTest::newRow("-test") << QStringList {"-test"} << true << false;
        QTest::newRow("-test twice") << QStringList {"-test", "-test"} << true << false;
        QTest::newRow("-debug") << QStringList {"-debug"} << false << true;
        QTest::newRow("both, among others")
            << QStringList {"layout.dsf", "-debug", "-x", "-test"} << true << true;
        QTest::newRow("capitals") << QStringList {"-TEST", "-Debug"} << false << false;
        // A word must match whole: a missing dash, a double dash, a trailing blank or a longer
        // word does not count.
        QTest::newRow("near misses") << QStringList {"test", "--test", "-test ", "-debugging"} << false
                                     << false;
    }

    void commandLineOptionsAreReadOnEveryShow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, testButton);
        QFETCH(bool, debug);
        // The first showing is made with no arguments, so the slot sees the change from off to on.
        ComPortForm->show();
        QVERIFY(ui().bbTestSerial->isHidden());
        QVERIFY(!ComPortForm->DebugMode);
        ComPortForm->hide();

        // The arguments take effect only when the window is shown again.
        SetCommandLineArguments(arguments);
        ComPortForm->show();
        QCOMPARE(ui().bbTestSerial->isVisible(), testButton);
        QVERIFY(!ui().bbTestSerial->isEnabled());
        QCOMPARE(ComPortForm->DebugMode, debug);
        ComPortForm->hide();

        // Neither is ever undone.
        SetCommandLineArguments({});
        ComPortForm->show();
        QCOMPARE(ui().bbTestSerial->isVisible(), testButton);
        QCOMPARE(ComPortForm->DebugMode, debug);
    }

    // The test button is enabled only by a connect made since the window was last shown; a failed
    // connect leaves it greyed.
    void testButtonIsGreyedUntilAConnectOfThisShowingSucceeds()
    {
        SetCommandLineArguments({"-test"});
        ComPortForm->show();
        QVERIFY(ui().bbTestSerial->isVisible());
        QVERIFY(!ui().bbTestSerial->isEnabled());

        ScriptedController *silent = fixture->makeController(Transport::Tcp);
        QVERIFY(silent);
        dialogs->expectMessage(
            MsgKind::Error, QStringLiteral("Failed to read DCC Controller version."), MsgButtons::Ok);
        fixture->operatorConnects(Transport::Tcp, silent);
        QVERIFY(!ui().bbTestSerial->isEnabled());

        ScriptedController *controller
            = fixture->makeController(Transport::Tcp, ScriptedController::answering(Version, Settings));
        QVERIFY(controller);
        fixture->operatorConnects(Transport::Tcp, controller);
        QVERIFY(ui().bbTestSerial->isEnabled());

        // Showing again greys the test button alone.
        ComPortForm->hide();
        // Hiding and showing again greys the test button, while OK and the settings pages keep the
        // state of the link that is still open.
        ComPortForm->show();
        QVERIFY(!ui().bbTestSerial->isEnabled());
        QVERIFY(ui().bbOK->isEnabled());
        QVERIFY(settingsPagesEnabled());
    }

    void showingAgainWhileConnectedRereadsTheSettingsSilently_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::newRow("controller answers") << true;
        QTest::newRow("controller silent") << false;
    }

    void showingAgainWhileConnectedRereadsTheSettingsSilently()
    {
        QFETCH(bool, answers);
        // A shared_ptr, so the lambda's copy and the slot see the same line. Emptying it later
        // leaves "?CST" without an answer.
        auto settings = std::make_shared<QByteArray>("CST:0:28:S:0:3:0:0:2000:3200:0");
        ScriptedController *controller
            = fixture->makeController(Transport::Tcp, [settings](const QByteArray &command) -> QByteArray {
                  if (command == "?VER")
                      return Version + '\n';
                  return command == "?CST" && !settings->isEmpty() ? *settings + '\n' : QByteArray();
              });
        QVERIFY(controller);
        ComPortForm->show();
        fixture->operatorConnects(Transport::Tcp, controller);
        QVERIFY(settingsPagesEnabled());
        ComPortForm->hide();
        fixture->wireSinceLast();

        *settings = answers ? QByteArray("CST:0:128:L:5:6:1:1:1200:2500:0") : QByteArray();
        // Showing while connected reads the settings again. A silent controller gets six "?CST"
        // queries, and the pages keep the values read at connect.
        ComPortForm->show(); // no message box expected either way

        fixture->serve();
        QCOMPARE(fixture->controller->commands().count("?CST"), answers ? 1 : 6);
        QVERIFY(ui().bbOK->isEnabled());
        QVERIFY(settingsPagesEnabled());
        QCOMPARE(ui().cb128SpeedSteps->isChecked(), answers);
        // With an answer, the new line gives function repeats 5, a 2500 mA maximum and 1200 mA
        // operational; without one, index 0, 3.2 A and 2.0 A from the first line remain.
        QCOMPARE(ui().cbFuncRepeats->currentIndex(), answers ? 5 : 0);
        QCOMPARE(ComPortForm->MaxAmps, answers ? 2.5 : 3.2);
        QCOMPARE(ui().fseOverloadAmpsOP->value(), answers ? 1.2 : 2.0);
    }

    // Without a link, showing writes nothing, never waits on the clock and logs nothing beyond the
    // diagnostics heading.
    void showingWithoutAConnectionSendsNothing()
    {
        ComPortForm->show();
        ComPortForm->hide();
        ComPortForm->show();
        QVERIFY(clock->sleeps.isEmpty());
        QCOMPARE(link().BytesWritten, 0);
        QCOMPARE(CommDiagForm->Lines(), QStringList {"Vorlok DIAGNOSTICS"});
    }

    void serialListIsFilledWhenEmptyAndRefreshedWithNothingSelected()
    {
        QStringList devices;
        // ListSerialPorts gives the program's own device list, so the combo box can be compared
        // with it entry by entry.
        ListSerialPorts(devices);

        ComPortForm->show();
        QStringList listed;
        for (int i = 0; i < ui().cbComPort->count(); ++i)
            listed << ui().cbComPort->itemText(i);
        QCOMPARE(listed, devices);
        // After filling, nothing is selected.
        QCOMPARE(ui().cbComPort->currentIndex(), -1);
        ComPortForm->hide();

        // A list that holds entries is left alone by showing, and emptied by refreshing.
        ui().cbComPort->addItem(QStringLiteral("/dev/ttyBRAKMOR - kept"));
        ui().cbComPort->setCurrentIndex(ui().cbComPort->count() - 1);
        ComPortForm->show();
        QCOMPARE(ui().cbComPort->count(), devices.size() + 1);
        // btnSerialConnect1 refreshes the list: the added entry is gone and the selection is
        // cleared.
        QTest::mouseClick(ui().btnSerialConnect1, Qt::LeftButton);
        QCOMPARE(ui().cbComPort->count(), devices.size());
        QCOMPARE(ui().cbComPort->currentIndex(), -1);
    }

    void endOfTheProgramClosesTheLink_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::newRow("serial") << Transport::Serial;
        QTest::newRow("tcp") << Transport::Tcp;
    }

    void endOfTheProgramClosesTheLink()
    {
        QFETCH(Transport, transport);
        ScriptedController *controller
            = fixture->makeController(transport, ScriptedController::answering(Version, Settings));
        QVERIFY(controller);
        fixture->operatorConnects(transport, controller);
        QVERIFY(ui().bbOK->isEnabled());
        // Only the descriptor of the connected transport is followed.
        const int fd = transport == Transport::Serial ? link().SerialHandle : link().WifiSocket;
        const QString target = descriptorTarget(fd);
        const int before = descriptorsOpenOn(target);
        fixture->controller = nullptr;
        // DestroyWindows must close exactly the link's own descriptor, so the count on the same
        // target drops by one.
        DestroyWindows();
        QCOMPARE(descriptorsOpenOn(target), before - 1);
    }
};

} // namespace

// QTEST_MAIN builds the QApplication and runs every slot. The moc output is included because
// TestCommport is declared with Q_OBJECT in this .cpp file.
QTEST_MAIN(TestCommport)
#include "test_commport.moc"
