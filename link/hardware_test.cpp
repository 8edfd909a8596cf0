#include "hardware_test.h"

#include "clock.h"
#include "commdiag.h"
#include "commport.h"
#include "dialogs.h"
#include "protocol.h"
#include "rounding.h"

#include <QAction>
#include <QCoreApplication>

#include <random>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;

namespace {

// The link went during the test: it ends where it stands.
struct LinkGone
{
};

class HardwareTest
{
public:
    explicit HardwareTest(TComPortForm &port)
        : port(port)
        , random(std::uint32_t(Now().toMSecsSinceEpoch()))
    {
    }

    void run();

private:
    // Steps 4 to 14: the series of commands, ending in the idle mode.
    void runSeries(int count);

    // A test of a link that can no longer carry a reply tests nothing: it
    // ends after the command it was at. A controller that is merely silent
    // (it sends nothing, but its end is there) is tested to the end.
    void checkLink()
    {
        if (!port.link().ControllerAnswers())
            throw LinkGone {};
    }

    void TestDelay()
    {
        Sleep(15);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        Sleep(RoundHalfEven(unit(random) * 10.0));
        QCoreApplication::processEvents();
        checkLink();
    }

    void TestSend(const QByteArray &command)
    {
        port.SendCommand(command);
        TestDelay();
        readOne();
    }

    void TestQueryLPB()
    {
        port.SendCommand(CmdQueryLPB);
        Sleep(500);
        readOne();
    }

    // Replies are not examined: reading keeps the buffer short and puts them in the log.
    void readOne()
    {
        QByteArray line;
        port.ReadLine(line);
        checkLink();
    }

    static QByteArray number(int value) { return QByteArray::number(value); }

    TComPortForm &port;
    std::mt19937 random;
    bool idleSent = false;
};

void HardwareTest::run()
{
    const int count = MessageDlg(QStringLiteral("Short Test ?"), MsgKind::Confirmation, MsgButtons::YesNo)
            == MsgResult::Yes
        ? 100
        : 10000;

    CommDiagForm->NoTrim = true;
    CommDiagForm->pumoRxOnly->setChecked(true);
    CommDiagForm->Show(&port);

    // The test leaves the controller in idle mode, also when the link goes
    // during it: the mode goes out the moment the loss is found, before
    // the box that tells of it, so no engine the test set going runs on
    // while the box stands.
    bool linkGone = false;
    {
        const Link::ControllerLink::LossDuty idleOnLoss(port.link(), [this] {
            if (!idleSent)
                port.SendCommand(CmdModeIdle);
            idleSent = true;
        });
        try {
            runSeries(count);
        } catch (const LinkGone &) {
            linkGone = true;
        }
    }

    CommDiagForm->pumoRxOnly->setChecked(false);
    CommDiagForm->pumoIgnoreTSMessages->setChecked(true);
    CommDiagForm->NoTrim = false;

    // The link's box has said why the test ended.
    if (!linkGone)
        MessageDlg(QStringLiteral("Test complete."), MsgKind::Information, MsgButtons::Ok);
}

void HardwareTest::runSeries(int count)
{
    TestSend(CmdModeOperate);
    CommDiagForm->ClearLog();

    for (int i = 0; i < count; ++i) {
        port.SendCommand(CmdEmergencyStop);
        TestDelay();
    }
    TestQueryLPB();

    for (int address = 1; address <= 127; ++address) {
        port.SendCommand("E" + number(address) + '\n');
        TestDelay();
    }
    TestQueryLPB();

    for (int i = 0; i < count; ++i)
        TestSend(CmdQueryEngine);
    TestQueryLPB();

    CommDiagForm->pumoRxOnly->setChecked(false);

    for (int address = 1; address <= 34; ++address) {
        port.SendCommand("E" + number(address) + '\n');
        TestDelay();
        port.SendCommand("S1\n");
        if (address < 24)
            port.SendCommand(CmdQueryEngine);
        TestDelay();
        readOne();
    }
    TestQueryLPB();

    CommDiagForm->pumoIgnoreTSMessages->setChecked(false);

    for (int i = 1; i <= count; ++i) {
        const QByteArray state = number(i % 2);
        port.SendCommand("PA" + state + '\n');
        TestDelay();
        TestSend(CmdQueryTrackStatus);
        port.SendCommand("PB" + state + '\n');
        TestDelay();
        TestSend(CmdQueryTrackStatus);
    }
    TestQueryLPB();

    port.SendCommand("E3\n");
    TestSend(CmdQueryEngine);

    for (int function = 0; function <= 27; ++function) {
        port.SendCommand("F" + number(function) + "=1\n");
        TestDelay();
        TestSend(CmdQueryEngine);
        port.SendCommand("F" + number(function) + "=0\n");
        TestDelay();
        TestSend(CmdQueryEngine);
    }

    idleSent = true;
    TestSend(CmdModeIdle);
    TestQueryLPB();
    port.DrainReplies();
    checkLink();
}

} // namespace

void RunHardwareTest(TComPortForm &port)
{
    HardwareTest(port).run();
}
