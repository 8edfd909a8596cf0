/*
 * Exercises MultiCVRun's four runs (speed-table read and write, saving a CV range to a file, and
 * loading a CV file) against FakeHost, which stands in for the window and the controller. The host
 * records every command on its wire and queues each reply behind a set number of empty reads. It
 * also mirrors the caption, info text, progress and grid the run sets. The fake clock records each
 * sleep of the run's waits, so tests can count tries and elapsed milliseconds, and the scripted
 * dialogs hold every message a test expects. Many tests are data-driven: a _data function fills
 * rows that its test function fetches.
 */
#include "cv_test_files.h"
#include "fake_clock.h"
#include "multi_cv_run.h"
#include "scripted_dialogs.h"
#include "speed_table.h"
#include "unusual_files.h"

#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <map>
#include <set>

using Common::MsgKind;
using Common::MsgButtons;
using Service::MultiCVHost;
using Service::MultiCVRun;

// Registers TOperation and MsgKind as metatypes so QTest data columns and QFETCH can carry them.
Q_DECLARE_METATYPE(TOperation)
Q_DECLARE_METATYPE(Common::MsgKind)

namespace {

// The runs against a host that stands in for the multi-CV window and the
// controller: replies come a given number of reads after their command.
class FakeHost final : public MultiCVHost
{
public:
    // A read reply takes cvs[cv], which inserts 0 for a CV never set, so an unset CV answers with
    // value 0 unless it is in silent.
    std::map<int, int> cvs; // the decoder's values
    // A read of a CV in this set queues nothing at all, so the run's wait must run out of tries;
    // writes are not affected by it.
    std::set<int> silent; // CVs that do not answer
    // When false, writes get no "OK"; only consulted when respond is unset.
    bool answersWrites = true;
    int replyAfterReads = 2; // reads that return nothing before a reply
    // Every command exactly as the run sent it, line feed included and in order; tests count and
    // compare these.
    QByteArrayList wire;
    // ReadLine pops from the front; tests also preload it to put lines ahead of the first reply.
    std::deque<QByteArray> pending; // lines on their way, empty entries for empty reads
    // One entry per step plus row 0, so rows index 1 to SpeedTableSteps directly; row 0 is never
    // used here.
    QStringList grid = QStringList(SpeedTableSteps + 1, QString());
    // Starts as the window's name so a test can tell whether a run set a caption of its own.
    QString caption = QStringLiteral("MultiCVForm");
    // Each SetInfo appends, so tests can check the first and last progress text.
    QStringList infos;
    int minimum = 0;
    int maximum = 0;
    int position = 0;
    // Set by ShowStop; the read run is expected to show it, the write and load runs not.
    bool stopShown = false;
    // Returned by StopRequested; a test sets it from onEvents to stop a run partway through its
    // range.
    bool stop = false;
    // When false, ControllerAnswers reports the link gone, while lines already pending can still
    // be read.
    bool answers = true; // the link can still carry a reply
    // Called on each ProcessEvents, giving a test a hook between the steps of a run.
    std::function<void()> onEvents;
    // When set, the lines that answer a command (without its line feed),
    // in place of the decoder above.
    std::function<QByteArrayList(const QByteArray &command)> respond;

    // Records the command, then queues replyAfterReads empty entries followed by the reply lines,
    // so the run sees that many empty reads before the first line; a command without a reply
    // queues nothing.
    void SendCommand(const QByteArray &command) override
    {
        wire << command;
        if (respond) {
            // The command is trimmed first, so respond functions and Answers keys see "RV67"
            // rather than "RV67\n".
            const QByteArrayList lines = respond(command.trimmed());
            // An empty list leaves the command unanswered: not even the empty reads are queued.
            if (lines.isEmpty())
                return;
            for (int i = 0; i < replyAfterReads; ++i)
                pending.push_back({});
            pending.insert(pending.end(), lines.begin(), lines.end());
            return;
        }
        QByteArray line;
        const QByteArray body = command.trimmed();
        // "RV67" reads CV 67: mid(2) drops the prefix and toInt parses the rest; a silent CV
        // yields no line.
        if (body.startsWith("RV")) {
            const int cv = body.mid(2).toInt();
            if (!silent.count(cv))
                line = "CV" + QByteArray::number(cv) + '=' + QByteArray::number(cvs[cv]);
        } else if (body.startsWith("WV") && answersWrites) {
            line = "OK";
        }
        // Neither an answered read nor a confirmed write: nothing is queued.
        if (line.isEmpty())
            return;
        for (int i = 0; i < replyAfterReads; ++i)
            pending.push_back({});
        pending.push_back(line);
    }
    // An empty entry is a read that finds no line waiting yet.
    bool ReadLine(QByteArray &line) override
    {
        // An empty queue and an empty entry both give false; an empty entry is still consumed, so
        // each one costs exactly one read.
        if (pending.empty())
            return false;
        line = pending.front();
        pending.pop_front();
        return !line.isEmpty();
    }
    void ProcessEvents() override
    {
        if (onEvents)
            onEvents();
    }
    bool StopRequested() const override { return stop; }
    bool ControllerAnswers() const override { return answers; }
    void SetCaption(const QString &text) override { caption = text; }
    void SetInfo(const QString &info) override { infos << info; }
    void SetProgressRange(int lowest, int highest) override
    {
        minimum = lowest;
        maximum = highest;
    }
    void SetProgress(int value) override { position = value; }
    void ShowStop() override { stopShown = true; }
    QString GridValue(int row) const override { return grid.at(row); }
    void SetGridValue(int row, const QString &text) override { grid[row] = text; }
};

// What the controller answers, command by command (without line feed); a
// command not listed gets no answer at all.
using Answers = QMap<QByteArray, QByteArrayList>;

// Every read from first to last answered with what lines() gives for its CV.
Answers readsAnswered(int first, int last, const std::function<QByteArrayList(int cv)> &lines)
{
    // Inclusive range; when first is greater than last the map stays empty. Keys are "RV" plus the
    // decimal number, matching the trimmed read command.
    Answers answers;
    for (int cv = first; cv <= last; ++cv)
        answers["RV" + QByteArray::number(cv)] = lines(cv);
    return answers;
}

// A reply line without line feed; cvLine(3, 30) gives "CV3=30".
QByteArray cvLine(int cv, int value)
{
    return "CV" + QByteArray::number(cv) + '=' + QByteArray::number(value);
}

// Five lines written before a save, so a test can see whether the save replaced the file or left
// it as it was.
const QByteArray OldFile = "CV1=1\nCV2=2\nCV3=3\nCV4=4\nCV5=5\n";

// Each test function builds its own FakeHost; init and cleanup run around every test function so
// each gets a fresh clock, dialog script and temporary folder.
class TestMultiCvRun : public QObject
{
    Q_OBJECT

private:
    // The runs' sleeps are recorded here: sleeps holds each sleep's length, elapsed their sum in
    // ms, and onSleep is a hook called on every sleep.
    std::unique_ptr<FakeClock> clock;
    // Each expectMessage scripts one message box by kind, text and buttons.
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString &name) const { return dir->filePath(name); }

    static QByteArray readFile(const QString &name) { return CvTestFiles::readFile(name); }
    static void writeFile(const QString &name, const QByteArray &bytes) { CvTestFiles::writeFile(name, bytes); }

    // Fails the test, with the script's report, unless every expected message was answered.
    void checkDialogs() { QVERIFY2(dialogs->allAnswered(), qPrintable(dialogs->report())); }

private slots:
    void init()
    {
        clock = std::make_unique<FakeClock>();
        dialogs = std::make_unique<ScriptedDialogs>();
        dir = std::make_unique<QTemporaryDir>();
        // Without the folder no file test could run, so the test fails here.
        QVERIFY(dir->isValid());
    }

    // Resets in reverse order of creation; dropping the QTemporaryDir removes the folder and the
    // files the test wrote.
    void cleanup()
    {
        dir.reset();
        dialogs.reset();
        clock.reset();
    }

    // The first try meets the empty entry and finds nothing; the second reads the timestamp, error
    // and other-CV lines, drops them, and stops at "OK".
    void eachTryOfTheWaitReadsEveryLineWaitingAndDropsOtherLines()
    {
        FakeHost host;
        // Nothing in the first try; then the reply behind other lines, and
        // a line behind the reply that stays for the next read.
        host.pending = {{}, "TS:AB 10", "!oops", "CV3=1", "OK", "CV4=2"};
        QByteArray reply;
        // The wait looks for a line starting with "OK", for at most 200 tries.
        QVERIFY(MultiCVRun(host).WaitForReply(reply, 200, "OK"));
        QCOMPARE(reply, QByteArray("OK"));
        // QList<int>(2, 1) is two sleeps of 1 ms, one for each try.
        QCOMPARE(clock->sleeps, QList<int>(2, 1));
        // "CV4=2", behind the reply, must not be consumed by this wait.
        QCOMPARE(host.pending, std::deque<QByteArray> {"CV4=2"});
    }

    void aReplyBehindTwoThousandLinesASecondIsFoundInItsWait()
    {
        // Two other lines come every millisecond, the reply 200 ms after
        // its read: each try must take the whole backlog.
        FakeHost host;
        // The elapsed time at which the reply is owed; -1 while none is owed.
        int due = -1;
        // Returning no lines makes SendCommand queue nothing; only the sleep hook below delivers
        // lines.
        host.respond = [&](const QByteArray &command) {
            if (command.startsWith("RV"))
                due = int(clock->elapsed) + 200;
            return QByteArrayList {};
        };
        // Every 1 ms sleep adds two lines, and once 200 ms have passed since the read the reply
        // follows them. A wait taking one line per try would fall one line further behind each try
        // and never reach the reply.
        clock->onSleep = [&](int) {
            host.pending.push_back("TS:AB " + QByteArray::number(clock->elapsed));
            host.pending.push_back("AY:3:" + QByteArray::number(clock->elapsed % 28));
            if (due >= 0 && clock->elapsed >= due) {
                // Built from the last command: "RV67\n" trimmed is "RV67", then "CV67", giving
                // "CV67=7".
                host.pending.push_back(host.wire.constLast().trimmed().replace("RV", "CV") + "=7");
                due = -1;
            }
        };
        MultiCVRun(host).ReadSpeedTable();
        for (int row = 1; row <= SpeedTableSteps; ++row)
            QCOMPARE(host.grid[row], QStringLiteral("7"));
        checkDialogs();
    }

    void aWaitEndsAsSoonAsTheControllerCanNoLongerAnswer()
    {
        FakeHost host;
        host.pending = {"TS:AB 10", "OK"};
        host.answers = false;
        QByteArray reply;
        // What came before is still read.
        QVERIFY(MultiCVRun(host).WaitForReply(reply, 200, "OK"));
        // The queue is now empty and the link gone, so this wait fails after a single try instead
        // of 200.
        QVERIFY(!MultiCVRun(host).WaitForReply(reply, 200, "OK"));
        // A failed wait leaves the reply empty.
        QCOMPARE(reply, QByteArray());
        // One sleep per wait, two in all.
        QCOMPARE(clock->sleeps, QList<int>(2, 1));
    }

    // With nothing queued the wait uses all 1000 tries, one 1 ms sleep each, and clears "old" from
    // the reply.
    void theWaitGivesUpAfterItsTries()
    {
        FakeHost host;
        QByteArray reply = "old";
        QVERIFY(!MultiCVRun(host).WaitForReply(reply, 1000, "CV"));
        QCOMPARE(reply, QByteArray());
        QCOMPARE(clock->sleeps.size(), 1000);
        QCOMPARE(clock->elapsed, 1000);
    }

    void writingTheSpeedTable()
    {
        FakeHost host;
        // Step r is CV 66 + r and holds 9r, so step 1 writes CV 67 = 9.
        for (int row = 1; row <= SpeedTableSteps; ++row)
            host.grid[row] = QString::number(row * 9);
        // An empty cell is sent as 0.
        host.grid[5] = QString(); // CV 71
        // Leading zeros are dropped: "007" goes out as 7.
        host.grid[6] = QStringLiteral("007");
        MultiCVRun(host).WriteSpeedTable();
        // One write per step, CVs 67 to 94.
        QCOMPARE(host.wire.size(), 28);
        QCOMPARE(host.wire.first(), QByteArray("WV67=9\n"));
        QCOMPARE(host.wire.at(4), QByteArray("WV71=0\n"));
        QCOMPARE(host.wire.at(5), QByteArray("WV72=7\n"));
        // Step 28 holds 28 × 9 = 252.
        QCOMPARE(host.wire.last(), QByteArray("WV94=252\n"));
        QCOMPARE(host.caption, QStringLiteral("Writing Speed Table"));
        QCOMPARE(host.minimum, 67);
        QCOMPARE(host.maximum, 94);
        // Progress ends at the last CV written.
        QCOMPARE(host.position, 94);
        // The write run's info is the bare CV number, with no total.
        QCOMPARE(host.infos.first(), QStringLiteral("67"));
        // The write run does not show the stop control.
        QVERIFY(!host.stopShown);
    }

    void aWriteWithoutOkGoesOnAfterTwoHundredTries()
    {
        FakeHost host;
        // Every other write refused: never ten in a row.
        host.replyAfterReads = 0;
        host.respond = [](const QByteArray &command) {
            // mid(2, 2) takes the two CV digits of "WV67=9"; the odd CVs 67, 69, …, 93 are
            // refused, 14 of 28, never two in a row.
            return QByteArrayList {command.mid(2, 2).toInt() % 2 ? "!Busy" : "OK"};
        };
        dialogs->expectMessage(MsgKind::Warning,
            QStringLiteral("14 of 28 writes were not confirmed by the controller."), MsgButtons::Ok);
        MultiCVRun(host).WriteSpeedTable();
        QCOMPARE(host.wire.size(), 28);
        // Each refused one waited its 200 tries; each "OK" came at the first.
        QCOMPARE(clock->elapsed, 14 * 200 + 14);
        checkDialogs();
    }

    void readingTheSpeedTable()
    {
        FakeHost host;
        // Step r reads CV 66 + r, so step 1 expects 67 − 60 = 7 and step 28 expects 34.
        for (int cv = 67; cv <= 94; ++cv)
            host.cvs[cv] = cv - 60;
        // CV 70 is step 4.
        host.silent.insert(70);
        // Stale text in rows 4 and 9: the read must clear the row it could not fill and overwrite
        // the one it could.
        host.grid[4] = QStringLiteral("old");
        host.grid[9] = QStringLiteral("old");
        dialogs->expectMessage(
            MsgKind::Warning, QStringLiteral("Steps without a valid value: 4."), MsgButtons::Ok);
        MultiCVRun(host).ReadSpeedTable();
        QCOMPARE(host.wire.first(), QByteArray("RV67\n"));
        QCOMPARE(host.wire.size(), 28);
        QCOMPARE(host.grid[1], QStringLiteral("7"));
        QCOMPARE(host.grid[4], QString()); // CV 70 did not answer
        QCOMPARE(host.grid[9], QStringLiteral("15"));
        QCOMPARE(host.grid[28], QStringLiteral("34"));
        QCOMPARE(host.caption, QStringLiteral("Reading Speed Table"));
        // The silent CV cost its thousand tries, and no more.
        QVERIFY(clock->elapsed >= 1000 && clock->elapsed < 1000 + 28 * 5);
        checkDialogs();
    }

    void aSpeedTableReplyForAnotherCvIsDropped()
    {
        FakeHost host;
        host.replyAfterReads = 0;
        // A stale line for CV 5 sits ahead of CV 67's reply, which comes at the first read; the
        // run must drop it and still take "CV67=1".
        host.pending = {"CV5=1"};
        for (int cv = 67; cv <= 94; ++cv)
            host.cvs[cv] = 1;
        MultiCVRun(host).ReadSpeedTable();
        for (int row = 1; row <= SpeedTableSteps; ++row)
            QCOMPARE(host.grid[row], QStringLiteral("1"));
    }

    void aSaveKeepsOnlyTheAnswersOfTheCvsAsked_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("report"); // %1: the file name

        // All six reads answered "CV2=77": only RV2's answer names the CV asked. A run of three or
        // more missing CVs is written as a range, "3-6".
        QTest::newRow("every read answered for CV 2")
            << 1 << 6 << readsAnswered(1, 6, [](int) { return QByteArrayList {"CV2=77"}; })
            << QByteArray("CV2=77\n") << "5 of 6 CVs did not answer and are not in the file: 1, 3-6.";
        QTest::newRow("junk and bad values before each reply")
            << 1 << 6
            << readsAnswered(1, 6,
                   [](int cv) {
                       // Every line but the last is rejected: no CV=value form, a value above 255,
                       // letters, 2^32, which does not fit 32 bits, non-ASCII bytes, and "CV<n>0"
                       // naming another CV; only cv × 10 is saved.
                       return QByteArrayList {"garbage", "TS:AB 0250", "OK", "!error", "CV=5",
                           cvLine(cv, 300), "CV" + QByteArray::number(cv) + "=abc",
                           "CV" + QByteArray::number(cv) + "=4294967296",
                           "CV" + QByteArray::number(cv) + "=\xc3\xa9", "CV" + QByteArray::number(cv) + "0=1",
                           cvLine(cv, cv * 10)};
                   })
            << QByteArray("CV1=10\nCV2=20\nCV3=30\nCV4=40\nCV5=50\nCV6=60\n") << "";
        Answers okForTwo = readsAnswered(1, 3, [](int cv) { return QByteArrayList {cvLine(cv, cv)}; });
        // RV2 gets only "OK", which is no CV reply.
        okForTwo["RV2"] = {"OK"};
        // With a single CV missing the report uses "is" rather than "are".
        QTest::newRow("a CV without its reply leaves no line")
            << 1 << 3 << okForTwo << QByteArray("CV1=1\nCV3=3\n")
            << "1 of 3 CVs did not answer and is not in the file: 2.";
        // Spaces around the number and "=", leading zeros and a trailing carriage return are
        // accepted; the file always gets the plain form.
        QTest::newRow("blanks, zeros and carriage returns")
            << 1 << 2 << Answers {{"RV1", {"CV 1 = 3\r"}}, {"RV2", {"CV002=009"}}}
            << QByteArray("CV1=3\nCV2=9\n") << "";
        // Only multiples of three answer.
        const auto everyThird = [](int cv) { return cv % 3 ? QByteArrayList {} : QByteArrayList {cvLine(cv, 1)}; };
        // All 20 missing CVs are listed; pairs such as "1, 2" stay separate, since only runs of
        // three or more become ranges.
        QTest::newRow("twenty gaps, all named")
            << 1 << 30 << readsAnswered(1, 30, everyThird)
            << QByteArray("CV3=1\nCV6=1\nCV9=1\nCV12=1\nCV15=1\nCV18=1\nCV21=1\nCV24=1\nCV27=1\nCV30=1\n")
            << "20 of 30 CVs did not answer and are not in the file: 1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, "
               "17, 19, 20, 22, 23, 25, 26, 28, 29.";
        QByteArray thirds;
        for (int cv = 3; cv <= 90; cv += 3)
            thirds += cvLine(cv, 1) + '\n';
        // With 60 missing, the first twenty are named and the remaining 40 counted.
        QTest::newRow("more gaps: the first twenty named, the rest counted")
            << 1 << 90 << readsAnswered(1, 90, everyThird) << thirds
            << "60 of 90 CVs did not answer and are not in the file: 1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, "
               "17, 19, 20, 22, 23, 25, 26, 28, 29 and 40 more.";
        // Nothing answered, so the old file stays, and %1 names it in the report.
        QTest::newRow("nobody answers: the old file stays")
            << 1 << 6 << Answers {} << OldFile << "No CV answered: %1 was not written.";
        // Each read is answered for the next CV (RV1 with CV2=5), so no answer counts.
        QTest::newRow("only wrong CVs answer: the old file stays")
            << 1 << 3 << readsAnswered(1, 3, [](int cv) { return QByteArrayList {cvLine(cv + 1, 5)}; })
            << OldFile << "No CV answered: %1 was not written.";
        // First greater than last: no read is sent at all.
        QTest::newRow("an empty range: the old file stays")
            << 10 << 9 << Answers {} << OldFile << "No CV answered: %1 was not written.";
    }

    void aSaveKeepsOnlyTheAnswersOfTheCvsAsked()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(Answers, answers);
        QFETCH(QByteArray, file);
        QFETCH(QString, report);
        FakeHost host;
        // Looks up the trimmed command in the row's Answers; a command without an entry gets an
        // empty list and so no reply.
        host.respond = [&answers](const QByteArray &command) { return answers.value(command); };
        const QString name = path("saved.cvs");
        // OldFile goes in first, so the rows that expect it show the save left the file alone.
        writeFile(name, OldFile);
        if (!report.isEmpty())
            dialogs->expectMessage(MsgKind::Warning, report.arg(name), MsgButtons::Ok);
        MultiCVRun(host).ReadCVsToFile(first, last, name);
        QCOMPARE(readFile(name), file);
        checkDialogs();
    }

    void aSpeedTableReadTakesOnlyByteValuesOfTheCvAsked_data()
    {
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<QList<int>>("empty"); // steps left without a value
        QTest::addColumn<QString>("report");
        // Starts with every speed-table read answered with its own CV and cv − 60, so step r gets
        // r + 6, then replaces the listed commands' answers.
        const auto answered = [](const Answers &changes) {
            Answers answers
                = readsAnswered(67, 94, [](int cv) { return QByteArrayList {cvLine(cv, cv - 60)}; });
            for (auto it = changes.begin(); it != changes.end(); ++it)
                answers[it.key()] = it.value();
            return answers;
        };
        QTest::newRow("all answer") << answered({}) << QList<int> {} << "";
        // RV70 brings CV 71's line with 250: step 4 stays empty, and step 5 keeps the 11 that RV71
        // brings later.
        QTest::newRow("CV 70 silent, CV 71's value read last")
            << answered({{"RV70", {"CV71=250"}}}) << QList<int> {4} << "Steps without a valid value: 4.";
        // Neither CV 700 nor CV 7 is CV 70, though both share its leading digits.
        QTest::newRow("CV 70 answered for CV 700") << answered({{"RV70", {"CV700=5", "CV7=1"}}})
                                                   << QList<int> {4} << "Steps without a valid value: 4.";
        // 2^32, non-ASCII bytes, 256, −1, an empty value and a trailing letter are all rejected;
        // CV 80 is step 14 and CV 94 step 28, and steps 1–4 compress to a range.
        QTest::newRow("values that are no byte")
            << answered({{"RV67", {"CV67=4294967296"}}, {"RV68", {"CV68=\xc3\xa9\xff"}},
                   {"RV69", {"CV69=256"}}, {"RV70", {"CV70=-1"}}, {"RV80", {"CV80="}}, {"RV94", {"CV94=1x"}}})
            << QList<int> {1, 2, 3, 4, 14, 28} << "Steps without a valid value: 1-4, 14, 28.";
    }

    void aSpeedTableReadTakesOnlyByteValuesOfTheCvAsked()
    {
        QFETCH(Answers, answers);
        QFETCH(QList<int>, empty);
        QFETCH(QString, report);
        FakeHost host;
        host.respond = [&answers](const QByteArray &command) { return answers.value(command); };
        if (!report.isEmpty())
            dialogs->expectMessage(MsgKind::Warning, report, MsgButtons::Ok);
        MultiCVRun(host).ReadSpeedTable();
        for (int row = 1; row <= SpeedTableSteps; ++row)
            QCOMPARE(host.grid[row], empty.contains(row) ? QString() : QString::number(row + 6));
        checkDialogs();
    }

    // Writes without "OK" are counted; ten in a row mean the controller
    // does not take them, and the run stops there, whatever lines came.
    void writesWithoutOkAreCounted_data()
    {
        QTest::addColumn<TOperation>("operation");
        QTest::addColumn<QByteArrayList>("refused"); // commands answered with an error line
        QTest::addColumn<int>("sent");
        QTest::addColumn<MsgKind>("kind");
        QTest::addColumn<QString>("report");
        const QString skipped
            = QStringLiteral("1 line of the CV file was skipped: it is not of the form CV number = value.");
        // Writes for CVs 67–75 with the values a grid of row − 1 gives, i.e. cv − 67: steps 1 to
        // 9.
        QByteArrayList nine;
        for (int cv = 67; cv <= 75; ++cv)
            nine << "WV" + QByteArray::number(cv) + '=' + QByteArray::number(cv - 67);
        QTest::newRow("speed table, all confirmed")
            << TOperation::write_speed_table << QByteArrayList {} << 28 << MsgKind::Warning << "";
        // WV94=27 is step 28.
        QTest::newRow("speed table, two refused")
            << TOperation::write_speed_table << QByteArrayList {"WV70=3", "WV94=27"} << 28 << MsgKind::Warning
            << "2 of 28 writes were not confirmed by the controller.";
        // Nine refusals in a row do not stop the run.
        QTest::newRow("speed table, nine in a row refused")
            << TOperation::write_speed_table << nine << 28 << MsgKind::Warning
            << "9 of 28 writes were not confirmed by the controller.";
        // The tenth refusal in a row, CV 76, stops the run after ten commands; the stop message
        // precedes the count.
        QTest::newRow("speed table, ten in a row refused")
            << TOperation::write_speed_table << nine + QByteArrayList {"WV76=9"} << 10 << MsgKind::Warning
            << "No \"OK\" for 10 writes in a row: the controller does not take the writes, and the run was "
               "stopped after CV 76.\n10 of 10 writes were not confirmed by the controller.";
        // The file below has PA0 and CVs 1–20; PA0 is skipped and CV 8 left out, giving 19 writes,
        // and the skipped line alone is reported as information.
        QTest::newRow("CV file, all confirmed")
            << TOperation::write_cv_file << QByteArrayList {} << 19 << MsgKind::Information << skipped;
        // A refusal raises the kind to Warning; the count comes before the skipped-line note.
        QTest::newRow("CV file, one refused")
            << TOperation::write_cv_file << QByteArrayList {"WV7=42"} << 19 << MsgKind::Warning
            << "1 of 19 writes was not confirmed by the controller.\n" + skipped;
        // CV 8 is not sent, so the tenth write is CV 11's.
        QTest::newRow("CV file, all refused")
            << TOperation::write_cv_file << QByteArrayList {"*"} << 10 << MsgKind::Warning
            << "No \"OK\" for 10 writes in a row: the controller does not take the writes, and the run was "
               "stopped after CV 11.\n10 of 10 writes were not confirmed by the controller.\n"
                + skipped;
    }

    void writesWithoutOkAreCounted()
    {
        QFETCH(TOperation, operation);
        QFETCH(QByteArrayList, refused);
        QFETCH(int, sent);
        QFETCH(MsgKind, kind);
        QFETCH(QString, report);
        FakeHost host;
        host.respond = [&refused](const QByteArray &command) {
            // Every command gets exactly one line, behind the default two empty reads: an error
            // line when refused, "OK" otherwise.
            const bool refuse = refused.contains(command) || refused.contains("*");
            return QByteArrayList {refuse ? "!Write failed" : "OK"};
        };
        // Row r holds r − 1, matching the nine list.
        for (int row = 1; row <= SpeedTableSteps; ++row)
            host.grid[row] = QString::number(row - 1);
        // One junk line, then CVs 1–20 with CV 7 holding 42, so "WV7=42" matches the refused
        // entry.
        QByteArray file = "PA0\n";
        for (int cv = 1; cv <= 20; ++cv)
            file += cvLine(cv, cv == 7 ? 42 : cv) + '\n';
        writeFile(path("load.cvs"), file);
        if (!report.isEmpty())
            dialogs->expectMessage(kind, report, MsgButtons::Ok);
        MultiCVRun(host).Run(operation, 0, 0, path("load.cvs"));
        QCOMPARE(host.wire.size(), sent);
        checkDialogs();
    }

    // Silence stops only the writing runs: a read cannot tell a decoder
    // that lacks CVs from a controller that is gone, so it goes through its
    // whole range and names what did not answer.
    void silenceStopsOnlyTheWritingRuns_data()
    {
        QTest::addColumn<TOperation>("operation");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QByteArray>("lastSent");
        QTest::addColumn<QString>("report"); // %1: the file name
        // %1 is the CV after which the run stopped.
        const QString notTaken = QStringLiteral("No \"OK\" for 10 writes in a row: the controller does not take "
                                                "the writes, and the run was stopped after CV %1.\n"
                                                "10 of 10 writes were not confirmed by the controller.");
        // The write stops at its tenth unanswered write, CV 76, holding the grid's 9.
        QTest::newRow("speed-table write") << TOperation::write_speed_table << 10 << QByteArray("WV76=9\n")
                                           << notTaken.arg(76);
        // The read sends all 28 and reports every step.
        QTest::newRow("speed-table read") << TOperation::read_speed_table << 28 << QByteArray("RV94\n")
                                          << "Steps without a valid value: 1-28.";
        // The save reads all 1024 CVs, then keeps the old file.
        QTest::newRow("CV save") << TOperation::read_cvs << 1024 << QByteArray("RV1024\n")
                                 << "No CV answered: %1 was not written.";
        // CV 8 is not sent, so the tenth write is CV 11's.
        QTest::newRow("CV file load") << TOperation::write_cv_file << 10 << QByteArray("WV11=1\n")
                                      << notTaken.arg(11);
    }

    void silenceStopsOnlyTheWritingRuns()
    {
        QFETCH(TOperation, operation);
        QFETCH(int, sent);
        QFETCH(QByteArray, lastSent);
        QFETCH(QString, report);
        FakeHost host;
        // No command gets any line, so every wait runs out its tries.
        host.respond = [](const QByteArray &) { return QByteArrayList {}; };
        for (int row = 1; row <= SpeedTableSteps; ++row)
            host.grid[row] = QStringLiteral("9");
        const QString name = path(operation == TOperation::read_cvs ? "saved.cvs" : "load.cvs");
        if (operation == TOperation::read_cvs) {
            writeFile(name, OldFile);
        } else {
            // As many CV lines as there are CVs, among other lines.
            QByteArray file;
            for (int cv = 1; cv <= 1024; ++cv)
                file += cvLine(cv, 1) + "\n\n \r\n";
            writeFile(name, file);
        }
        // Each row expects exactly one warning; %1 matters only in the save's report.
        dialogs->expectMessage(MsgKind::Warning, report.arg(name), MsgButtons::Ok);
        MultiCVRun(host).Run(operation, 1, 1024, name);
        QCOMPARE(host.wire.size(), sent);
        QCOMPARE(host.wire.constLast(), lastSent);
        if (operation == TOperation::read_cvs)
            QCOMPARE(readFile(name), OldFile);
        checkDialogs();
    }

    // A decoder stays silent for the CVs it lacks (here CVs 1-29, 33-46,
    // 49-64, 67-94, 105 and 106 of a sound decoder, or a speed table ten
    // steps short); every run takes all it has.
    void aDecoderWithGapsGivesAllItHas_data()
    {
        QTest::addColumn<TOperation>("operation");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QList<int>>("has"); // runs of CVs, first and last
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("report");
        // Runs of present CVs: 29 + 14 + 16 + 28 + 2 = 89, leaving 935 of 1024 silent.
        const QList<int> sound {1, 29, 33, 46, 49, 64, 67, 94, 105, 106};
        QTest::newRow("save all CVs")
            << TOperation::read_cvs << 1 << 1024 << sound << 1024
            << "935 of 1024 CVs did not answer and are not in the file: 30-32, 47, 48, 65, 66, 95-104, "
               "107-1024.";
        // Of CVs 90–110 only 90–94 and 105–106 answer: 7 of 21.
        QTest::newRow("save a range past the gap")
            << TOperation::read_cvs << 90 << 110 << sound << 21
            << "14 of 21 CVs did not answer and are not in the file: 95-104, 107-110.";
        // Present are 67–70 and 81–94, so CVs 71–80, steps 5–14, stay silent.
        QTest::newRow("speed-table read, ten steps short")
            << TOperation::read_speed_table << 0 << 0 << QList<int> {67, 70, 81, 94} << 28
            << "Steps without a valid value: 5-14.";
        // The controller confirms every write, CVs the decoder lacks too.
        QTest::newRow("speed-table write") << TOperation::write_speed_table << 0 << 0 << sound << 28 << "";
        // The file saved first holds 89 CVs; CV 8 is left out, giving 88 writes.
        QTest::newRow("CV file load") << TOperation::write_cv_file << 0 << 0 << sound << 88 << "";
    }

    void aDecoderWithGapsGivesAllItHas()
    {
        QFETCH(TOperation, operation);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QList<int>, has);
        QFETCH(int, sent);
        QFETCH(QString, report);
        FakeHost host;
        QByteArray file;
        // Every CV gets cv % 256, a byte value; CVs outside the runs in has go silent, and file
        // collects the save expected for first..last.
        for (int cv = 1; cv <= 1024; ++cv) {
            host.cvs[cv] = cv % 256;
            bool present = false;
            // has holds pairs: entries 0 and 1 bound the first run, 2 and 3 the next, and so on.
            for (qsizetype run = 0; run + 1 < has.size(); run += 2)
                present = present || (cv >= has.at(run) && cv <= has.at(run + 1));
            if (!present)
                host.silent.insert(cv);
            else if (cv >= first && cv <= last)
                file += cvLine(cv, cv % 256) + '\n';
        }
        // Step r holds r, the values the speed-table write sends.
        for (int row = 1; row <= SpeedTableSteps; ++row)
            host.grid[row] = QString::number(row);
        const QString name = path("decoder.cvs");
        // The load needs a file from this decoder, so the row first saves all 1024 CVs, then
        // clears the wire so only the load's writes are counted.
        if (operation == TOperation::write_cv_file) {
            // What a save of the whole decoder wrote: its 89 CVs, the maker's among them.
            dialogs->expectMessage(MsgKind::Warning,
                QStringLiteral("935 of 1024 CVs did not answer and are not in the file: 30-32, 47, 48, 65, 66, "
                               "95-104, 107-1024."),
                MsgButtons::Ok);
            MultiCVRun(host).ReadCVsToFile(1, 1024, name);
            QCOMPARE(readFile(name).count('\n'), 89);
            host.wire.clear();
        }
        if (!report.isEmpty())
            dialogs->expectMessage(MsgKind::Warning, report, MsgButtons::Ok);
        MultiCVRun(host).Run(operation, first, last, name);
        QCOMPARE(host.wire.size(), sent);
        if (operation == TOperation::read_cvs)
            QCOMPARE(readFile(name), file);
        if (operation == TOperation::read_speed_table) {
            for (int row = 1; row <= SpeedTableSteps; ++row)
                QCOMPARE(host.grid[row], row >= 5 && row <= 14 ? QString() : QString::number(66 + row));
        }
        checkDialogs();
    }

    void anyLineFromTheControllerKeepsTheRunGoing()
    {
        // A read goes through its whole range, whatever lines come.
        FakeHost host;
        // Every command is answered "!Busy"; the read is not stopped by it and sends all 28.
        host.respond = [](const QByteArray &) { return QByteArrayList {"!Busy"}; };
        dialogs->expectMessage(
            MsgKind::Warning, QStringLiteral("Steps without a valid value: 1-28."), MsgButtons::Ok);
        MultiCVRun(host).ReadSpeedTable();
        QCOMPARE(host.wire.size(), 28);
        checkDialogs();
    }

    void aCvFileWithMoreCvLinesThanThereAreCvsIsRefused()
    {
        FakeHost host;
        QByteArray file;
        // 20000 lines cycle through CVs 1–1024, so duplicates count toward the total; the run must
        // refuse before sending anything.
        for (int line = 0; line < 20000; ++line)
            file += cvLine(line % 1024 + 1, 1) + '\n';
        writeFile(path("huge.cvs"), file);
        dialogs->expectMessage(MsgKind::Error,
            QStringLiteral(
                "The CV file holds 20000 CV lines, more than there are CVs (1024): nothing was sent."),
            MsgButtons::Ok);
        MultiCVRun(host).WriteCVFile(path("huge.cvs"));
        QVERIFY(host.wire.isEmpty());
        checkDialogs();
    }

    void readingCvsToAFile()
    {
        FakeHost host;
        // CV values are cv × 2, with CV 5 silent.
        for (int cv = 1; cv <= 30; ++cv)
            host.cvs[cv] = cv * 2;
        host.silent.insert(5);
        dialogs->expectMessage(MsgKind::Warning,
            QStringLiteral("1 of 30 CVs did not answer and is not in the file: 5."), MsgButtons::Ok);
        MultiCVRun(host).ReadCVsToFile(1, 30, path("all.cvs"));
        QCOMPARE(host.wire.size(), 30);
        QCOMPARE(host.wire.at(29), QByteArray("RV30\n"));
        QByteArray expected;
        for (int cv = 1; cv <= 30; ++cv) {
            if (cv != 5)
                expected += "CV" + QByteArray::number(cv) + '=' + QByteArray::number(cv * 2) + '\n';
        }
        QCOMPARE(readFile(path("all.cvs")), expected);
        // The CV read shows the stop control.
        QVERIFY(host.stopShown);
        QCOMPARE(host.caption, QStringLiteral("Reading CVs"));
        // Its info shows position and total, from "1/30" to "30/30".
        QCOMPARE(host.infos.first(), QStringLiteral("1/30"));
        QCOMPARE(host.infos.last(), QStringLiteral("30/30"));
        QCOMPARE(host.minimum, 1);
        QCOMPARE(host.maximum, 30);
        checkDialogs();
    }

    void anEmptyRangeSendsNothingAndLeavesTheFileAlone()
    {
        FakeHost host;
        writeFile(path("old.cvs"), "CV1=1\n");
        dialogs->expectMessage(MsgKind::Warning,
            QStringLiteral("No CV answered: %1 was not written.").arg(path("old.cvs")), MsgButtons::Ok);
        MultiCVRun(host).ReadCVsToFile(10, 9, path("old.cvs"));
        QVERIFY(host.wire.isEmpty());
        QCOMPARE(readFile(path("old.cvs")), QByteArray("CV1=1\n"));
        checkDialogs();
    }

    void stopEndsTheReadAfterTheCvInProgress()
    {
        FakeHost host;
        // The stop flag is raised once the 300th read is on the wire; the run must still take CV
        // 300's reply and save it, then send no more.
        host.onEvents = [&host] {
            if (host.wire.size() == 300)
                host.stop = true;
        };
        MultiCVRun(host).ReadCVsToFile(1, 1024, path("part.cvs"));
        QCOMPARE(host.wire.size(), 300);
        const QByteArray text = readFile(path("part.cvs"));
        QCOMPARE(text.count('\n'), 300);
        // No values were set, so cvs[cv] answered 0.
        QVERIFY(text.endsWith("CV300=0\n"));
    }

    void aFailedSaveIsReported()
    {
        FakeHost host;
        // A folder that does not exist makes the save fail.
        const QString name = path("no such folder/x.cvs");
        dialogs->expectMessage(
            MsgKind::Error, QStringLiteral("Failed to save CV file: ") + name, MsgButtons::Ok);
        MultiCVRun(host).ReadCVsToFile(1, 2, name);
        checkDialogs();
    }

    void loadingACvFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArrayList>("sent");
        QTest::addColumn<QString>("lastInfo");
        QTest::addColumn<QString>("report");
        // CV 8 is left out without counting as skipped; the info "4/4" counts file lines, not
        // writes.
        QTest::newRow("saved replies, the maker left out")
            << QByteArray("CV1=3\nCV7=42\nCV8=13\nCV29=6\n")
            << QByteArrayList {"WV1=3\n", "WV7=42\n", "WV29=6\n"} << "4/4"
            << "";
        // Blanks around the line and around "=" and CRLF endings are accepted; the empty line
        // counts in "3/3" but is not reported.
        QTest::newRow("carriage returns and blanks")
            << QByteArray("  CV1=3 \r\n\r\nCV2 = 4\r\n") << QByteArrayList {"WV1=3\n", "WV2=4\n"} << "3/3"
            << "";
        // "CV08" and "CV8 = 8" both name CV 8 and are left out; the last line lacks a line feed
        // and is still taken.
        QTest::newRow("the maker however written")
            << QByteArray("CV08=8\nCV8 = 8\nCV3=1") << QByteArrayList {"WV3=1\n"} << "3/3"
            << "";
        // Four lines are skipped: the comment, PA0, a write command and a value of 300.
        QTest::newRow("comments and junk")
            << QByteArray("# decoder 4711\nCV1=3\nPA0\nWV8=8\nCV1=300\nCV17=195\n")
            << QByteArrayList {"WV1=3\n", "WV17=195\n"} << "6/6"
            << "4 lines of the CV file were skipped: they are not of the form CV number = value.";
        // A lone carriage return ends a line: four lines, one of them empty.
        QTest::newRow("carriage returns alone end lines")
            << QByteArray("CV1=3\rCV2=4\r\rCV3=5\r") << QByteArrayList {"WV1=3\n", "WV2=4\n", "WV3=5\n"}
            << "4/4"
            << "";
        QTest::newRow("one junk line")
            << QByteArray("hello\n") << QByteArrayList {} << "1/1"
            << "1 line of the CV file was skipped: it is not of the form CV number = value.";
        // An empty file sets no info, sends nothing and reports nothing.
        QTest::newRow("empty file") << QByteArray() << QByteArrayList {} << ""
                                    << "";
    }

    void loadingACvFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArrayList, sent);
        QFETCH(QString, lastInfo);
        QFETCH(QString, report);
        FakeHost host;
        writeFile(path("load.cvs"), file);
        if (!report.isEmpty())
            dialogs->expectMessage(MsgKind::Information, report, MsgButtons::Ok);
        MultiCVRun(host).WriteCVFile(path("load.cvs"));
        QCOMPARE(host.wire, sent);
        // With no info set the comparison uses an empty string.
        QCOMPARE(host.infos.isEmpty() ? QString() : host.infos.last(), lastInfo);
        // This run sets no caption of its own.
        QCOMPARE(host.caption, QStringLiteral("MultiCVForm"));
        QVERIFY(!host.stopShown);
        checkDialogs();
    }

    void anUnreadableCvFileIsReported()
    {
        FakeHost host;
        const QString name = path("missing.cvs");
        dialogs->expectMessage(
            MsgKind::Error, QStringLiteral("Failed to read CV file: ") + name, MsgButtons::Ok);
        MultiCVRun(host).WriteCVFile(name);
        QVERIFY(host.wire.isEmpty());
        checkDialogs();
    }

    // A FIFO would block the read until someone writes to it, a device
    // would never end: only a regular file is read.
    void aCvFileThatIsNoRegularFileIsReported()
    {
        const QString fifo = path("pipe.cvs");
        // Makes a named pipe in the temporary folder; the test fails if it cannot.
        QVERIFY(UnusualFiles::makeFifo(fifo));
        // /dev/zero is a device that never ends; each name expects the same read error and no
        // command sent.
        for (const QString &name : {fifo, QStringLiteral("/dev/zero")}) {
            FakeHost host;
            dialogs->expectMessage(
                MsgKind::Error, QStringLiteral("Failed to read CV file: ") + name, MsgButtons::Ok);
            MultiCVRun(host).WriteCVFile(name);
            QVERIFY(host.wire.isEmpty());
            checkDialogs();
        }
    }
};

} // namespace

// QTEST_GUILESS_MAIN builds main with no GUI application; the moc include is needed because
// TestMultiCvRun, which uses Q_OBJECT, is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestMultiCvRun)
#include "test_multi_cv_run.moc"
