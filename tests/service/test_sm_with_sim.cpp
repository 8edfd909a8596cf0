// The service-mode window against the real simulator, with the real clock and
// the window's real 50 ms timer: what a new user does when programming a
// decoder on output A or B without a layout.

#include "brakmor_start.h"
#include "commport.h"
#include "cv_test_files.h"
#include "fake_runner.h"
#include "multi_cv.h"
#include "scripted_dialogs.h"
#include "simulator_process.h"
#include "sm_unit.h"
#include "ui_commport.h"
#include "ui_multi_cv.h"
#include "ui_sm_unit.h"
#include "windows.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <map>

using Common::MsgKind;
using Common::MsgButtons;

namespace {

// Each test starts its own simulator, drives the real windows with mouse clicks and checks what
// the user would see; dialogs are answered by ScriptedDialogs from expectations set up in advance.
class TestSmWithSim : public QObject
{
    Q_OBJECT

private:
    // The simulator process for the current test; cleanup terminates it and waits up to ten
    // seconds for it to end.
    QProcess sim;
    // Filled in by StartSimulatorOnLoopback and typed into the WiFi address field.
    QString tcpAddress;
    std::unique_ptr<FakeRunner> runner;
    std::unique_ptr<ScriptedDialogs> dialogs;

    // Reaches the service window's widgets through the global ServiceModeForm, so it relies on the
    // windows made in init.
    static Ui::TServiceModeForm &ui() { return *ServiceModeForm->form(); }

    bool startSimulator(const QStringList &options)
    {
        // Every run passes --no-pty and --cv-delay 20 first; a test's own options, such as
        // --no-decoder, are appended after them.
        return StartSimulatorOnLoopback(sim, QStringLiteral(VORLOK_SIM_PATH),
            QStringList {"--no-pty", "--cv-delay", "20"} + options, &tcpAddress);
    }

    // Connects over WiFi, accepts the configuration and opens the service
    // window from the main window; scenario runs while it is shown, and the
    // window is closed from its menu afterwards.
    void inServiceMode(const std::function<void()> &scenario)
    {
        ComPortForm->form()->edIPAddress->setText(tcpAddress);
        ComPortForm->btnWifiConnectClick();
        QVERIFY(ComPortForm->form()->bbOK->isEnabled());
        // The OK click is queued before the configuration button is pressed because that press
        // does not return until the configuration window closes; the zero timer lets OK be pressed
        // from inside that window's loop.
        QTimer::singleShot(0, [] { QTest::mouseClick(ComPortForm->form()->bbOK, Qt::LeftButton); });
        QTest::mouseClick(MainForm->findChild<QPushButton *>("btnConfiguration"), Qt::LeftButton);
        QVERIFY(ComPortForm->Ready);

        bool ran = false;
        // The same pattern is used for the service window, and the scenario runs inside its loop.
        // A failed check in the scenario returns from the lambda early, so ran stays false and the
        // window is not closed from here.
        QTimer::singleShot(0, [&] {
            scenario();
            ran = true;
            ServiceModeForm->MenuItem2->trigger();
        });
        QTest::mouseClick(MainForm->findChild<QPushButton *>("btnServiceMode"), Qt::LeftButton);
        QVERIFY(ran);
        // Once the click returns, the window closed from its menu must be hidden and every
        // scripted dialog must have been used.
        QVERIFY(!ServiceModeForm->isVisible());
        QVERIFY2(dialogs->allAnswered(), qPrintable(dialogs->report()));
    }

    static void readCV(int cv, const QString &expected)
    {
        // The comparison follows the click directly, so each read is expected to be complete by
        // the time the click returns.
        ui().seCVNumber->setValue(cv);
        QTest::mouseClick(ui().btnCVRead, Qt::LeftButton);
        QCOMPARE(ui().edCVValue->text(), expected);
    }

    static void writeCV(int cv, const QString &value)
    {
        ui().seCVNumber->setValue(cv);
        ui().edCVValue->setText(value);
        QTest::mouseClick(ui().btnCVWrite, Qt::LeftButton);
    }

    static QString cv29Boxes()
    {
        QString boxes;
        for (QCheckBox *box : {ui().cbCV29_Bit0, ui().cbCV29_Bit1, ui().cbCV29_Bit2, ui().cbCV29_Bit3,
                 ui().cbCV29_Bit4, ui().cbCV29_Bit5})
            boxes += box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
        return boxes;
    }

    void programTheDecoder()
    {
        // The expected values are the ones the simulator starts with: CV1 is 3, CV29 has bits 1
        // and 2 set, the long address is 1000, and the maker and model are as checked below.
        readCV(1, QStringLiteral("3"));
        writeCV(3, QStringLiteral("9"));
        readCV(3, QStringLiteral("9"));

        QTest::mouseClick(ui().btnReadCV29, Qt::LeftButton);
        QCOMPARE(cv29Boxes(), QStringLiteral("011000"));
        ui().cbCV29_Bit5->setChecked(true);
        QTest::mouseClick(ui().btnWriteCV29, Qt::LeftButton);
        // Bit 5 is unchecked before the read, so a set box afterwards can only come from the
        // decoder.
        ui().cbCV29_Bit5->setChecked(false);
        QTest::mouseClick(ui().btnReadCV29, Qt::LeftButton);
        QCOMPARE(cv29Boxes(), QStringLiteral("011001"));

        QTest::mouseClick(ui().btnReadLongAddr, Qt::LeftButton);
        QCOMPARE(ui().seLongAddress->value(), 1000);
        ui().seLongAddress->setValue(1234);
        QTest::mouseClick(ui().btnWriteLongAddr, Qt::LeftButton);
        // The address is set to 1 for the same reason, so that 1234 can only come back from the
        // decoder.
        ui().seLongAddress->setValue(1);
        QTest::mouseClick(ui().btnReadLongAddr, Qt::LeftButton);
        QCOMPARE(ui().seLongAddress->value(), 1234);

        QTest::mouseClick(ui().btnReadMaker, Qt::LeftButton);
        QCOMPARE(ui().edMaker->text(), QStringLiteral("Public Domain && DIY"));
        QCOMPARE(ui().edModel->text(), QStringLiteral("42"));
    }

    static QByteArray readFile(const QString &name) { return CvTestFiles::readFile(name); }

private slots:
    void init()
    {
        // init and cleanup run around each test, so every test has a fresh runner, dialog script,
        // window set and simulator.
        runner = std::make_unique<FakeRunner>();
        runner->pingAnswers();
        dialogs = std::make_unique<ScriptedDialogs>();
        SetCommandLineArguments({});
        CreateWindows();
        MainForm->show();
    }

    void cleanup()
    {
        // The windows are destroyed before the dialog script and the runner are released.
        DestroyWindows();
        dialogs.reset();
        runner.reset();
        sim.terminate();
        sim.waitForFinished(10000);
    }

    void programsADecoderOnOutputA()
    {
        QVERIFY(startSimulator({}));
        inServiceMode([this] {
            // Output A comes on without any click after the window opens, so it is polled for up
            // to five seconds instead of being checked once.
            QTRY_VERIFY_WITH_TIMEOUT(ServiceModeForm->TrackAOn, 5000);
            QVERIFY(!ServiceModeForm->TrackBOn);
            programTheDecoder();
            // The simulated decoder refuses a write of its version; the
            // program tries it all the same and shows the controller's answer.
            dialogs->expectMessage(MsgKind::Information,
                QStringLiteral("CV 7 maybe read only.\r\nWrite attempt will be made."), MsgButtons::Ok);
            dialogs->expectMessage(
                MsgKind::Error, QStringLiteral("Controller error: !CV7 is read-only"), MsgButtons::Ok);
            // Both messages are expected before the write because they appear while it runs; the
            // error can arrive after the click returns, so the answers are polled for below.
            writeCV(7, QStringLiteral("1"));
            QTRY_VERIFY_WITH_TIMEOUT(dialogs->allAnswered(), 5000);
        });
    }

    void programsADecoderOnOutputB()
    {
        QVERIFY(startSimulator({}));
        inServiceMode([this] {
            QTRY_VERIFY_WITH_TIMEOUT(ServiceModeForm->TrackAOn, 5000);
            // Clicking the box moves programming to output B, and the poll waits until B is on and
            // A is off before the same sequence runs.
            QTest::mouseClick(ui().cbUseTrackB, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(ServiceModeForm->TrackBOn && !ServiceModeForm->TrackAOn, 5000);
            programTheDecoder();
        });
    }

    void aDecoderThatDoesNotAnswerEndsTheReadWithoutAMessage()
    {
        QVERIFY(startSimulator({"--no-decoder"}));
        inServiceMode([] {
            QTRY_VERIFY_WITH_TIMEOUT(ServiceModeForm->TrackAOn, 5000);
            QElapsedTimer took;
            took.start();
            // With --no-decoder no value comes back: the field stays empty, the read takes at
            // least 3200 ms, and afterwards the path is no longer busy and the read button is
            // enabled again.
            readCV(1, QString());
            QVERIFY2(took.elapsed() >= 3200, qPrintable(QString::number(took.elapsed())));
            QVERIFY(!ServiceModeForm->Path.Busy);
            QVERIFY(ui().btnCVRead->isEnabled());
        });
    }

    void speedTableThroughTheDecoder()
    {
        QVERIFY(startSimulator({}));
        inServiceMode([this] {
            QTRY_VERIFY_WITH_TIMEOUT(ServiceModeForm->TrackAOn, 5000);
            dialogs->expectInput(QStringLiteral("Fill Step Size"),
                QStringLiteral("Enter step size for each value :"), true, "1");
            dialogs->expectInput(
                QStringLiteral("Fill Start Value"), QStringLiteral("Enter first step value :"), true, "3");
            // A step of 1 from a first value of 3 gives row n the value n + 2, so row 1 holds 3
            // and row 28 holds 30.
            QTest::mouseClick(ui().btnLinearFill, Qt::LeftButton);
            QTest::mouseClick(ui().btnWriteSpeedTable, Qt::LeftButton);
            // The table is cleared locally between the write and the read, so the compared values
            // can only come from the decoder.
            for (int row = 1; row <= 28; ++row)
                ServiceModeForm->SetSpeedTableValue(row, QString());
            QTest::mouseClick(ui().btnReadSpeedTable, Qt::LeftButton);
            for (int row = 1; row <= 28; ++row)
                QCOMPARE(ServiceModeForm->SpeedTableValue(row), QString::number(row + 2));
        });
    }

    void cvsToAFileAndBack()
    {
        QVERIFY(startSimulator({}));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString saved = dir.filePath("decoder.cvs");
        inServiceMode([&] {
            QTRY_VERIFY_WITH_TIMEOUT(ServiceModeForm->TrackAOn, 5000);
            dialogs->expectInput(
                QStringLiteral("Start CV"), QStringLiteral("Enter first CV to save :"), true, "1");
            dialogs->expectInput(
                QStringLiteral("End CV"), QStringLiteral("Enter last CV to save :"), true, "30");
            dialogs->expectSaveFile(saved);
            ServiceModeForm->moSaveCVRange->trigger();
            QByteArray expected;
            // These are the simulator's non-zero CVs; every other CV from 1 to 30 is saved as 0,
            // one "CVn=value" line each. CV17 and CV18 are the pair for address 1000, and 29 has
            // bits 1 and 2, as in programTheDecoder.
            const std::map<int, int> set {
                {1, 3}, {3, 5}, {4, 5}, {7, 42}, {8, 13}, {17, 195}, {18, 232}, {29, 6}};
            for (int cv = 1; cv <= 30; ++cv) {
                const auto found = set.find(cv);
                expected += "CV" + QByteArray::number(cv) + '='
                    + QByteArray::number(found == set.end() ? 0 : found->second) + '\n';
            }
            QCOMPARE(readFile(saved), expected);

            // Change two CVs, then load the file back: they return to what was saved.
            writeCV(3, QStringLiteral("77"));
            writeCV(29, QStringLiteral("38"));
            {
                QFile file(saved);
                QVERIFY(file.open(QIODevice::Append));
                // Adds a comment, a controller command and a CV line with a leading zero; the
                // comment and PA0 are not of the CV form and account for the two skipped lines in
                // the message below.
                file.write("# comment\nPA0\nCV08=8\n");
            }
            dialogs->expectOpenFile(saved);
            // The simulator refuses CV 7 (read-only) with an error line instead of "OK".
            dialogs->expectMessage(MsgKind::Warning,
                QStringLiteral(
                    "1 of 29 writes was not confirmed by the controller.\n"
                    "2 lines of the CV file were skipped: they are not of the form CV number = value."),
                MsgButtons::Ok);
            ServiceModeForm->moLoadCVs->trigger();
            // Both changed CVs read back as they were saved, 5 and 6.
            readCV(3, QStringLiteral("5"));
            readCV(29, QStringLiteral("6"));
            // Output A stayed on: "PA0" in the file was not sent.
            QVERIFY(ServiceModeForm->TrackAOn);
        });
    }

    void stopEndsASaveOfAllCvs()
    {
        QVERIFY(startSimulator({}));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString saved = dir.filePath("all.cvs");
        inServiceMode([&] {
            QTRY_VERIFY_WITH_TIMEOUT(ServiceModeForm->TrackAOn, 5000);
            dialogs->expectSaveFile(saved);
            // Stop is clicked 600 ms into the save from a timer, because triggering the save does
            // not return until the save ends.
            QTimer::singleShot(600, [] { QTest::mouseClick(MultiCVForm->form()->btnStop, Qt::LeftButton); });
            QElapsedTimer took;
            took.start();
            ServiceModeForm->moSaveCVs->trigger();
            // Finishing in under five seconds shows that Stop ended the save early.
            QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
            const QByteArrayList lines = readFile(saved).split('\n');
            QVERIFY2(lines.size() > 2 && lines.size() < 1024, qPrintable(QString::number(lines.size())));
            // Splitting leaves an empty last element after the final newline, which the loop
            // skips; each line before it is CV i + 1, so the save ran from CV1 in order with no
            // gaps.
            for (int i = 0; i + 1 < lines.size(); ++i)
                QVERIFY(lines.at(i).startsWith("CV" + QByteArray::number(i + 1) + '='));
            QVERIFY(!MultiCVForm->isVisible());
        });
    }
};

} // namespace

// A full application is created, as the widgets and mouse clicks need one.
QTEST_MAIN(TestSmWithSim)
#include "test_sm_with_sim.moc"
