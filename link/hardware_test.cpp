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
    void TestDelay()
    {
        Sleep(15);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        Sleep(RoundHalfEven(unit(random) * 10.0));
        QCoreApplication::processEvents();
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
    }

    static QByteArray number(int value) { return QByteArray::number(value); }

    TComPortForm &port;
    std::mt19937 random;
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

    TestSend(CmdModeIdle);
    TestQueryLPB();
    port.DrainReplies();

    CommDiagForm->pumoIgnoreTSMessages->setChecked(true);
    CommDiagForm->NoTrim = false;

    MessageDlg(QStringLiteral("Test complete."), MsgKind::Information, MsgButtons::Ok);
}

} // namespace

void RunHardwareTest(TComPortForm &port)
{
    HardwareTest(port).run();
}
