// The program's own configuration window against the real simulator, over
// real TCP and the simulator's pseudo-terminal, with real waits: what a new
// user does when trying the program without a layout.

#include "brakmor_start.h"
#include "commport.h"
#include "fake_runner.h"
#include "scripted_dialogs.h"
#include "track_form.h"
#include "ui_commport.h"
#include "windows.h"

#include <QProcess>
#include <QTest>
#include <QTimer>

class TestProgramWithSim : public QObject
{
    Q_OBJECT

private:
    QProcess sim;
    QString tcpAddress;
    QString ptyPath;
    std::unique_ptr<FakeRunner> runner;

    // Starts the simulator and reads where it listens from its first lines.
    bool startSimulator(const QStringList &options)
    {
        static int host = 0;
        tcpAddress = QStringLiteral("127.43.%1.%2").arg(QCoreApplication::applicationPid() % 250 + 1).arg(++host);
        sim.start(QStringLiteral(VORLOK_SIM_PATH), QStringList{"--address", tcpAddress} + options);
        if (!sim.waitForStarted(10000))
            return false;
        for (;;) {
            if (!sim.canReadLine() && !sim.waitForReadyRead(10000))
                return false;
            const QString line = QString::fromLocal8Bit(sim.readLine()).trimmed();
            if (line.startsWith(QLatin1String("pty: ")))
                ptyPath = line.mid(5);
            if (line == QLatin1String("ready"))
                return true;
        }
    }

    // OK on the configuration window, as the main window's button does it.
    void acceptConfiguration()
    {
        QTimer::singleShot(0, [] { QTest::mouseClick(ComPortForm->form()->bbOK, Qt::LeftButton); });
        QTest::mouseClick(MainForm->findChild<QPushButton *>("btnConfiguration"), Qt::LeftButton);
    }

private slots:
    void init()
    {
        runner = std::make_unique<FakeRunner>();
        runner->pingAnswers();
        runner->sttyWorks();
        SetCommandLineArguments({});
        CreateWindows();
        MainForm->show();
    }

    void cleanup()
    {
        DestroyWindows();
        runner.reset();
        sim.terminate();
        sim.waitForFinished(10000);
    }

    void connectsOverWifiAndShowsTheVersion()
    {
        QVERIFY(startSimulator({"--no-pty", "--steps", "128", "--long-address"}));
        ScriptedDialogs dialogs;
        ComPortForm->form()->edIPAddress->setText(tcpAddress);
        ComPortForm->btnWifiConnectClick();
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        QCOMPARE(ComPortForm->ControllerVersion, QByteArray("Vorlok V2.0-PI06-"));
        QVERIFY(ComPortForm->form()->bbOK->isEnabled());
        QVERIFY(ComPortForm->form()->tsSettings->isEnabled());
        QVERIFY(ComPortForm->form()->cb128SpeedSteps->isChecked());
        QVERIFY(ComPortForm->HasINA219);

        acceptConfiguration();
        QVERIFY(ComPortForm->Ready);
        QCOMPARE(ComPortForm->MaxSpeedStep, 126);
        QCOMPARE(ComPortForm->MaxEngineAddress, 10239);

        QString caption;
        QTimer::singleShot(0, [&caption] {
            caption = TrackForm->windowTitle();
            TrackForm->Close();
        });
        QTest::mouseClick(MainForm->findChild<QPushButton *>("btnOperational"), Qt::LeftButton);
        QCOMPARE(caption, QStringLiteral("Track Control - Vorlok V2.0-PI06-"));
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
    }

    void connectsOverThePseudoTerminal()
    {
        QVERIFY(startSimulator({"--no-tcp", "--adc=2", "--op1", "--no-sensor"}));
        QVERIFY(!ptyPath.isEmpty());
        ScriptedDialogs dialogs;
        ComPortForm->form()->cbComPort->addItem(ptyPath);
        ComPortForm->form()->cbComPort->setCurrentIndex(ComPortForm->form()->cbComPort->count() - 1);
        ComPortForm->btnSerialConnectClick();
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        QVERIFY(ComPortForm->form()->bbOK->isEnabled());
        QVERIFY(ComPortForm->HasADC());
        QCOMPARE(ComPortForm->ADCType, '2');
        QCOMPARE(ComPortForm->TrackOutputs, 1);
        QVERIFY(!ComPortForm->HasINA219);
        QVERIFY(ComPortForm->form()->lbNoINAWarning->isVisibleTo(ComPortForm->form()->tsOverload));

        acceptConfiguration();
        QVERIFY(ComPortForm->Ready);
        QCOMPARE(ComPortForm->MaxSpeedStep, 28);
        QCOMPARE(ComPortForm->MaxEngineAddress, 127);
    }

    void aSilentSimulatorFailsTheVersionCheck()
    {
        QVERIFY(startSimulator({"--no-pty", "--no-version"}));
        ScriptedDialogs dialogs;
        dialogs.expectMessage(MsgKind::Error, QStringLiteral("Failed to read DCC Controller version."),
                              MsgButtons::Ok);
        ComPortForm->form()->edIPAddress->setText(tcpAddress);
        ComPortForm->btnWifiConnectClick();
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        QVERIFY(!ComPortForm->form()->bbOK->isEnabled());
    }
};

QTEST_MAIN(TestProgramWithSim)
#include "test_program_with_sim.moc"
