#include "cv_test_files.h"
#include "fake_clock.h"
#include "multi_cv_run.h"
#include "scripted_dialogs.h"
#include "speed_table.h"
#include "unusual_files.h"

#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <map>
#include <set>

// The runs against a host that stands in for the multi-CV window and the
// controller: replies come a given number of reads after their command.
class FakeHost final : public MultiCVHost
{
public:
    std::map<int, int> cvs; // the decoder's values
    std::set<int> silent; // CVs that do not answer
    bool answersWrites = true;
    int replyAfterReads = 2; // reads that return nothing before a reply
    QByteArrayList wire;
    std::deque<QByteArray> pending; // lines on their way, empty entries for empty reads
    QStringList grid = QStringList(SpeedTableSteps + 1, QString());
    QString caption = QStringLiteral("MultiCVForm");
    QStringList infos;
    int minimum = 0;
    int maximum = 0;
    int position = 0;
    bool stopShown = false;
    bool stop = false;
    std::function<void()> onEvents;

    void SendCommand(const QByteArray &command) override
    {
        wire << command;
        QByteArray line;
        const QByteArray body = command.trimmed();
        if (body.startsWith("RV")) {
            const int cv = body.mid(2).toInt();
            if (!silent.count(cv))
                line = "CV" + QByteArray::number(cv) + '=' + QByteArray::number(cvs[cv]);
        } else if (body.startsWith("WV") && answersWrites) {
            line = "OK";
        }
        if (line.isEmpty())
            return;
        for (int i = 0; i < replyAfterReads; ++i)
            pending.push_back({});
        pending.push_back(line);
    }
    QByteArray ReadLine() override
    {
        if (pending.empty())
            return {};
        const QByteArray line = pending.front();
        pending.pop_front();
        return line;
    }
    void ProcessEvents() override
    {
        if (onEvents)
            onEvents();
    }
    bool StopRequested() const override { return stop; }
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

class TestMultiCvRun : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString &name) const { return dir->filePath(name); }

    static QByteArray readFile(const QString &name) { return CvTestFiles::readFile(name); }
    static void writeFile(const QString &name, const QByteArray &bytes) { CvTestFiles::writeFile(name, bytes); }

    void checkDialogs() { QVERIFY2(dialogs->allAnswered(), qPrintable(dialogs->report())); }

private slots:
    void init()
    {
        clock = std::make_unique<FakeClock>();
        dialogs = std::make_unique<ScriptedDialogs>();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void cleanup()
    {
        dir.reset();
        dialogs.reset();
        clock.reset();
    }

    void theWaitSleepsOneMillisecondPerTryAndDropsOtherLines()
    {
        FakeHost host;
        host.pending = {{}, "TS:AB 10", "!oops", "CV3=1", "OK"};
        QByteArray reply;
        QVERIFY(MultiCVRun(host).WaitForReply(reply, 200, "OK"));
        QCOMPARE(reply, QByteArray("OK"));
        QCOMPARE(clock->sleeps, QList<int>(5, 1));
        QVERIFY(host.pending.empty());
    }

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
        for (int row = 1; row <= SpeedTableSteps; ++row)
            host.grid[row] = QString::number(row * 9);
        host.grid[5] = QString(); // CV 71
        host.grid[6] = QStringLiteral("007");
        MultiCVRun(host).WriteSpeedTable();
        QCOMPARE(host.wire.size(), 28);
        QCOMPARE(host.wire.first(), QByteArray("WV67=9\n"));
        QCOMPARE(host.wire.at(4), QByteArray("WV71=0\n"));
        QCOMPARE(host.wire.at(5), QByteArray("WV72=7\n"));
        QCOMPARE(host.wire.last(), QByteArray("WV94=252\n"));
        QCOMPARE(host.caption, QStringLiteral("Writing Speed Table"));
        QCOMPARE(host.minimum, 67);
        QCOMPARE(host.maximum, 94);
        QCOMPARE(host.position, 94);
        QCOMPARE(host.infos.first(), QStringLiteral("67"));
        QVERIFY(!host.stopShown);
    }

    void aWriteWithoutOkGoesOnAfterTwoHundredTries()
    {
        FakeHost host;
        host.answersWrites = false;
        MultiCVRun(host).WriteSpeedTable();
        QCOMPARE(host.wire.size(), 28);
        QCOMPARE(clock->elapsed, 28 * 200);
    }

    void readingTheSpeedTable()
    {
        FakeHost host;
        for (int cv = 67; cv <= 94; ++cv)
            host.cvs[cv] = cv - 60;
        host.silent.insert(70);
        host.grid[4] = QStringLiteral("old");
        host.grid[9] = QStringLiteral("old");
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
    }

    void aSpeedTableReplyForAnotherCvIsDropped()
    {
        FakeHost host;
        host.replyAfterReads = 0;
        host.pending = {"CV5=1"};
        for (int cv = 67; cv <= 94; ++cv)
            host.cvs[cv] = 1;
        MultiCVRun(host).ReadSpeedTable();
        for (int row = 1; row <= SpeedTableSteps; ++row)
            QCOMPARE(host.grid[row], QStringLiteral("1"));
    }

    void readingCvsToAFile()
    {
        FakeHost host;
        for (int cv = 1; cv <= 30; ++cv)
            host.cvs[cv] = cv * 2;
        host.silent.insert(5);
        MultiCVRun(host).ReadCVsToFile(1, 30, path("all.cvs"));
        QCOMPARE(host.wire.size(), 30);
        QCOMPARE(host.wire.at(29), QByteArray("RV30\n"));
        QByteArray expected;
        for (int cv = 1; cv <= 30; ++cv) {
            if (cv != 5)
                expected += "CV" + QByteArray::number(cv) + '=' + QByteArray::number(cv * 2) + '\n';
        }
        QCOMPARE(readFile(path("all.cvs")), expected);
        QVERIFY(host.stopShown);
        QCOMPARE(host.caption, QStringLiteral("Reading CVs"));
        QCOMPARE(host.infos.first(), QStringLiteral("1/30"));
        QCOMPARE(host.infos.last(), QStringLiteral("30/30"));
        QCOMPARE(host.minimum, 1);
        QCOMPARE(host.maximum, 30);
    }

    void anEmptyRangeSendsNothingAndWritesAnEmptyFile()
    {
        FakeHost host;
        writeFile(path("old.cvs"), "CV1=1\n");
        MultiCVRun(host).ReadCVsToFile(10, 9, path("old.cvs"));
        QVERIFY(host.wire.isEmpty());
        QCOMPARE(readFile(path("old.cvs")), QByteArray());
    }

    void stopEndsTheReadAfterTheCvInProgress()
    {
        FakeHost host;
        host.onEvents = [&host] {
            if (host.wire.size() == 300)
                host.stop = true;
        };
        MultiCVRun(host).ReadCVsToFile(1, 1024, path("part.cvs"));
        QCOMPARE(host.wire.size(), 300);
        const QByteArray text = readFile(path("part.cvs"));
        QCOMPARE(text.count('\n'), 300);
        QVERIFY(text.endsWith("CV300=0\n"));
    }

    void aFailedSaveIsReported()
    {
        FakeHost host;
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
        QTest::newRow("saved replies, the maker left out")
            << QByteArray("CV1=3\nCV7=42\nCV8=13\nCV29=6\n")
            << QByteArrayList {"WV1=3\n", "WV7=42\n", "WV29=6\n"} << "4/4"
            << "";
        QTest::newRow("carriage returns and blanks")
            << QByteArray("  CV1=3 \r\n\r\nCV2 = 4\r\n") << QByteArrayList {"WV1=3\n", "WV2=4\n"} << "3/3"
            << "";
        QTest::newRow("the maker however written")
            << QByteArray("CV08=8\nCV8 = 8\nCV3=1") << QByteArrayList {"WV3=1\n"} << "3/3"
            << "";
        QTest::newRow("comments and junk")
            << QByteArray("# decoder 4711\nCV1=3\nPA0\nWV8=8\nCV1=300\nCV17=195\n")
            << QByteArrayList {"WV1=3\n", "WV17=195\n"} << "6/6"
            << "4 lines of the CV file were skipped: they are not of the form CV number = value.";
        QTest::newRow("one junk line")
            << QByteArray("hello\n") << QByteArrayList {} << "1/1"
            << "1 line of the CV file was skipped: it is not of the form CV number = value.";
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
        QVERIFY(UnusualFiles::makeFifo(fifo));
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

QTEST_GUILESS_MAIN(TestMultiCvRun)
#include "test_multi_cv_run.moc"
