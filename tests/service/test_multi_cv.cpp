// The speed table, the CV files and the multi-CV window, driven from the
// service-mode window against a scripted controller on the fake clock.
#include "cv_test_files.h"
#include "multi_cv.h"
#include "protocol.h"
#include "service_window_harness.h"
#include "ui_multi_cv.h"
#include "ui_sm_unit.h"
#include "unusual_files.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <utility>

using Common::MsgKind;
using Common::MsgButtons;
using Common::FileDialogRequest;

namespace {

// Stands in a file that a save gathering no answer must leave byte for byte as it was.
const QByteArray OldCvFile = "CV1=3\nCV2=0\nCV3=5\n";

// Each slot opens the service-mode window through the harness and scripts the fake decoder and the
// expected dialogs. It then clicks a button or triggers a menu item, and checks what reached the
// controller, the files on disk and the grid. Each slot ends by checking the scripted dialogs.
class TestMultiCv : public QObject, private ServiceWindowHarness
{
    Q_OBJECT

private:
    // A fresh temporary directory for each test, so files never carry over from one test to the
    // next. It is reset in cleanup after the harness has stopped.
    std::unique_ptr<QTemporaryDir> dir;

    static Ui::TServiceModeForm &ui() { return *ServiceModeForm->form(); }
    static Ui::TMultiCVForm &multi() { return *MultiCVForm->form(); }

    // Every file a test reads or writes lies in this test's own directory.
    QString path(const QString &name) const { return dir->filePath(name); }

    static QByteArray readFile(const QString &name) { return CvTestFiles::readFile(name); }
    static void writeFile(const QString &name, const QByteArray &bytes) { CvTestFiles::writeFile(name, bytes); }

    // Reads the 28 steps by their row numbers, 1 to 28, so that whole tables can be compared as
    // one list.
    static QStringList grid()
    {
        QStringList values;
        for (int row = 1; row <= 28; ++row)
            values << ServiceModeForm->SpeedTableValue(row);
        return values;
    }

    // Sets each step through the form's own setter. The function receives the step number, 1 to
    // 28.
    void fillGrid(const std::function<QString(int)> &value)
    {
        for (int row = 1; row <= 28; ++row)
            ServiceModeForm->SetSpeedTableValue(row, value(row));
    }

    // Everything the controller received, status queries included.
    QList<QByteArray> rawWire()
    {
        // Lets the controller take in what the link wrote before its commands are read. Clearing
        // them afterwards means the next call sees only newer traffic.
        controller->serve(link());
        const QList<QByteArray> commands = controller->commands();
        controller->clearReceived();
        return commands;
    }

    // Scripts the two inputs of a range save in the order they are asked: first CV, then last.
    // Passing true marks each input as accepted, while the cancel test passes false.
    void expectRangeInputs(const QString &first, const QString &last)
    {
        dialogs->expectInput(
            QStringLiteral("Start CV"), QStringLiteral("Enter first CV to save :"), true, first);
        dialogs->expectInput(QStringLiteral("End CV"), QStringLiteral("Enter last CV to save :"), true, last);
    }

private slots:
    void init()
    {
        startHarness();
        // A directory that cannot be made would leave path() pointing nowhere, so the test stops
        // at once.
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void cleanup()
    {
        stopHarness();
        dir.reset();
    }

    // --- the hand-over to the multi-CV window -------------------------------------------

    void aSpeedTableWriteRunsAloneWhileTheServiceTimerIsStopped()
    {
        open();
        fillGrid([](int row) { return QString::number(row * 9); });
        ServiceModeForm->SetSpeedTableValue(5, QString());
        // The flags are sampled on each fake pause while the multi-CV window is visible, that is,
        // while the run goes on.
        bool sawRun = false;
        bool timerStopped = true;
        bool modalToService = false;
        bool closeBox = true;
        // The fake clock calls this for every pause of the code under test. Serving here lets the
        // controller answer while the run blocks.
        clock->onSleep = [&](int) {
            fixture->serve();
            if (!MultiCVForm || !MultiCVForm->isVisible())
                return;
            sawRun = true;
            timerStopped = timerStopped && !ServiceModeForm->Timer->isActive();
            modalToService
                = MultiCVForm->parentWidget() == ServiceModeForm.existing() && MultiCVForm->isModal();
            // A window shows a close box if it has the flag, or if it does not customise its flags
            // at all. The run window must have neither.
            closeBox = MultiCVForm->windowFlags().testFlag(Qt::WindowCloseButtonHint)
                || !MultiCVForm->windowFlags().testFlag(Qt::CustomizeWindowHint);
        };
        const qsizetype sleepsBefore = clock->sleeps.size();
        QTest::mouseClick(ui().btnWriteSpeedTable, Qt::LeftButton);

        QVERIFY(sawRun);
        QVERIFY(timerStopped);
        QVERIFY(modalToService);
        QVERIFY(!closeBox);
        // The timer stops between two pauses, before the run's 1 ms tries.
        const QList<int> sleeps = clock->sleeps.mid(sleepsBefore);
        QCOMPARE(sleeps.mid(0, 3), (QList<int> {150, 75, 1}));

        // Row r is CV 66 + r, so step 1 is WV67=9 and step 28 is WV94=252. Step 5, which was left
        // empty, goes out as WV71=0.
        QList<QByteArray> expected;
        for (int cv = 67; cv <= 94; ++cv)
            expected << "WV" + QByteArray::number(cv) + '='
                    + QByteArray::number(cv == 71 ? 0 : (cv - 66) * 9);
        // The raw list keeps status queries, so a query slipped in among the writes would break
        // the 28 in a row compared below.
        const QList<QByteArray> sent = rawWire();
        const qsizetype first = sent.indexOf("WV67=9");
        QVERIFY(first >= 0);
        QCOMPARE(sent.mid(first, 28), expected); // no status query among them

        // The window closed itself and the service timer runs again.
        QVERIFY(!MultiCVForm->isVisible());
        QVERIFY(ServiceModeForm->Timer->isActive());
        QCOMPARE(MultiCVForm->windowTitle(), QStringLiteral("Writing Speed Table"));
        QCOMPARE(multi().ProgressBar->value(), 0);
        QVERIFY(!multi().btnStop->isVisible());
        QVERIFY(ui().btnWriteSpeedTable->isEnabled());
        // After 100 ms the restarted timer has sent its status query again.
        pump(100);
        QVERIFY(rawWire().contains("?TS"));
        checkDialogs();
    }

    void readingTheSpeedTable()
    {
        open();
        // Step r answers CV - 60, so step 1 gives 7. CV 70, which is step 4, stays silent.
        for (int cv = 67; cv <= 94; ++cv)
            decoder.cvs[cv] = "CV" + QByteArray::number(cv) + '=' + QByteArray::number(cv - 60);
        decoder.silent.insert(70);
        fillGrid([](int) { return QStringLiteral("old"); });
        // The warning names the step, 70 - 66 = 4, not the CV.
        dialogs->expectMessage(
            MsgKind::Warning, QStringLiteral("Steps without a valid value: 4."), MsgButtons::Ok);
        QTest::mouseClick(ui().btnReadSpeedTable, Qt::LeftButton);
        // One read goes out per step, the unanswered one included.
        QCOMPARE(wire().size(), 28);
        QStringList expected;
        for (int cv = 67; cv <= 94; ++cv)
            expected << (cv == 70 ? QString() : QString::number(cv - 60));
        // The unanswered step is left empty rather than keeping its old value.
        QCOMPARE(grid(), expected);
        QCOMPARE(MultiCVForm->windowTitle(), QStringLiteral("Reading Speed Table"));
        checkDialogs();
    }

    void aSpeedTableReadTakesOnlyByteValuesOfTheCvAsked()
    {
        open();
        for (int cv = 67; cv <= 94; ++cv)
            decoder.cvs[cv] = "CV" + QByteArray::number(cv) + '=' + QByteArray::number(cv - 60);
        // 4294967296 is past any 32-bit value, and the next answer holds bytes that are not
        // digits.
        decoder.cvs[67] = "CV67=4294967296";
        decoder.cvs[68] = "CV68=\xc3\xa9";
        decoder.cvs[70] = "CV71=250"; // CV 70 itself never answers
        decoder.cvs[94] = "CV94=-3";
        // Steps 1, 2, 4 and 28 are CVs 67, 68, 70 and 94. They answered a number too big, no
        // number, a reply for the wrong CV and a negative value.
        dialogs->expectMessage(
            MsgKind::Warning, QStringLiteral("Steps without a valid value: 1, 2, 4, 28."), MsgButtons::Ok);
        QTest::mouseClick(ui().btnReadSpeedTable, Qt::LeftButton);
        QStringList expected;
        for (int cv = 67; cv <= 94; ++cv)
            expected << (cv == 67 || cv == 68 || cv == 70 || cv == 94 ? QString() : QString::number(cv - 60));
        QCOMPARE(grid(), expected);
        checkDialogs();
    }

    void writesNobodyConfirmsAreReported_data()
    {
        // Ten writes in a row without an OK stop a run. The speed table stops at its tenth write,
        // CV 67 + 9 = 76. The file of CVs 1 to 20 stops after CV 11, because CV 8 is not written,
        // so CVs 1-7 and 9-11 make the ten.
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<bool>("cvFile");
        QTest::addColumn<QString>("report");
        const QString notTaken = QStringLiteral("No \"OK\" for 10 writes in a row: the controller does not take "
                                                "the writes, and the run was stopped after CV %1.\n"
                                                "10 of 10 writes were not confirmed by the controller.");
        QTest::newRow("speed table over tcp") << Transport::Tcp << false << notTaken.arg(76);
        QTest::newRow("CV file over serial") << Transport::Serial << true << notTaken.arg(11);
    }

    void writesNobodyConfirmsAreReported()
    {
        QFETCH(Transport, transport);
        QFETCH(bool, cvFile);
        QFETCH(QString, report);
        open(transport);
        // No write gets its OK.
        decoder.answersWrites = false;
        fillGrid([](int row) { return QString::number(row); });
        QByteArray file;
        // Both rows write the same file, but only the CV-file row loads it.
        for (int cv = 1; cv <= 20; ++cv)
            file += "CV" + QByteArray::number(cv) + "=1\n";
        writeFile(path("load.cvs"), file);
        if (cvFile) {
            dialogs->expectOpenFile(path("load.cvs"));
            dialogs->expectMessage(MsgKind::Warning, report, MsgButtons::Ok);
            ServiceModeForm->moLoadCVs->trigger();
        } else {
            dialogs->expectMessage(MsgKind::Warning, report, MsgButtons::Ok);
            QTest::mouseClick(ui().btnWriteSpeedTable, Qt::LeftButton);
        }
        // Exactly the ten unconfirmed writes reached the controller, and none came after the stop.
        QCOMPARE(wire().size(), 10);
        QVERIFY(!MultiCVForm->isVisible());
        checkDialogs();
    }

    // The controller stops sending during a write run but still reads: the
    // run owes it nothing more, and sends nothing after the box about the
    // loss has opened, however long that box stands.
    void aWriteRunSendsNothingOnceTheBoxAboutALossStands()
    {
        open();
        fillGrid([](int row) { return QString::number(row); });
        // The controller goes quiet once, at the first pause after WV70=4 (step 4, value 4) has
        // reached it.
        bool gone = false;
        clock->onSleep = [&](int) {
            fixture->serve();
            if (!gone && controller->commands().contains("WV70=4")) {
                gone = true;
                controller->stopSending();
            }
        };
        QList<QByteArray> wireDuringBox;
        // The callback runs while the box about the lost link stands, and keeps what had been sent
        // up to then.
        dialogs->expectMessage(MsgKind::Warning,
            QStringLiteral("Vorlok Wifi connection error: the controller no longer answers"), MsgButtons::Ok,
            Common::MsgResult::Ok, [&] { wireDuringBox = wire(); });
        // A pattern is used because the run may end after CV 70 or 71, depending on when the loss
        // is noticed. Further lines after the first are allowed.
        dialogs->expectMessageLike(MsgKind::Warning,
            QStringLiteral("The controller no longer answers: the run was stopped after CV 7[01]\\.(\\n.*)?"),
            MsgButtons::Ok);
        QTest::mouseClick(ui().btnWriteSpeedTable, Qt::LeftButton);
        QVERIFY(!MultiCVForm->isVisible());
        // The box came in the middle of the run, after writes had gone out; the check after it
        // shows that nothing followed.
        QVERIFY2(!wireDuringBox.isEmpty() && wireDuringBox.constLast().startsWith("WV7"),
            wireDuringBox.join(' ').constData());
        QCOMPARE(wire(), QList<QByteArray> {});
        checkDialogs();
    }

    void aCvFileWithMoreCvLinesThanThereAreCvsSendsNothing()
    {
        open();
        QByteArray file;
        // Line n writes CV n % 1000 + 1, so the 20000 lines repeat CVs 1 to 1000. The refusal
        // counts lines, not distinct CVs.
        for (int line = 0; line < 20000; ++line)
            file += "CV" + QByteArray::number(line % 1000 + 1) + "=1\n";
        writeFile(path("huge.cvs"), file);
        dialogs->expectOpenFile(path("huge.cvs"));
        dialogs->expectMessage(MsgKind::Error,
            QStringLiteral(
                "The CV file holds 20000 CV lines, more than there are CVs (1024): nothing was sent."),
            MsgButtons::Ok);
        ServiceModeForm->moLoadCVs->trigger();
        QCOMPARE(wire(), QList<QByteArray> {});
        QVERIFY(!MultiCVForm->isVisible());
        // Nothing started, so the service timer is still running.
        QVERIFY(ServiceModeForm->Timer->isActive());
        checkDialogs();
    }

    void aBadCellStopsTheWriteBeforeAnythingGoesOut_data()
    {
        QTest::addColumn<QString>("cell");
        // Each cell is refused before the run window opens: not a number, above 255, below 0, or a
        // number followed by a second line carrying a command.
        QTest::newRow("word") << "fast";
        QTest::newRow("above a byte") << "256";
        QTest::newRow("negative") << "-35";
        QTest::newRow("a command behind") << "5\nWV8=8";
    }

    void aBadCellStopsTheWriteBeforeAnythingGoesOut()
    {
        QFETCH(QString, cell);
        open();
        fillGrid([](int row) { return QString::number(row); });
        ServiceModeForm->SetSpeedTableValue(3, cell);
        // The message names the step and quotes the cell exactly as typed.
        dialogs->expectMessage(
            MsgKind::Warning, QStringLiteral("Speed table value invalid in step 3: ") + cell, MsgButtons::Ok);
        // Set if the run window shows at any pause; it must stay false.
        bool shown = false;
        clock->onSleep = [&](int) {
            fixture->serve();
            shown = shown || MultiCVForm->isVisible();
        };
        QTest::mouseClick(ui().btnWriteSpeedTable, Qt::LeftButton);
        QVERIFY(!shown);
        QCOMPARE(wire(), QList<QByteArray> {});
        checkDialogs();
    }

    // --- CV files ---------------------------------------------------------------------------------

    void savingACvRange()
    {
        open();
        // CV n answers n + 100, and CV 12 is silent.
        for (int cv = 1; cv <= 30; ++cv)
            decoder.cvs[cv] = "CV" + QByteArray::number(cv) + '=' + QByteArray::number(cv + 100);
        decoder.silent.insert(12);
        expectRangeInputs(QStringLiteral("1"), QStringLiteral("30"));
        dialogs->expectSaveFile(path("range.cvs"));
        dialogs->expectMessage(MsgKind::Warning,
            QStringLiteral("1 of 30 CVs did not answer and is not in the file: 12."), MsgButtons::Ok);
        ServiceModeForm->moSaveCVRange->trigger();

        QByteArray expected;
        QList<QByteArray> asked;
        // Every CV of the range is read once and in order, the silent one included; only the file
        // leaves it out.
        for (int cv = 1; cv <= 30; ++cv) {
            asked << "RV" + QByteArray::number(cv);
            if (cv != 12)
                expected += "CV" + QByteArray::number(cv) + '=' + QByteArray::number(cv + 100) + '\n';
        }
        QCOMPARE(wire(), asked);
        QCOMPARE(readFile(path("range.cvs")), expected);
        QCOMPARE(MultiCVForm->windowTitle(), QStringLiteral("Reading CVs"));
        // The counter includes the silent CV: 30 of 30 were handled.
        QCOMPARE(multi().lbInfo->text(), QStringLiteral("30/30"));

        // The last file request is this save's dialog, with a fixed title, filter and extension.
        const FileDialogRequest request = dialogs->fileRequests().constLast();
        QCOMPARE(request.title, QStringLiteral("Save Decoder CVs To File"));
        QCOMPARE(request.filter, QStringLiteral("CV Files (*.cvs);;All Files (*)"));
        QCOMPARE(request.defaultExt, QStringLiteral("cvs"));
        checkDialogs();
    }

    void anEmptyRangeLeavesTheFileAlone()
    {
        open();
        writeFile(path("old.cvs"), "CV1=1\n");
        // A first CV of 40 above a last of 30 is an empty range. Nothing is read, and the
        // no-answer rule keeps the old file.
        expectRangeInputs(QStringLiteral("40"), QStringLiteral("30"));
        dialogs->expectSaveFile(path("old.cvs"));
        dialogs->expectMessage(MsgKind::Warning,
            QStringLiteral("No CV answered: %1 was not written.").arg(path("old.cvs")), MsgButtons::Ok);
        ServiceModeForm->moSaveCVRange->trigger();
        QCOMPARE(wire(), QList<QByteArray> {});
        QCOMPARE(readFile(path("old.cvs")), QByteArray("CV1=1\n"));
        checkDialogs();
    }

    void aSaveThatNobodyAnswersKeepsTheOldFile_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::newRow("tcp") << Transport::Tcp;
        QTest::newRow("serial") << Transport::Serial;
    }

    // Asked to the last CV of the range, each in vain; the old file stays.
    void aSaveThatNobodyAnswersKeepsTheOldFile()
    {
        QFETCH(Transport, transport);
        open(transport);
        // Every CV is silent. Unlike writes, reads carry on past ten silent CVs in a row, so all
        // 30 of the range are asked.
        for (int cv = 1; cv <= 1024; ++cv)
            decoder.silent.insert(cv);
        const QByteArray old = "CV1=3\nCV2=0\nCV3=5\nCV4=5\nCV7=42\n";
        writeFile(path("decoder.cvs"), old);
        expectRangeInputs(QStringLiteral("1"), QStringLiteral("30"));
        dialogs->expectSaveFile(path("decoder.cvs"));
        dialogs->expectMessage(MsgKind::Warning,
            QStringLiteral("No CV answered: %1 was not written.").arg(path("decoder.cvs")), MsgButtons::Ok);
        ServiceModeForm->moSaveCVRange->trigger();
        QList<QByteArray> asked;
        for (int cv = 1; cv <= 30; ++cv)
            asked << "RV" + QByteArray::number(cv);
        QCOMPARE(wire(), asked);
        QCOMPARE(readFile(path("decoder.cvs")), old);
        QVERIFY(!MultiCVForm->isVisible());
        QVERIFY(ServiceModeForm->Timer->isActive());
        checkDialogs();
    }

    // A decoder stays silent for every CV it does not have: a sound decoder
    // with CVs 1-29, 33-46, 49-64, 67-94, 105 and 106 gives all 89 of them
    // to "Save All CVs", and its file loads back whole; a speed table ten
    // steps short reads every step it has.
    void aDecoderWithGapsGivesAllItHas()
    {
        open();
        // Runs of present CVs, both ends included: 29 + 14 + 16 + 28 + 2 = 89 present, and 1024 -
        // 89 = 935 silent.
        const QList<std::pair<int, int>> has {{1, 29}, {33, 46}, {49, 64}, {67, 94}, {105, 106}};
        QByteArray expected;
        for (int cv = 1; cv <= 1024; ++cv) {
            const bool present
                = std::any_of(has.begin(), has.end(), [cv](const auto &run) { return cv >= run.first && cv <= run.second; });
            if (!present) {
                decoder.silent.insert(cv);
                continue;
            }
            // CV n answers n % 200, which keeps every value within a byte.
            decoder.cvs[cv] = "CV" + QByteArray::number(cv) + '=' + QByteArray::number(cv % 200);
            expected += decoder.cvs[cv] + '\n';
        }
        dialogs->expectSaveFile(path("sound.cvs"));
        dialogs->expectMessage(MsgKind::Warning,
            QStringLiteral("935 of 1024 CVs did not answer and are not in the file: 30-32, 47, 48, 65, 66, "
                           "95-104, 107-1024."),
            MsgButtons::Ok);
        ServiceModeForm->moSaveCVs->trigger();
        // Saving all CVs asks each of the 1024 CVs once.
        QCOMPARE(wire().size(), 1024);
        QCOMPARE(readFile(path("sound.cvs")), expected);
        QCOMPARE(multi().lbInfo->text(), QStringLiteral("1024/1024"));

        // Loaded back: every CV but the maker's, each confirmed.
        dialogs->expectOpenFile(path("sound.cvs"));
        ServiceModeForm->moLoadCVs->trigger();
        const QList<QByteArray> written = wire();
        // The 89 CVs in the file, less CV 8, which is not written, give 88 writes.
        QCOMPARE(written.size(), 88);
        QCOMPARE(written.constFirst(), QByteArray("WV1=1"));
        QCOMPARE(written.constLast(), QByteArray("WV106=106"));

        // A speed table without steps 5 to 14.
        for (int cv = 71; cv <= 80; ++cv)
            decoder.silent.insert(cv);
        // CVs 71 to 80 are steps 5 to 14, named as one span.
        dialogs->expectMessage(
            MsgKind::Warning, QStringLiteral("Steps without a valid value: 5-14."), MsgButtons::Ok);
        QTest::mouseClick(ui().btnReadSpeedTable, Qt::LeftButton);
        QCOMPARE(wire().size(), 28);
        // Step r holds the answer of CV 66 + r, which is (66 + r) % 200.
        for (int row = 1; row <= 28; ++row)
            QCOMPARE(ServiceModeForm->SpeedTableValue(row),
                row >= 5 && row <= 14 ? QString() : QString::number((66 + row) % 200));
        checkDialogs();
    }

    void aSaveHoldsOnlyAnswersForTheCvAsked()
    {
        open();
        // A confused controller: every read answered for CV 2, and a burst
        // of other lines before each answer.
        for (int cv = 1; cv <= 6; ++cv)
            decoder.cvs[cv] = "TS:AB 0250\nOK\n!Busy\nCV5=999\nCV2=77";
        // CVs 1 to 6 each get one reply: a status line, an OK, a busy line and a CV 5 line ahead
        // of CV 2's value. Only the read of CV 2 takes that value, and CV 5's own read sees 999,
        // above a byte. CV 7 is silent and CV 8 answers plainly.
        decoder.silent.insert(7);
        decoder.cvs[8] = "CV8=13";
        expectRangeInputs(QStringLiteral("1"), QStringLiteral("8"));
        dialogs->expectSaveFile(path("range.cvs"));
        // CVs 1 and 3 to 6 got no answer of their own and CV 7 got none at all, hence 1 and the
        // span 3-7.
        dialogs->expectMessage(MsgKind::Warning,
            QStringLiteral("6 of 8 CVs did not answer and are not in the file: 1, 3-7."), MsgButtons::Ok);
        ServiceModeForm->moSaveCVRange->trigger();
        QCOMPARE(readFile(path("range.cvs")), QByteArray("CV2=77\nCV8=13\n"));
        checkDialogs();
    }

    void aRangeThatIsNoNumberStartsNothing_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // A first CV that is no number and an empty last CV both end in the same error.
        QTest::newRow("first") << "x"
                               << "30";
        QTest::newRow("last") << "1"
                              << "";
    }

    void aRangeThatIsNoNumberStartsNothing()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        open();
        expectRangeInputs(first, last);
        dialogs->expectMessage(MsgKind::Error, QStringLiteral("Bad CV number entered."), MsgButtons::Ok);
        ServiceModeForm->moSaveCVRange->trigger();
        QCOMPARE(wire(), QList<QByteArray> {});
        checkDialogs();
    }

    void stopEndsASaveOfAllCvsMidway()
    {
        open();
        dialogs->expectSaveFile(path("all.cvs"));
        // Stop is clicked at the first pause at which the button shows and RV300 has reached the
        // controller.
        clock->onSleep = [this](int) {
            fixture->serve();
            if (multi().btnStop->isVisible() && controller->commands().contains("RV300"))
                QTest::mouseClick(multi().btnStop, Qt::LeftButton);
        };
        ServiceModeForm->moSaveCVs->trigger();
        const QList<QByteArray> asked = wire();
        // No read follows the stop: RV300 is the last of exactly 300.
        QCOMPARE(asked.size(), 300);
        QCOMPARE(asked.constLast(), QByteArray("RV300"));
        const QByteArray text = readFile(path("all.cvs"));
        QCOMPARE(text.count('\n'), 300);
        // Unset CVs answer 0, so the file runs from CV1=0 to CV300=0.
        QVERIFY(text.startsWith("CV1=0\nCV2=0\n"));
        QVERIFY(text.endsWith("CV300=0\n"));
        // The counter stays where the stop came, out of the 1024 of a full save.
        QCOMPARE(multi().lbInfo->text(), QStringLiteral("300/1024"));
        QVERIFY(!MultiCVForm->isVisible());
        QVERIFY(ServiceModeForm->Timer->isActive());
        checkDialogs();
    }

    void repliesBehindTwoThousandOtherLinesASecondAreFound()
    {
        open();
        for (int cv = 1; cv <= 30; ++cv)
            decoder.cvs[cv] = "CV" + QByteArray::number(cv) + '=' + QByteArray::number(cv + 100);
        // Two lines of other traffic every millisecond, in front of every
        // reply; held back while the program has a large backlog (a reader
        // that falls behind then finds its replies behind a thousand lines
        // and more, rather than behind a full socket).
        qint64 noiseSent = link().BytesRead;
        clock->onSleep = [this, &noiseSent](int ms) {
            QByteArray noise;
            // Two lines of other traffic go out per millisecond slept, each carrying a number that
            // varies with the clock.
            for (int n = 0; n < 2 * ms; ++n)
                noise += "AY:3:" + QByteArray::number(clock->elapsed % 28 + 10) + '\n';
            // Noise is held back while the receive buffer holds 16 KiB or more, or while the noise
            // counted since the start is more than 2048 bytes ahead of what the link has read.
            if (link().RxBuffer.size() < 16 * 1024 && noiseSent - link().BytesRead < 2048) {
                controller->send(noise);
                noiseSent += noise.size();
            }
            // The controller's answers are served after the noise sent in the same pause.
            fixture->serve();
        };
        expectRangeInputs(QStringLiteral("1"), QStringLiteral("30"));
        dialogs->expectSaveFile(path("range.cvs"));
        ServiceModeForm->moSaveCVRange->trigger();
        QByteArray expected;
        for (int cv = 1; cv <= 30; ++cv)
            expected += "CV" + QByteArray::number(cv) + '=' + QByteArray::number(cv + 100) + '\n';
        // Every answer is found, with none lost behind the noise.
        QCOMPARE(readFile(path("range.cvs")), expected);
        checkDialogs();
    }

    void aLostLinkEndsARunAtOnce_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<int>("lostAt"); // the CV whose read finds the link gone
        QTest::addColumn<FarEndGoes>("goes");
        // The rows vary how the far end goes: a reset, a close, an ending process, or no more
        // sending, with or without a later close. A lostAt of 6 leaves five answers before the
        // loss, while 1 leaves none.
        QTest::newRow("tcp reset after five answers") << Transport::Tcp << 6 << FarEndGoes::Resets;
        QTest::newRow("serial hang-up after five answers") << Transport::Serial << 6 << FarEndGoes::Closes;
        QTest::newRow("tcp reset before any answer") << Transport::Tcp << 1 << FarEndGoes::Resets;
        QTest::newRow("tcp closed after five answers") << Transport::Tcp << 6 << FarEndGoes::Closes;
        QTest::newRow("tcp: its process ends after five answers") << Transport::Tcp << 6 << FarEndGoes::ProcessEnds;
        QTest::newRow("tcp: it stops sending after five answers") << Transport::Tcp << 6 << FarEndGoes::StopsSending;
        QTest::newRow("tcp: it stops sending after five answers, then closes")
            << Transport::Tcp << 6 << FarEndGoes::StopsSendingThenCloses;
        QTest::newRow("serial: its process ends before any answer") << Transport::Serial << 1 << FarEndGoes::ProcessEnds;
    }

    void aLostLinkEndsARunAtOnce()
    {
        QFETCH(Transport, transport);
        QFETCH(int, lostAt);
        QFETCH(FarEndGoes, goes);
        open(transport);
        writeFile(path("decoder.cvs"), OldCvFile);
        // The CV at which the link goes is silent, so its read is still waiting when the loss
        // comes.
        decoder.silent.insert(lostAt);
        const QByteArray asked = "RV" + QByteArray::number(lostAt);
        // Kept aside because fixture->controller is cleared when the far end stops reading. The
        // late hang-up below still needs it.
        ScriptedController *far = controller;
        bool gone = false;
        clock->onSleep = [this, goes, asked, &gone](int) {
            // Once the far end no longer reads, it is no longer served.
            if (!fixture->controller)
                return;
            fixture->serve();
            if (!gone && controller->commands().contains(asked)) {
                gone = true;
                controller->goes(goes);
                // One that still reads goes on taking in what is written.
                if (goes != FarEndGoes::StopsSending && goes != FarEndGoes::StopsSendingThenCloses)
                    fixture->controller = nullptr;
            }
        };
        dialogs->expectSaveFile(path("decoder.cvs"));
        // The first box is about the link, and its wording depends on the transport and the way of
        // loss; the second box is the run's report.
        dialogs->expectMessageLike(MsgKind::Warning, lossWarning(transport, goes), MsgButtons::Ok);
        const QString stopped
            = QStringLiteral("The controller no longer answers: the run was stopped after CV %1.\n").arg(lostAt);
        // As for a run nobody answers: the answers so far, or the old file kept.
        dialogs->expectMessage(MsgKind::Warning,
            stopped
                + (lostAt > 1 ? QStringLiteral("1 of %1 CVs did not answer and is not in the file: %1.").arg(lostAt)
                              : QStringLiteral("No CV answered: %1 was not written.").arg(path("decoder.cvs"))),
            MsgButtons::Ok);
        const qint64 start = clock->elapsed;
        ServiceModeForm->moSaveCVs->trigger();
        // Ended at once, not after the wait of the CV nor ten silent CVs.
        QVERIFY(clock->elapsed - start < 1000);
        QByteArray expected;
        // Each CV below lostAt answered 0 and is in the file, in order.
        for (int cv = 1; cv < lostAt; ++cv)
            expected += "CV" + QByteArray::number(cv) + "=0\n";
        QCOMPARE(readFile(path("decoder.cvs")), lostAt > 1 ? expected : OldCvFile);
        QVERIFY(!MultiCVForm->isVisible());
        // The operator goes on in the window, and one that stopped sending
        // now closes: the link's box and the run's report were all.
        if (goes == FarEndGoes::StopsSendingThenCloses) {
            far->hangUp();
            fixture->controller = nullptr;
        }
        // Each command gets a millisecond, so that any late reaction to the lost link would have
        // time to show.
        for (int n = 0; n < 3; ++n) {
            ComPortForm->SendCommand(CmdModeService);
            QTest::qWait(1);
        }
        QCOMPARE(dialogs->boxes().size(), 2);
        checkDialogs();
    }

    void aFailedSaveIsReportedAndTheWindowStillCloses()
    {
        open();
        // The folder does not exist, so the file cannot be opened for writing.
        const QString name = path("no such folder/all.cvs");
        expectRangeInputs(QStringLiteral("1"), QStringLiteral("2"));
        dialogs->expectSaveFile(name);
        dialogs->expectMessage(
            MsgKind::Error, QStringLiteral("Failed to save CV file: ") + name, MsgButtons::Ok);
        ServiceModeForm->moSaveCVRange->trigger();
        QVERIFY(!MultiCVForm->isVisible());
        QVERIFY(ServiceModeForm->Timer->isActive());
        // The failed save leaves nothing that would keep the form from closing.
        QVERIFY(ServiceModeForm->FormCloseQuery());
        checkDialogs();
    }

    void loadingACvFile()
    {
        open();
        // Of these eleven lines, CVs 1, 29 and 17 are written. The comment, PA0, WV8=8 and
        // CV1025=1 are the four skipped. The three CV 8 lines, whatever their value, are neither
        // written nor counted as skipped, and the empty line passes quietly.
        writeFile(path("load.cvs"),
            "CV1=3\r\n# my shunter\nCV08=8\nCV8 = 8\nCV8=145\n  CV 29 = 34 "
            "\nPA0\nWV8=8\n\nCV1025=1\nCV17=195\n");
        dialogs->expectOpenFile(path("load.cvs"));
        dialogs->expectMessage(MsgKind::Information,
            QStringLiteral(
                "4 lines of the CV file were skipped: they are not of the form CV number = value."),
            MsgButtons::Ok);
        ServiceModeForm->moLoadCVs->trigger();
        QCOMPARE(wire(), (QList<QByteArray> {"WV1=3", "WV29=34", "WV17=195"}));
        // The counter counts every line of the file, skipped and empty ones included.
        QCOMPARE(multi().lbInfo->text(), QStringLiteral("11/11"));
        const FileDialogRequest request = dialogs->fileRequests().constLast();
        QCOMPARE(request.title, QStringLiteral("Load Decoder CVs From File"));
        QCOMPARE(request.filter, QStringLiteral("CVs File (*.cvs);;All Files (*)"));
        QCOMPARE(request.defaultExt, QStringLiteral("cvs"));
        checkDialogs();
    }

    void aSavedFileLoadsBackUnchanged()
    {
        open();
        decoder.cvs[1] = "CV1=3";
        // CV 2's answer ends in a carriage return, which the file does not keep. CV 3 answers the
        // default 0.
        decoder.cvs[2] = "CV2=250\r";
        expectRangeInputs(QStringLiteral("1"), QStringLiteral("3"));
        dialogs->expectSaveFile(path("copy.cvs"));
        ServiceModeForm->moSaveCVRange->trigger();
        // The file holds the decoder's answers in one form, whatever the controller's line ends.
        QCOMPARE(readFile(path("copy.cvs")), QByteArray("CV1=3\nCV2=250\nCV3=0\n"));
        // Drops the save's reads, so the next comparison sees only the load's writes.
        wire();
        dialogs->expectOpenFile(path("copy.cvs"));
        ServiceModeForm->moLoadCVs->trigger();
        QCOMPARE(wire(), (QList<QByteArray> {"WV1=3", "WV2=250", "WV3=0"}));
        checkDialogs();
    }

    void cancellingAFileDialogStartsNothing()
    {
        open();
        // An empty name from a file dialog means cancel, as does an input closed with false; for
        // the range save only the first input is scripted.
        dialogs->expectSaveFile(QString());
        ServiceModeForm->moSaveCVs->trigger();
        dialogs->expectOpenFile(QString());
        ServiceModeForm->moLoadCVs->trigger();
        dialogs->expectInput(QStringLiteral("Start CV"), QStringLiteral("Enter first CV to save :"), false);
        ServiceModeForm->moSaveCVRange->trigger();
        QCOMPARE(wire(), QList<QByteArray> {});
        checkDialogs();
    }

    void withThePowerOffEveryTransferWarnsOnce()
    {
        open();
        decoder.status = "TS:-- 0";
        // Waits until the window has taken in the status without power.
        pumpUntil([] { return !ServiceModeForm->TrackAOn; });
        // Each of the five transfers shows one warning, and none sends a read or a write.
        for (QAction *item :
            {ServiceModeForm->moSaveCVs, ServiceModeForm->moSaveCVRange, ServiceModeForm->moLoadCVs}) {
            dialogs->expectMessage(MsgKind::Warning, QStringLiteral("Track Power is OFF."), MsgButtons::Ok);
            item->trigger();
        }
        for (QPushButton *button : {ui().btnReadSpeedTable, ui().btnWriteSpeedTable}) {
            dialogs->expectMessage(MsgKind::Warning, QStringLiteral("Track Power is OFF."), MsgButtons::Ok);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QCOMPARE(wire(), QList<QByteArray> {});
        checkDialogs();
    }

    void whileAReadWaitsTheCvFileItemsDoNothing()
    {
        open();
        decoder.silent.insert(1);
        // Runs once events are processed, which happens while the single read waits on silent CV
        // 1. Neither item may then start a transfer.
        QTimer::singleShot(0, [] {
            ServiceModeForm->moSaveCVs->trigger();
            ServiceModeForm->moLoadCVs->trigger();
        });
        QTest::mouseClick(ui().btnCVRead, Qt::LeftButton);
        QCOMPARE(wire(), QList<QByteArray> {"RV1"});
        checkDialogs();
    }

    // --- the grid: fill and speed-table files -----------------------------------------------------

    // A fill that leaves 0 to 255 says at once which steps a CV cannot hold.
    void linearFill_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // Step n takes start + (n - 1) * step. So 3 + 27 = 30, and 12 + 27 * 9 = 255 exactly. With
        // step 10 from 3, steps 27 and 28 give 263 and 273. With -5 from 100, step 21 gives 0 and
        // steps 22 to 28 fall below it, down to -35.
        const QString outOfRange = QStringLiteral("Speed table values out of range (0 to 255) in steps %1.");
        QTest::newRow("3 to 30") << "1"
                                 << "3" << QStringList {} << "3"
                                 << "30";
        QTest::newRow("up to 255") << "9"
                                   << "12" << QStringList {} << "12"
                                   << "255";
        QTest::newRow("past 255") << "10"
                                  << "3" << QStringList {outOfRange.arg(QStringLiteral("27, 28"))} << "3"
                                  << "273";
        QTest::newRow("descending") << "-5"
                                    << "100" << QStringList {outOfRange.arg(QStringLiteral("22-28"))} << "100"
                                    << "-35";
        // A step that is no number ends the fill before the start is asked. An empty start in the
        // data means no second input is scripted.
        QTest::newRow("step no number") << "x"
                                        << "" << QStringList {QStringLiteral("Invalid value entered (not a number)")}
                                        << "old"
                                        << "old";
        QTest::newRow("start no number")
            << "1"
            << "y" << QStringList {QStringLiteral("Invalid start value entered (not a number)")} << "old"
            << "old";
        // Step 1 is 2000000000 and step 2 is 2100000000, both above 255 but within 32 bits. Step 3
        // would be 2200000000, past 2147483647. The test expects the start-value warning, only
        // steps 1 and 2 named out of range, and later rows kept as old.
        QTest::newRow("leaves 32 bits") << "100000000"
                                        << "2000000000"
                                        << QStringList {QStringLiteral("Invalid start value entered (not a number)"),
                                               outOfRange.arg(QStringLiteral("1, 2"))}
                                        << "2000000000"
                                        << "old";
    }

    void linearFill()
    {
        QFETCH(QString, step);
        QFETCH(QString, start);
        QFETCH(QStringList, warnings);
        QFETCH(QString, first);
        QFETCH(QString, last);
        open();
        fillGrid([](int) { return QStringLiteral("old"); });
        dialogs->expectInput(
            QStringLiteral("Fill Step Size"), QStringLiteral("Enter step size for each value :"), true, step);
        if (!start.isEmpty())
            dialogs->expectInput(
                QStringLiteral("Fill Start Value"), QStringLiteral("Enter first step value :"), true, start);
        for (const QString &warning : warnings)
            dialogs->expectMessage(MsgKind::Warning, warning, MsgButtons::Ok);
        QTest::mouseClick(ui().btnLinearFill, Qt::LeftButton);
        // The first and last rows are enough to tell a full fill, a stopped one and none.
        QCOMPARE(grid().constFirst(), first);
        QCOMPARE(grid().constLast(), last);
        QCOMPARE(wire(), QList<QByteArray> {});
        checkDialogs();
    }

    // An edit that leaves 0 to 255 says so as the editor closes; what the
    // load would refuse is not saved, and the old file stays.
    void aValueOutOfRangeIsNamedAtOnceAndNotSaved()
    {
        open();
        fillGrid([](int row) { return QString::number(row); });
        const QByteArray old = "7\n";
        writeFile(path("kept.spt"), old);
        QTableWidget *table = ui().sgSpeedtable;
        // Step 5 is row index 4 of the value column. 255 is accepted silently, while 300 is warned
        // about as the editor closes but stays in the cell.
        for (const QString &typed : {QStringLiteral("255"), QStringLiteral("300")}) {
            table->setCurrentCell(4, 1);
            QTest::keyClick(table, Qt::Key_F2);
            // The editor open now; the last one may wait for its deletion.
            QLineEdit *editor = nullptr;
            for (QLineEdit *each : table->findChildren<QLineEdit *>()) {
                if (each->isVisible())
                    editor = each;
            }
            QVERIFY(editor);
            editor->selectAll();
            QTest::keyClicks(editor, typed);
            if (typed == QStringLiteral("300"))
                dialogs->expectMessage(MsgKind::Warning,
                    QStringLiteral("Speed table values out of range (0 to 255) in step 5."), MsgButtons::Ok);
            QTest::keyClick(editor, Qt::Key_Return);
            // The editor commits from a posted call, the check runs on the next.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QCOMPARE(ServiceModeForm->SpeedTableValue(5), typed);
            checkDialogs();
        }
        // Step 27 is set directly, with no editor, so only the save names it, along with the 300
        // left in step 5.
        ServiceModeForm->SetSpeedTableValue(27, QStringLiteral("-1"));
        dialogs->expectMessage(MsgKind::Error,
            QStringLiteral("Speed table not saved: values out of range (0 to 255) in steps 5, 27."), MsgButtons::Ok);
        // The save is refused before any file dialog opens, since none is scripted.
        QTest::mouseClick(ui().btnSaveSpeedTable, Qt::LeftButton);
        QCOMPARE(readFile(path("kept.spt")), old);
        checkDialogs();

        // Back within 0 to 255, the table saves and loads back as it was.
        ServiceModeForm->SetSpeedTableValue(5, QStringLiteral("5"));
        ServiceModeForm->SetSpeedTableValue(27, QStringLiteral("27"));
        dialogs->expectSaveFile(path("kept.spt"));
        QTest::mouseClick(ui().btnSaveSpeedTable, Qt::LeftButton);
        // Every row is overwritten, so the load must restore all 28.
        fillGrid([](int) { return QStringLiteral("old"); });
        dialogs->expectOpenFile(path("kept.spt"));
        QTest::mouseClick(ui().btnLoadSpeedTable, Qt::LeftButton);
        QStringList expected;
        for (int row = 1; row <= 28; ++row)
            expected << QString::number(row);
        QCOMPARE(grid(), expected);
        checkDialogs();
    }

    void savingAndLoadingTheSpeedTable()
    {
        open();
        fillGrid([](int row) { return QString::number(row + 2); });
        // An empty step would be an empty line, which the load passes over:
        // every later step would come back one row up. Such a table is not
        // saved, and an old file stays.
        const QByteArray old = "7\n";
        writeFile(path("table.spt"), old);
        ServiceModeForm->SetSpeedTableValue(7, QString());
        ServiceModeForm->SetSpeedTableValue(20, QString());
        // The empty steps are named by their numbers.
        dialogs->expectMessage(
            MsgKind::Error, QStringLiteral("Speed table not saved: no value in steps 7, 20."), MsgButtons::Ok);
        QTest::mouseClick(ui().btnSaveSpeedTable, Qt::LeftButton);
        QCOMPARE(readFile(path("table.spt")), old);
        checkDialogs();

        ServiceModeForm->SetSpeedTableValue(7, QStringLiteral("9"));
        ServiceModeForm->SetSpeedTableValue(20, QStringLiteral("22"));
        dialogs->expectSaveFile(path("table.spt"));
        QTest::mouseClick(ui().btnSaveSpeedTable, Qt::LeftButton);
        const QByteArray text = readFile(path("table.spt"));
        QCOMPARE(text.count('\n'), 28);
        // The file holds one value per line, step 1 first, and row r holds r + 2.
        QVERIFY(text.startsWith("3\n4\n5\n6\n7\n8\n9\n10\n"));
        QCOMPARE(dialogs->fileRequests().constLast().title, QStringLiteral("Save Speed Table To File"));
        QCOMPARE(dialogs->fileRequests().constLast().filter,
            QStringLiteral("Speed Table Files (*.spt);;All Files (*)"));
        QCOMPARE(dialogs->fileRequests().constLast().defaultExt, QStringLiteral("spt"));

        // It loads back as it was saved, every step in its row.
        fillGrid([](int) { return QStringLiteral("old"); });
        dialogs->expectOpenFile(path("table.spt"));
        QTest::mouseClick(ui().btnLoadSpeedTable, Qt::LeftButton);
        QStringList expected;
        for (int row = 1; row <= 28; ++row)
            expected << QString::number(row + 2);
        QCOMPARE(grid(), expected);
        QCOMPARE(dialogs->fileRequests().constLast().title, QStringLiteral("Read Speed Table From File"));
        QCOMPARE(dialogs->fileRequests().constLast().filter,
            QStringLiteral("Speed Table Files (*.spt);;All Files (*)"));
        QCOMPARE(dialogs->fileRequests().constLast().defaultExt, QStringLiteral("spt"));
        checkDialogs();
    }

    // A file is checked whole before any row takes a value from it.
    void aRefusedSpeedTableFileLeavesEveryRow()
    {
        open();
        fillGrid([](int) { return QStringLiteral("old"); });
        // Only the fifth line is no number, yet no row changes.
        writeFile(path("bad.spt"), "1\n2\n3\n4\nfast\n6\n");
        dialogs->expectOpenFile(path("bad.spt"));
        dialogs->expectMessage(MsgKind::Error, QStringLiteral("Error in speed table file."), MsgButtons::Ok);
        QTest::mouseClick(ui().btnLoadSpeedTable, Qt::LeftButton);
        QCOMPARE(grid(), QStringList(28, QStringLiteral("old")));
        checkDialogs();
    }

    void speedTableFilesAreCheckedBeforeTheyLoad_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("rows"); // the first four rows after the load
        QTest::addColumn<bool>("error");
        const QStringList old(4, QStringLiteral("old"));
        // Negative values, the lowest 32-bit integer and 300 are refused, and the first four rows
        // stay old. A file ended by lone carriage returns loads, and rows with no line left become
        // 0.
        QTest::newRow("-1") << QByteArray("1\n-1\n3\n") << old << true;
        QTest::newRow("fifth line -3") << QByteArray("10\n20\n30\n40\n-3\n60\n70\n") << old << true;
        QTest::newRow("lowest integer") << QByteArray("-2147483648\n") << old << true;
        QTest::newRow("300") << QByteArray("1\n2\n3\n300\n") << old << true;
        QTest::newRow("carriage returns alone")
            << QByteArray("9\r10\r11\r") << QStringList {"9", "10", "11", "0"} << false;
    }

    void speedTableFilesAreCheckedBeforeTheyLoad()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, rows);
        QFETCH(bool, error);
        open();
        fillGrid([](int) { return QStringLiteral("old"); });
        writeFile(path("table.spt"), file);
        dialogs->expectOpenFile(path("table.spt"));
        if (error)
            dialogs->expectMessage(
                MsgKind::Error, QStringLiteral("Error in speed table file."), MsgButtons::Ok);
        QTest::mouseClick(ui().btnLoadSpeedTable, Qt::LeftButton);
        QCOMPARE(grid().mid(0, 4), rows);
        // The last row tells whether the load ran: old when refused, 0 when a short file filled
        // it.
        QCOMPARE(grid().constLast(), error ? QStringLiteral("old") : QStringLiteral("0"));
        checkDialogs();
    }

    void theGridsHeaderRowAndStepColumnStayFixed()
    {
        open();
        QTableWidget *table = ui().sgSpeedtable;
        QCOMPARE(table->rowCount(), 28);
        QCOMPARE(table->columnCount(), 2);
        QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("STEP"));
        QCOMPARE(table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("VALUE"));
        // Row index 27 of column 0 holds step 28's label.
        const QModelIndex step28 = table->model()->index(27, 0);
        QCOMPARE(step28.data().toString(), QStringLiteral("28"));
        // Scrolling to the last step must move the view and bring that cell into it.
        table->scrollTo(step28);
        QVERIFY(table->verticalScrollBar()->value() > 0);
        QVERIFY(table->viewport()->rect().intersects(table->visualRect(step28)));
        // The header row sits outside the scrolled area, above it.
        QHeaderView *header = table->horizontalHeader();
        QVERIFY(header->isVisible());
        // A header bottom above the viewport's top puts the header outside the scrolled area.
        QVERIFY(header->geometry().bottom() < table->viewport()->geometry().top());
        // With sorting off, row index r always stays step r + 1.
        QVERIFY(!table->isSortingEnabled());
        // Steps and headers cannot be edited; the values can.
        for (int row = 0; row < 28; ++row) {
            QCOMPARE(table->item(row, 0)->text(), QString::number(row + 1));
            QVERIFY(!(table->item(row, 0)->flags() & Qt::ItemIsEditable));
            QVERIFY(table->item(row, 1)->flags() & Qt::ItemIsEditable);
        }
        // Asking to edit a step label opens no editor, while a value cell opens one.
        table->editItem(table->item(27, 0));
        QVERIFY(!table->findChild<QLineEdit *>());
        table->editItem(table->item(27, 1));
        QVERIFY(table->findChild<QLineEdit *>());
        // The grid's step 1 is row 1 of the speed table.
        ServiceModeForm->SetSpeedTableValue(1, QStringLiteral("5"));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("5"));
        checkDialogs();
    }

    void speedTableFilesThatCannotBeReadOrWrittenAreReported()
    {
        open();
        // A missing file to read and a file in a missing folder to write are each reported with
        // their names.
        const QString missing = path("missing.spt");
        dialogs->expectOpenFile(missing);
        dialogs->expectMessage(
            MsgKind::Error, QStringLiteral("Failed to read speed table file: ") + missing, MsgButtons::Ok);
        QTest::mouseClick(ui().btnLoadSpeedTable, Qt::LeftButton);
        const QString unwritable = path("no such folder/t.spt");
        dialogs->expectSaveFile(unwritable);
        dialogs->expectMessage(
            MsgKind::Error, QStringLiteral("Failed to save speed table file: ") + unwritable, MsgButtons::Ok);
        QTest::mouseClick(ui().btnSaveSpeedTable, Qt::LeftButton);
        checkDialogs();
    }

    // Only a regular file is read: a FIFO would block the window.
    void aSpeedTableFileThatIsNoRegularFileIsReported()
    {
        open();
        const QString fifo = path("pipe.spt");
        // Making the pipe is a precondition, and the test stops if it fails.
        QVERIFY(UnusualFiles::makeFifo(fifo));
        dialogs->expectOpenFile(fifo);
        dialogs->expectMessage(
            MsgKind::Error, QStringLiteral("Failed to read speed table file: ") + fifo, MsgButtons::Ok);
        QTest::mouseClick(ui().btnLoadSpeedTable, Qt::LeftButton);
        checkDialogs();
    }
};

} // namespace

// A full application is used because these tests show widgets and send clicks and keys.
QTEST_MAIN(TestMultiCv)
#include "test_multi_cv.moc"
