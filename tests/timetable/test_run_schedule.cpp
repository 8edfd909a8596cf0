/*
 * Tests RunSchedule, the timing logic of a timetable run, by passing it millisecond timestamps
 * directly instead of using a clock. A Table holds rows in grid order and gives the schedule a
 * reader for 1-based row numbers. begin() fixes the start time and the first row to watch. Each
 * pass() gets the current time and the row the caller holds as current, and reports the row that
 * plays, the row that comes next, whether the run ends and any row whose time is not a number.
 * msUntilDue() says how long to sleep. Two helpers replay whole runs: one passes every
 * millisecond, the other sleeps as msUntilDue says.
 */
#include "run_schedule.h"

#include <QTest>

using Timetable::RunPass;
using Timetable::RunSchedule;
using Timetable::TimetableEvent;

namespace {

// Rows in grid order, read by the schedule only through reader(), so row numbers are 1-based.
struct Table
{
    QList<TimetableEvent> rows;
    RunSchedule::RowReader reader() const
    {
        // Any number outside 1..size, such as 0 or one past the last row, yields a default event.
        // The lambda captures this, so the reader is only usable while the Table lives.
        return
            [this](int row) { return row >= 1 && row <= rows.size() ? rows.at(row - 1) : TimetableEvent {}; };
    }
    int count() const { return int(rows.size()); }
};

TimetableEvent engine(const QString &time)
{
    // Only the time matters to the schedule; the address and action are fixed filler.
    return {time, DecoderEngine, "3", "STOP", {}};
}

TimetableEvent repeat(const QString &time)
{
    // A timetable-decoder REPEAT row, the kind that rebases the start of the run.
    return {time, DecoderTimetable, {}, ActionRepeat, CommentRepeat};
}

// Runs passes every millisecond from start to end and lists (time, row) of what played.
struct Played
{
    // Milliseconds since the run's start, not the absolute fake time.
    qint64 at;
    // The 1-based row that played.
    int row;
    // The defaulted comparison lets QCOMPARE compare whole lists of Played.
    bool operator==(const Played &) const = default;
};

} // namespace

// Registered so that Played lists and event lists can be data columns of the data-driven tests.
Q_DECLARE_METATYPE(Played)
Q_DECLARE_METATYPE(QList<Played>)
Q_DECLARE_METATYPE(QList<Timetable::TimetableEvent>)

namespace QTest {
template<> char *toString(const Played &p)
{
    // A failed QCOMPARE prints an entry as e.g. "1500ms row 1". QTest frees the returned string
    // with delete[], hence qstrdup.
    return qstrdup(QByteArray::number(p.at) + "ms row " + QByteArray::number(p.row));
}
} // namespace QTest

namespace {

class TestRunSchedule : public QObject
{
    Q_OBJECT

    // Passes one millisecond apart, following the schedule's own row, until
    // it ends or until the given time.
    static QList<Played> run(const Table &table, qint64 until, bool *ended = nullptr)
    {
        RunSchedule schedule;
        QList<Played> played;
        // Played times are reported relative to this start, so a row at "1.50" shows as 1500.
        const qint64 start = 1000000;
        // begin() may end the run before any pass, e.g. when the first row's time is not a number;
        // then nothing plays.
        RunPass first = schedule.begin(start, table.reader());
        int current = first.nextRow;
        if (ended)
            *ended = first.end;
        if (first.end)
            return played;
        // The bound is inclusive, so a row due exactly at until still plays.
        for (qint64 t = start; t <= start + until; ++t) {
            const RunPass pass = schedule.pass(t, current, table.count(), table.reader());
            // playRow 0 means this pass played nothing.
            if (pass.playRow)
                played.append({t - start, pass.playRow});
            // nextRow 0 leaves the current row as it was.
            if (pass.nextRow)
                current = pass.nextRow;
            if (pass.end) {
                if (ended)
                    *ended = true;
                break;
            }
        }
        return played;
    }

    // Passes as the window's loop makes them: each after sleeping as long as
    // msUntilDue says, so a row already due plays in the very next pass.
    static QList<Played> sleepingRun(const Table &table, qint64 until, int &passes)
    {
        RunSchedule schedule;
        QList<Played> played;
        const qint64 start = 1000000;
        passes = 0;
        int current = schedule.begin(start, table.reader()).nextRow;
        // When msUntilDue returns 0 the next pass comes at the same t. This is how rows that are
        // already due play back to back at one time, e.g. three passes at 1500 in the "out of
        // order and together" row.
        for (qint64 t = start; t <= start + until; t += schedule.msUntilDue(t)) {
            // Every pass is counted, including ones that play nothing. "In order" gives 4: the
            // pass at the start, then 250, 1730 and 2000.
            ++passes;
            const RunPass pass = schedule.pass(t, current, table.count(), table.reader());
            if (pass.playRow)
                played.append({t - start, pass.playRow});
            if (pass.nextRow)
                current = pass.nextRow;
            if (pass.end)
                break;
        }
        return played;
    }

private slots:
    void anEventPlaysAtItsTimeAndNotBefore()
    {
        RunSchedule schedule;
        const Table table {{engine("2.00")}};
        // Starting at 5000 with the row at "2.00" makes it due at 7000.
        QCOMPARE(schedule.begin(5000, table.reader()).nextRow, 1);
        QCOMPARE(schedule.pass(6999, 1, 1, table.reader()).playRow, 0);
        const RunPass due = schedule.pass(7000, 1, 1, table.reader());
        QCOMPARE(due.playRow, 1);
        // The run also ends at 7000 because no row follows.
        QVERIFY(due.end); // the last event has played
        QCOMPARE(schedule.elapsedSeconds(7000), 2.0);
    }

    void rowsPlayInGridOrderOnePerPass()
    {
        // Row 2 is due before row 1 and row 3 at the same time as row 2: each
        // plays in the pass after the one before it.
        bool ended = false;
        // Row 1 falls due at 1500. Rows 2 and 3 were due at 500 already, so they play at 1501 and
        // 1502, and row 4 plays at its own 3000.
        const Table table {{engine("1.50"), engine("0.50"), engine("0.50"), engine("3")}};
        QCOMPARE(run(table, 10000, &ended), (QList<Played> {{1500, 1}, {1501, 2}, {1502, 3}, {3000, 4}}));
        QVERIFY(ended);
    }

    void aRepeatRebasesTheStartAndRowsBelowItNeverPlay()
    {
        // The repeat at 5000 rebases the start, so rows 1 and 2 play again at 6000 and 7000. The
        // next repeat at 10000 rebases again, giving 11000 and 12000. Row 4 never plays.
        const Table table {{engine("1"), engine("2"), repeat("5"), engine("6")}};
        QCOMPARE(run(table, 12000),
            (QList<Played> {{1000, 1}, {2000, 2}, {6000, 1}, {7000, 2}, {11000, 1}, {12000, 2}}));
    }

    void aRepeatInTheFirstRowPlaysNothing()
    {
        bool ended = true;
        // ended starts as true so the check below proves the run reported no end within 5000 ms.
        QCOMPARE(run(Table {{repeat("0.5"), engine("1")}}, 5000, &ended), QList<Played> {});
        QVERIFY(!ended);
    }

    void theOperatorsRowPlaysNextOnceTheDueTimeIsReached()
    {
        RunSchedule schedule;
        const Table table {{engine("1"), engine("5"), engine("9"), engine("9.5")}};
        schedule.begin(0, table.reader());
        QCOMPARE(schedule.pass(999, 1, 4, table.reader()).playRow, 0);
        // The operator selected row 3 before row 1 fell due: row 3 plays at row 1's time.
        const RunPass pass = schedule.pass(1000, 3, 4, table.reader());
        QCOMPARE(pass.playRow, 3);
        QCOMPARE(pass.nextRow, 4);
        QCOMPARE(schedule.pass(9499, 4, 4, table.reader()).playRow, 0);
        QCOMPARE(schedule.pass(9500, 4, 4, table.reader()).playRow, 4);
    }

    // The wait is the row's time in ms minus the elapsed time, rounded up, and never below 0.
    // "4.35" at 17 ms gives 4350 − 17 = 4333. "1.2345" gives 1234.5, rounded up to 1235, and at
    // 1234 ms it gives 0.5, rounded up to 1.
    void theWaitEndsAtTheFirstMillisecondThatFindsTheRowDue_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<int>("wait");
        QTest::newRow("from the start") << "2.00" << qint64(0) << 2000;
        QTest::newRow("part of the way") << "2.00" << qint64(1234) << 766;
        QTest::newRow("one millisecond before") << "2.00" << qint64(1999) << 1;
        QTest::newRow("at its time") << "2.00" << qint64(2000) << 0;
        QTest::newRow("past its time") << "2.00" << qint64(2500) << 0;
        QTest::newRow("hundredths") << "0.29" << qint64(0) << 290;
        QTest::newRow("hundredths later on") << "4.35" << qint64(17) << 4333;
        QTest::newRow("a fraction of a millisecond, rounded up") << "1.2345" << qint64(0) << 1235;
        QTest::newRow("less than a millisecond to go") << "1.2345" << qint64(1234) << 1;
        QTest::newRow("zero") << "0" << qint64(0) << 0;
        QTest::newRow("below zero") << "-5" << qint64(0) << 0;
        QTest::newRow("the editors' largest") << "9999.99" << qint64(0) << 9999990;
        // A huge time is capped at RunSchedule::MaxWaitMs instead of overflowing the int result.
        QTest::newRow("beyond a day, capped") << "1e300" << qint64(0) << RunSchedule::MaxWaitMs;
    }

    void theWaitEndsAtTheFirstMillisecondThatFindsTheRowDue()
    {
        QFETCH(QString, time);
        QFETCH(qint64, elapsed);
        QFETCH(int, wait);
        const qint64 start = 5000;
        // The second row is far away, so playing row 1 is not the last event.
        const Table table {{engine(time), engine("99999")}};
        RunSchedule schedule;
        schedule.begin(start, table.reader());
        const qint64 now = start + elapsed;
        QCOMPARE(schedule.msUntilDue(now), wait);
        // A capped wait is not the due time, so the checks below would not hold for it.
        if (wait == RunSchedule::MaxWaitMs)
            return;
        // Not a millisecond sooner, and then at once.
        if (wait > 0)
            QCOMPARE(schedule.pass(now + wait - 1, 1, 2, table.reader()).playRow, 0);
        // A wait of 0 skips the check before it: the row is due at once.
        QCOMPARE(schedule.pass(now + wait, 1, 2, table.reader()).playRow, 1);
    }

    void sleepingUntilDueTakesOnePassPerEventAndRowsDueTogetherFollowAtOnce_data()
    {
        QTest::addColumn<QList<TimetableEvent>>("rows");
        QTest::addColumn<qint64>("until");
        QTest::addColumn<QList<Played>>("played");
        QTest::addColumn<int>("passes");
        QTest::newRow("in order") << QList<TimetableEvent> {engine("0.25"), engine("1.73"), engine("2")}
                                  << qint64(10000) << QList<Played> {{250, 1}, {1730, 2}, {2000, 3}} << 4;
        // 5 passes: the start, 1500 for row 1, two further passes at 1500 after waits of 0, and
        // 3000.
        QTest::newRow("out of order and together")
            << QList<TimetableEvent> {engine("1.50"), engine("0.50"), engine("0.50"), engine("3")}
            << qint64(10000) << QList<Played> {{1500, 1}, {1500, 2}, {1500, 3}, {3000, 4}} << 5;
        // The repeat row's own pass rebases the start and waits for row 1 again.
        QTest::newRow("repeat") << QList<TimetableEvent> {engine("1"), engine("2"), repeat("5"), engine("6")}
                                << qint64(12000)
                                << QList<Played> {{1000, 1}, {2000, 2}, {6000, 1}, {7000, 2}, {11000, 1},
                                       {12000, 2}}
                                << 9;
    }

    void sleepingUntilDueTakesOnePassPerEventAndRowsDueTogetherFollowAtOnce()
    {
        QFETCH(QList<TimetableEvent>, rows);
        QFETCH(qint64, until);
        QFETCH(QList<Played>, played);
        QFETCH(int, passes);
        int made = 0;
        // made is set by sleepingRun through its reference argument.
        QCOMPARE(sleepingRun(Table {rows}, until, made), played);
        QCOMPARE(made, passes);
    }

    void aTimeThatIsNotANumberEndsTheRunNamingItsRow_data()
    {
        QTest::addColumn<QString>("second");
        QTest::newRow("text") << "soon";
        QTest::newRow("empty") << "";
        // A comma decimal separator counts as not a number, as do the other strings in this table.
        QTest::newRow("comma") << "2,5";
        QTest::newRow("not a number") << "nan";
        QTest::newRow("infinite") << "inf";
    }

    void aTimeThatIsNotANumberEndsTheRunNamingItsRow()
    {
        QFETCH(QString, second);
        RunSchedule schedule;
        const Table table {{engine("1"), engine(second)}};
        schedule.begin(0, table.reader());
        // Row 1 plays at 1000. Reading row 2's time for the next due time then ends the run and
        // names row 2.
        const RunPass pass = schedule.pass(1000, 1, 2, table.reader());
        QCOMPARE(pass.playRow, 1);
        QVERIFY(pass.end);
        QCOMPARE(pass.badTimeRow, 2);

        const Table first {{engine(second)}};
        // The same schedule object is given a fresh begin(). A first row with a bad time ends the
        // run at once and names row 1.
        const RunPass start = schedule.begin(0, first.reader());
        QVERIFY(start.end);
        QCOMPARE(start.badTimeRow, 1);
    }
};

} // namespace

// QTEST_APPLESS_MAIN: the schedule needs no QApplication.
QTEST_APPLESS_MAIN(TestRunSchedule)
#include "test_run_schedule.moc"
