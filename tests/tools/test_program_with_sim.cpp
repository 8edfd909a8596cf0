// The program's own configuration window against the real simulator, over
// real TCP and the simulator's pseudo-terminal, with real waits: what a new
// user does when trying the program without a layout.

#include "brakmor_start.h"
#include "commdiag.h"
#include "commport.h"
#include "fake_runner.h"
#include "scripted_dialogs.h"
#include "simulator_process.h"
#include "track_form.h"
#include "ui_commport.h"
#include "ui_track_form.h"
#include "windows.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Common::MsgKind;
using Common::MsgButtons;

namespace {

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
        return StartSimulatorOnLoopback(sim, QStringLiteral(VORLOK_SIM_PATH), options, &tcpAddress, &ptyPath);
    }

    // Everything the simulator received so far, as its traffic log writes
    // it (a line feed as "\n"), whatever chunks it came in.
    static QByteArray simulatorReceived(const QString &logPath)
    {
        QFile log(logPath);
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QByteArray received;
        while (!log.atEnd()) {
            const QList<QByteArray> parts = log.readLine().trimmed().split(' ');
            if (parts.size() >= 4 && parts.at(2) == "rx")
                received += parts.mid(3).join(' ');
        }
        return received;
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

    // Track Control as a new user tries it: engine 3 forward and back,
    // stopped, stop all, a function, and the power and current shown.
    void drivesEngineThreeFromTrackControl()
    {
        QTemporaryDir dir;
        const QString logPath = dir.filePath(QStringLiteral("sim.log"));
        QVERIFY(startSimulator({"--no-pty", "--load-ma", "120", "--log", logPath}));
        ScriptedDialogs dialogs;
        ComPortForm->form()->edIPAddress->setText(tcpAddress);
        ComPortForm->btnWifiConnectClick();
        acceptConfiguration();
        QVERIFY(ComPortForm->Ready);

        bool done = false;
        QTimer::singleShot(0, [&] {
            const auto closeWindow = qScopeGuard([] { TrackForm->Close(); });
            Ui::TTrackForm &ui = *TrackForm->form();
            // Waits until the bytes reach the simulator after those of the
            // last step, as QTRY_VERIFY waits (it cannot, as it evaluates its
            // condition once more after the wait).
            qsizetype mark = 0;
            const auto arrived = [&](const QByteArray &bytes) {
                for (int round = 0; round < 1000; ++round) {
                    const qsizetype at = simulatorReceived(logPath).indexOf(bytes, mark);
                    if (at >= 0) {
                        mark = at + bytes.size();
                        return true;
                    }
                    QTest::qWait(10);
                }
                qWarning() << "not at the simulator:" << bytes << "in"
                           << simulatorReceived(logPath).mid(mark);
                return false;
            };
            // The window's own timer runs: its first ticks select engine 3,
            // and the engine's status enables the panel.
            QVERIFY(arrived("M1\\nM1\\nE3\\nQ"));
            QTRY_VERIFY(ui.pnF3->isEnabled());

            QTest::mouseClick(ui.pnPowerA, Qt::LeftButton);
            QTest::mouseClick(ui.pnPowerB, Qt::LeftButton);
            QVERIFY(arrived("PA1\\nPB1\\n"));
            QTRY_COMPARE(TTrackForm::PanelColour(ui.pnPowerA), QColor(TTrackForm::Lime));
            QTRY_COMPARE(TTrackForm::PanelColour(ui.pnPowerB), QColor(TTrackForm::Lime));
            // The load and the idle draw of both outputs.
            QTRY_COMPARE(ui.pnCurrent->text(), QStringLiteral("180mA"));

            ui.tbarSpeed->setValue(5);
            QVERIFY(arrived(">>S5\\n"));
            ui.tbarSpeed->setValue(-3);
            QVERIFY(arrived("<<S3\\n"));
            QTest::keyClick(ui.tbarSpeed, Qt::Key_F3);
            QVERIFY(arrived("F3=1\\n"));
            // Asked again, the controller reports engine 3 going back with F3 on.
            TrackForm->Tick.SelectedEngine = 0;
            QVERIFY(arrived("E3\\nQ"));
            QTRY_VERIFY(CommDiagForm->Lines().contains(QStringLiteral("ES:3:-3:4:0:0:0:128:Y:0")));
            QTRY_COMPARE(TTrackForm::PanelColour(ui.pnEngReverse), QColor(TTrackForm::Lime));
            QCOMPARE(TTrackForm::Tag(ui.pnF3), 35);
            QCOMPARE(ui.tbarSpeed->value(), -3);

            ui.tbarSpeed->setValue(0);
            QVERIFY(arrived("00"));
            ui.tbarSpeed->setValue(8);
            QVERIFY(arrived(">>S8\\n"));
            ui.pumoStopAll->trigger();
            QVERIFY(arrived("HH"));
            QCOMPARE(ui.tbarSpeed->value(), 0);
            TrackForm->Tick.SelectedEngine = 0;
            QVERIFY(arrived("E3\\nQ"));
            QTRY_VERIFY(CommDiagForm->Lines().contains(QStringLiteral("ES:3:0:4:0:0:0:128:Y:0")));
            QTRY_COMPARE(TTrackForm::PanelColour(ui.pnEngStop), QColor(TTrackForm::Red));
            done = true;
        });
        QTest::mouseClick(MainForm->findChild<QPushButton *>("btnOperational"), Qt::LeftButton);
        QVERIFY(done);
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        // Closed: the idle mode follows.
        QTRY_VERIFY(simulatorReceived(logPath).endsWith("M0\\nM0\\n"));
    }

    // The controller's process ends while Track Control stands open and
    // nobody touches anything: its ticks go on reading and polling, and the
    // operator is told once.
    void aSimulatorThatEndsWhileTrackControlStandsOpenGivesOneBox_data()
    {
        QTest::addColumn<bool>("serial");
        QTest::newRow("wifi") << false;
        QTest::newRow("pseudo-terminal") << true;
    }

    void aSimulatorThatEndsWhileTrackControlStandsOpenGivesOneBox()
    {
        QFETCH(bool, serial);
        QVERIFY(startSimulator({serial ? "--no-tcp" : "--no-pty"}));
        ScriptedDialogs dialogs;
        if (serial) {
            QVERIFY(!ptyPath.isEmpty());
            ComPortForm->form()->cbComPort->addItem(ptyPath);
            ComPortForm->form()->cbComPort->setCurrentIndex(ComPortForm->form()->cbComPort->count() - 1);
            ComPortForm->btnSerialConnectClick();
        } else {
            ComPortForm->form()->edIPAddress->setText(tcpAddress);
            ComPortForm->btnWifiConnectClick();
        }
        acceptConfiguration();
        QVERIFY(ComPortForm->Ready);
        dialogs.expectMessageLike(MsgKind::Warning,
            serial ? QStringLiteral("Vorlok Serial connection error: .*")
                   : QStringLiteral("Vorlok Wifi connection error: .*"),
            MsgButtons::Ok);

        bool done = false;
        QTimer::singleShot(0, [&] {
            const auto closeWindow = qScopeGuard([] { TrackForm->Close(); });
            // The engine's status came: the window's own timer reads.
            QTRY_VERIFY(TrackForm->form()->pnF3->isEnabled());
            sim.kill();
            QVERIFY(sim.waitForFinished(10000));
            QTRY_VERIFY_WITH_TIMEOUT(ComPortForm->link().ConnectionLost, 20000);
            // Several more status queries go by.
            QTest::qWait(1500);
            done = true;
        });
        QTest::mouseClick(MainForm->findChild<QPushButton *>("btnOperational"), Qt::LeftButton);
        QVERIFY(done);
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        QCOMPARE(dialogs.boxes().size(), 1);
    }

    void aSilentSimulatorFailsTheVersionCheck()
    {
        QVERIFY(startSimulator({"--no-pty", "--no-version"}));
        ScriptedDialogs dialogs;
        dialogs.expectMessage(
            MsgKind::Error, QStringLiteral("Failed to read DCC Controller version."), MsgButtons::Ok);
        ComPortForm->form()->edIPAddress->setText(tcpAddress);
        ComPortForm->btnWifiConnectClick();
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        QVERIFY(!ComPortForm->form()->bbOK->isEnabled());
    }
};

} // namespace

QTEST_MAIN(TestProgramWithSim)
#include "test_program_with_sim.moc"
