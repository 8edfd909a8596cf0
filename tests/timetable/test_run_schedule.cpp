#include "run_schedule.h"

#include <QTest>

namespace {

struct Table
{
    QList<TimetableEvent> rows;
    RunSchedule::RowReader reader() const
    {
        return
            [this](int row) { return row >= 1 && row <= rows.size() ? rows.at(row - 1) : TimetableEvent {}; };
    }
    int count() const { return int(rows.size()); }
};

TimetableEvent engine(const QString &time)
{
    return {time, DecoderEngine, "3", "STOP", {}};
}

TimetableEvent repeat(const QString &time)
{
    return {time, DecoderTimetable, {}, ActionRepeat, CommentRepeat};
}

// Runs passes every millisecond from start to end and lists (time, row) of what played.
struct Played
{
    qint64 at;
    int row;
    bool operator==(const Played &) const = default;
};

} // namespace

Q_DECLARE_METATYPE(Played)

namespace QTest {
template<> char *toString(const Played &p)
{
    return qstrdup(QByteArray::number(p.at) + "ms row " + QByteArray::number(p.row));
}
} // namespace QTest

class TestRunSchedule : public QObject
{
    Q_OBJECT

    // Passes one millisecond apart, following the schedule's own row, until
    // it ends or until the given time.
    static QList<Played> run(const Table &table, qint64 until, bool *ended = nullptr)
    {
        RunSchedule schedule;
        QList<Played> played;
        const qint64 start = 1000000;
        RunPass first = schedule.begin(start, table.reader());
        int current = first.nextRow;
        if (ended)
            *ended = first.end;
        if (first.end)
            return played;
        for (qint64 t = start; t <= start + until; ++t) {
            const RunPass pass = schedule.pass(t, current, table.count(), table.reader());
            if (pass.playRow)
                played.append({t - start, pass.playRow});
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

private slots:
    void anEventPlaysAtItsTimeAndNotBefore()
    {
        RunSchedule schedule;
        const Table table {{engine("2.00")}};
        QCOMPARE(schedule.begin(5000, table.reader()).nextRow, 1);
        QCOMPARE(schedule.pass(6999, 1, 1, table.reader()).playRow, 0);
        const RunPass due = schedule.pass(7000, 1, 1, table.reader());
        QCOMPARE(due.playRow, 1);
        QVERIFY(due.end); // the last event has played
        QCOMPARE(schedule.elapsedSeconds(7000), 2.0);
    }

    void rowsPlayInGridOrderOnePerPass()
    {
        // Row 2 is due before row 1 and row 3 at the same time as row 2: each
        // plays in the pass after the one before it.
        bool ended = false;
        const Table table {{engine("1.50"), engine("0.50"), engine("0.50"), engine("3")}};
        QCOMPARE(run(table, 10000, &ended), (QList<Played> {{1500, 1}, {1501, 2}, {1502, 3}, {3000, 4}}));
        QVERIFY(ended);
    }

    void aRepeatRebasesTheStartAndRowsBelowItNeverPlay()
    {
        const Table table {{engine("1"), engine("2"), repeat("5"), engine("6")}};
        QCOMPARE(run(table, 12000),
            (QList<Played> {{1000, 1}, {2000, 2}, {6000, 1}, {7000, 2}, {11000, 1}, {12000, 2}}));
    }

    void aRepeatInTheFirstRowPlaysNothing()
    {
        bool ended = true;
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

    void aTimeThatIsNotANumberEndsTheRunNamingItsRow_data()
    {
        QTest::addColumn<QString>("second");
        QTest::newRow("text") << "soon";
        QTest::newRow("empty") << "";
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
        const RunPass pass = schedule.pass(1000, 1, 2, table.reader());
        QCOMPARE(pass.playRow, 1);
        QVERIFY(pass.end);
        QCOMPARE(pass.badTimeRow, 2);

        const Table first {{engine(second)}};
        const RunPass start = schedule.begin(0, first.reader());
        QVERIFY(start.end);
        QCOMPARE(start.badTimeRow, 1);
    }
};

QTEST_APPLESS_MAIN(TestRunSchedule)
#include "test_run_schedule.moc"
