#include "commdiag.h"
#include "commport.h"
#include "fake_clock.h"
#include "fake_runner.h"
#include "protocol.h"
#include "scripted_controller.h"
#include "scripted_dialogs.h"
#include "windows.h"
#include "write_recorder.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Link::ControllerLink;

namespace {

// The run as the steps of the test lay it out: every byte on the wire, with
// "~" where a pause between commands falls (15 ms and a random 0 to 10 ms)
// and "|" where a 500 ms wait falls.
QByteArray expectedRun(int n)
{
    QByteArray run;
    const auto send = [&run](const QByteArray &command) { run += command; };
    const auto delay = [&run] { run += '~'; };
    const auto testSend = [&](const QByteArray &command) {
        send(command);
        delay();
    };
    const auto queryLPB = [&] {
        send("?LPB\n");
        run += '|';
    };
    const auto number = [](int value) { return QByteArray::number(value); };

    testSend("M1\n");
    for (int i = 0; i < n; ++i) {
        send("!");
        delay();
    }
    queryLPB();
    for (int a = 1; a <= 127; ++a) {
        send("E" + number(a) + '\n');
        delay();
    }
    queryLPB();
    for (int i = 0; i < n; ++i)
        testSend("Q");
    queryLPB();
    for (int a = 1; a <= 34; ++a) {
        send("E" + number(a) + '\n');
        delay();
        send("S1\n");
        if (a < 24)
            send("Q");
        delay();
    }
    queryLPB();
    for (int i = 1; i <= n; ++i) {
        const QByteArray k = number(i % 2);
        send("PA" + k + '\n');
        delay();
        testSend("?TS\n");
        send("PB" + k + '\n');
        delay();
        testSend("?TS\n");
    }
    queryLPB();
    send("E3\n");
    testSend("Q");
    for (int f = 0; f <= 27; ++f) {
        send("F" + number(f) + "=1\n");
        delay();
        testSend("Q");
        send("F" + number(f) + "=0\n");
        delay();
        testSend("Q");
    }
    testSend("M0\n");
    queryLPB();
    run += '|'; // the drain's first wait; nothing is left to read after it
    return run;
}

// What the communications window holds at the end. Its log is emptied after
// the first command; up to the end of the engine queries it shows only
// received lines, and track-status traffic only from the output switching on.
// An answering controller replies to each "?LPB" with "LPB:" and a count.
QStringList expectedLog(int n, bool answering)
{
    QStringList log;
    int replies = 0;
    const auto queryLPB = [&](bool sentShown) {
        if (sentShown)
            log << QStringLiteral("?LPB");
        if (answering)
            log << QStringLiteral("LPB:%1").arg(++replies);
    };
    queryLPB(false);
    queryLPB(false);
    queryLPB(false);
    for (int a = 1; a <= 34; ++a) {
        log << QStringLiteral("E%1").arg(a) << QStringLiteral("S1");
        if (a < 24)
            log << QStringLiteral("Q");
    }
    queryLPB(true);
    for (int i = 1; i <= n; ++i) {
        log << QStringLiteral("PA%1").arg(i % 2) << QStringLiteral("?TS") << QStringLiteral("PB%1").arg(i % 2)
            << QStringLiteral("?TS");
    }
    queryLPB(true);
    log << QStringLiteral("E3") << QStringLiteral("Q");
    for (int f = 0; f <= 27; ++f) {
        log << QStringLiteral("F%1=1").arg(f) << QStringLiteral("Q") << QStringLiteral("F%1=0").arg(f)
            << QStringLiteral("Q");
    }
    log << QStringLiteral("M0");
    queryLPB(true);
    return log;
}

// The bytes the controller received, with the program's waits put in where
// they fell: a sleep of 15 ms followed by one of 0 to 10 ms is "~", a sleep
// of 500 ms "|", anything else its length in brackets.
QByteArray annotate(const QByteArray &wire, const QList<QPair<qint64, int>> &sleeps)
{
    QByteArray out;
    qint64 at = 0;
    for (qsizetype i = 0; i < sleeps.size(); ++i) {
        const auto [offset, ms] = sleeps.at(i);
        out += wire.mid(at, offset - at);
        at = offset;
        if (ms == 15 && i + 1 < sleeps.size() && sleeps.at(i + 1).first == offset
            && sleeps.at(i + 1).second >= 0 && sleeps.at(i + 1).second <= 10) {
            out += '~';
            ++i;
        } else if (ms == 500) {
            out += '|';
        } else {
            out += '[' + QByteArray::number(ms) + ']';
        }
    }
    return out + wire.mid(at);
}

// A readable failure for long texts: where they first differ.
QString firstDifference(const QByteArray &actual, const QByteArray &expected)
{
    qsizetype i = 0;
    while (i < actual.size() && i < expected.size() && actual.at(i) == expected.at(i))
        ++i;
    const auto around = [i](const QByteArray &text) {
        const qsizetype from = qMax<qsizetype>(0, i - 30);
        return QString::fromLatin1(text.mid(from, 60)).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    };
    return QStringLiteral("first difference at %1 of %2/%3:\n  actual:   ...%4\n  expected: ...%5")
        .arg(i)
        .arg(actual.size())
        .arg(expected.size())
        .arg(around(actual), around(expected));
}

} // namespace

Q_DECLARE_METATYPE(Common::MsgResult)

namespace {

class TestHardwareTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScriptedController> controller;

    ControllerLink &link() { return ComPortForm->link(); }
    QPushButton *testButton()
    {
        return ComPortForm->findChild<QPushButton *>(QStringLiteral("bbTestSerial"));
    }

    // Opens the link straight to a fresh scripted controller, as a connect would.
    bool open(Transport transport)
    {
        if (transport == Transport::Serial) {
            controller = ScriptedController::pty(link());
            if (!controller)
                return false;
            FakeRunner runner;
            runner.sttyWorks();
            link().SerialHandle = OpenSerialPort(controller->devicePath());
            link().IsWifi = false;
            return link().SerialHandle != InvalidHandle;
        }
        controller = ScriptedController::tcp(link());
        if (!controller)
            return false;
        link().WifiSocket = SocketCreate();
        link().IsWifi = true;
        return SocketConnect(link().WifiSocket, controller->address(), ControllerTcpPort) == 0;
    }

    struct Run
    {
        QByteArray wire; // annotated with the waits
        bool eventsProcessed = false;
        bool windowShown = false;
        bool completeShown = false;
        // The communications window's switches as "Test complete." shows.
        bool rxOnly = true;
        bool ignoreTS = false;
        bool noTrim = true;
        QList<int> randomPauses; // the second sleep of each pause
    };

    // Clicks the test with the question answered; the controller answers
    // "?LPB" when answering is set. It serves at the 500 ms waits, and in
    // between whenever a few kilobytes have gone out, so that neither a
    // pseudo-terminal nor a socket fills up during the long series.
    Run runTest(MsgResult answer, bool answering)
    {
        Run run;
        if (answering) {
            controller->setResponder([replies = 0](const QByteArray &command) mutable -> QByteArray {
                return command == "?LPB" ? "LPB:" + QByteArray::number(++replies) + "\r\n" : QByteArray();
            });
        }
        const qint64 base = link().BytesWritten;
        qint64 served = base;
        QList<QPair<qint64, int>> sleeps;
        FakeClock clock;
        clock.onSleep = [&](int ms) {
            sleeps.append({link().BytesWritten - base, ms});
            if (ms == 500 || link().BytesWritten - served > 4096) {
                controller->serve(link());
                served = link().BytesWritten;
            }
        };
        ScriptedDialogs dialogs;
        dialogs.expectMessage(MsgKind::Confirmation, QStringLiteral("Short Test ?"), MsgButtons::YesNo,
            answer, [&run] { QTimer::singleShot(0, [&run] { run.eventsProcessed = true; }); });
        dialogs.expectMessage(
            MsgKind::Information, QStringLiteral("Test complete."), MsgButtons::Ok, MsgResult::Ok, [&run] {
                run.completeShown = true;
                run.windowShown = CommDiagForm->isVisible();
                run.rxOnly = CommDiagForm->pumoRxOnly->isChecked();
                run.ignoreTS = CommDiagForm->pumoIgnoreTSMessages->isChecked();
                run.noTrim = CommDiagForm->NoTrim;
            });

        ComPortForm->bbTestSerialClick();

        controller->serve(link());
        const bool answered = dialogs.allAnswered();
        if (!answered)
            qWarning("%s", qPrintable(dialogs.report()));
        run.completeShown = run.completeShown && answered;
        run.wire = annotate(controller->received(), sleeps);
        for (qsizetype i = 0; i + 1 < sleeps.size(); ++i) {
            if (sleeps.at(i).second == 15)
                run.randomPauses.append(sleeps.at(i + 1).second);
        }
        return run;
    }

private slots:
    void init()
    {
        SetCommandLineArguments({});
        CreateWindows();
    }

    void cleanup()
    {
        DestroyWindows();
        controller.reset();
        SetCommandLineArguments({});
    }

    void shortTestSendsEveryStepInOrder_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<bool>("answering");
        QTest::addColumn<bool>("switchesChanged"); // the operator had changed the window's switches
        QTest::newRow("serial, silent controller") << Transport::Serial << false << false;
        QTest::newRow("serial, answering controller, switches changed") << Transport::Serial << true << true;
        QTest::newRow("tcp, answering controller") << Transport::Tcp << true << false;
        QTest::newRow("tcp, silent controller, switches changed") << Transport::Tcp << false << true;
    }

    void shortTestSendsEveryStepInOrder()
    {
        QFETCH(Transport, transport);
        QFETCH(bool, answering);
        QFETCH(bool, switchesChanged);
        QVERIFY(open(transport));
        if (switchesChanged) {
            CommDiagForm->pumoRxOnly->setChecked(true);
            CommDiagForm->pumoIgnoreTSMessages->setChecked(false);
        }
        CommDiagForm->LogTraffic("from before the test", false);

        const Run run = runTest(MsgResult::Yes, answering);

        QVERIFY(run.completeShown);
        const QByteArray expected = expectedRun(100);
        QVERIFY2(run.wire == expected, qPrintable(firstDifference(run.wire, expected)));
        QCOMPARE(CommDiagForm->Lines(), expectedLog(100, answering));
        // Whatever they were before: sent commands shown, track status hidden
        // again, the log capped.
        QVERIFY(!run.rxOnly);
        QVERIFY(run.ignoreTS);
        QVERIFY(!run.noTrim);
        QVERIFY(run.windowShown);
        // The windows stay responsive: pending events are handled during the run.
        QVERIFY(run.eventsProcessed);
        // The random part is rounded to the nearest millisecond, so over some
        // nine hundred pauses both ends of 0 to 10 ms turn up.
        QCOMPARE(*std::min_element(run.randomPauses.cbegin(), run.randomPauses.cend()), 0);
        QCOMPARE(*std::max_element(run.randomPauses.cbegin(), run.randomPauses.cend()), 10);
    }

    void otherAnswersRunTheLongTest_data()
    {
        QTest::addColumn<MsgResult>("answer");
        QTest::newRow("No") << MsgResult::No;
        QTest::newRow("question closed") << MsgResult::None;
    }

    void otherAnswersRunTheLongTest()
    {
        QFETCH(MsgResult, answer);
        QVERIFY(open(Transport::Tcp));
        // Hidden again at once: a log of some forty thousand lines on the
        // screen only costs time here.
        QTimer::singleShot(0, CommDiagForm.get(), &QWidget::hide);

        const Run run = runTest(answer, false);

        QVERIFY(run.completeShown);
        const QByteArray expected = expectedRun(10000);
        QVERIFY2(run.wire == expected, qPrintable(firstDifference(run.wire, expected)));
        QVERIFY(!run.rxOnly);
        QVERIFY(run.ignoreTS);
        QVERIFY(!run.noTrim);
        // With the cap lifted for the run, nothing was cut from the log.
        QCOMPARE(CommDiagForm->Lines(), expectedLog(10000, false));
    }

    // The link goes during the test: the idle mode that ends the test is
    // sent before the link's box opens (a controller that still reads has
    // it while the box stands), the test sends nothing after the box, and
    // the box is the only one: no "Test complete.". The communications
    // window's switches are left as at the test's end.
    void aLostLinkEndsTheTestInIdleModeBeforeItsBox_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<FarEndGoes>("goes");
        QTest::newRow("tcp: it stops sending and keeps reading") << Transport::Tcp << FarEndGoes::StopsSending;
        QTest::newRow("tcp: the controller closes its socket") << Transport::Tcp << FarEndGoes::Closes;
        QTest::newRow("tcp: the connection is reset") << Transport::Tcp << FarEndGoes::Resets;
        QTest::newRow("serial: the pseudo-terminal is closed") << Transport::Serial << FarEndGoes::Closes;
    }

    void aLostLinkEndsTheTestInIdleModeBeforeItsBox()
    {
        QFETCH(Transport, transport);
        QFETCH(FarEndGoes, goes);
        QVERIFY(open(transport));
        WriteRecorder recorder(CommDiagForm.get());
        link().setTrafficLog(&recorder);
        const bool stillReads = goes == FarEndGoes::StopsSending;
        bool gone = false;
        FakeClock clock;
        clock.onSleep = [&](int) {
            if (!gone || stillReads)
                controller->serve(link());
            // Well into the series of engine stops.
            if (!gone && recorder.sends.size() > 40) {
                gone = true;
                controller->goes(goes);
            }
        };
        ScriptedDialogs dialogs;
        dialogs.expectMessage(MsgKind::Confirmation, QStringLiteral("Short Test ?"), MsgButtons::YesNo,
            MsgResult::Yes);
        qsizetype sendsDuringBox = -1;
        QByteArray wireDuringBox;
        dialogs.expectMessageLike(MsgKind::Warning, lossWarning(transport, goes), MsgButtons::Ok,
            MsgResult::Ok, [&] {
                sendsDuringBox = recorder.sends.size();
                QCOMPARE(recorder.sends.constLast(), "M0\n");
                if (stillReads) {
                    controller->serve(link());
                    wireDuringBox = controller->received();
                }
            });
        ComPortForm->bbTestSerialClick();
        const bool answered = dialogs.allAnswered();
        link().setTrafficLog(CommDiagForm.get());
        QVERIFY2(answered, qPrintable(dialogs.report()));
        QCOMPARE(dialogs.boxes().size(), 2);
        QCOMPARE(recorder.sends.size(), sendsDuringBox);
        QCOMPARE(recorder.sends.count("M0\n"), 1);
        // Found in the engine stops of step 5 (a controller that stopped
        // sending, at the read after them): the test goes no further.
        QVERIFY(!recorder.sends.contains("E1\n"));
        if (stillReads)
            QVERIFY2(wireDuringBox.endsWith("!?LPB\nM0\n"), wireDuringBox.right(40).constData());
        QVERIFY(!CommDiagForm->pumoRxOnly->isChecked());
        QVERIFY(CommDiagForm->pumoIgnoreTSMessages->isChecked());
        QVERIFY(!CommDiagForm->NoTrim);
    }

    void testButtonNeedsTheOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("visible");
        QTest::newRow("no options") << QStringList() << false;
        QTest::newRow("-test") << QStringList {"-test"} << true;
        QTest::newRow("with -debug, twice") << QStringList {"-debug", "-test", "-test"} << true;
        QTest::newRow("in capitals") << QStringList {"-TEST"} << false;
    }

    void testButtonNeedsTheOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, visible);
        SetCommandLineArguments(arguments);
        ComPortForm->show();
        QCOMPARE(testButton()->isVisibleTo(ComPortForm.get()), visible);
        QVERIFY(!testButton()->isEnabled());
        ComPortForm->hide();
    }

    void testButtonEnabledAfterAConnect_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<bool>("answers");
        QTest::newRow("serial") << Transport::Serial << true;
        QTest::newRow("tcp") << Transport::Tcp << true;
        QTest::newRow("serial, controller silent") << Transport::Serial << false;
        QTest::newRow("tcp, controller silent") << Transport::Tcp << false;
    }

    void testButtonEnabledAfterAConnect()
    {
        QFETCH(Transport, transport);
        QFETCH(bool, answers);
        SetCommandLineArguments({QStringLiteral("-test")});
        FakeRunner runner;
        runner.sttyWorks();
        runner.pingAnswers();
        FakeClock clock;
        clock.onSleep = [this](int) {
            if (controller)
                controller->serve(link());
        };
        ScriptedDialogs dialogs;
        ComPortForm->show();
        QVERIFY(testButton()->isVisibleTo(ComPortForm.get()));

        if (transport == Transport::Serial) {
            controller = ScriptedController::pty(link());
            QVERIFY(controller);
            auto *ports = ComPortForm->findChild<QComboBox *>(QStringLiteral("cbComPort"));
            ports->addItem(controller->devicePath());
            ports->setCurrentIndex(ports->count() - 1);
        } else {
            controller = ScriptedController::tcp(link());
            QVERIFY(controller);
            ComPortForm->findChild<QLineEdit *>(QStringLiteral("edIPAddress"))
                ->setText(controller->address());
        }
        if (answers)
            controller->setResponder(
                ScriptedController::answering("Vorlok DCC V2-PI06-", "CST:0:128:L:7:5:1:1:2300:3200:0"));
        else
            dialogs.expectMessage(
                MsgKind::Error, QStringLiteral("Failed to read DCC Controller version."), MsgButtons::Ok);

        ComPortForm
            ->findChild<QPushButton *>(transport == Transport::Serial ? QStringLiteral("btnSerialConnect")
                                                                      : QStringLiteral("btnWifiConnect"))
            ->click();

        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        QCOMPARE(testButton()->isEnabled(), answers);

        // Enabled only for the showing in which the connect succeeded.
        ComPortForm->hide();
        ComPortForm->show();
        QVERIFY(!testButton()->isEnabled());
        ComPortForm->hide();
    }
};

} // namespace

QTEST_MAIN(TestHardwareTest)
#include "test_hardware_test.moc"
