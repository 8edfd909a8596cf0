/*
 * Checks the speed table helpers against each other. ReadSpeedTableFile turns file bytes into one
 * string per step plus an error flag, and SpeedTableFileText writes the values back one per line.
 * LinearFill builds an arithmetic run and flags overflow. StepsOutOfRange and StepsWithoutValue
 * give the 1-based steps a save must refuse, and SpeedTableCellValue turns a cell into the byte a
 * write sends. The round-trip tests tie the writer to the reader, because blank lines are skipped
 * on load and that shifts the later steps up.
 */
#include "speed_table.h"

#include <QTest>

using Service::SpeedTableFile;
using Service::LinearFillResult;

namespace {

// Builds a full table: the given values in order, then rest until there are SpeedTableSteps
// entries, so rows({"10", "20"}) gives 10, 20 and then zeros. The default "0" is what the reader
// gives for steps the file never reaches.
QStringList rows(std::initializer_list<const char *> first, const char *rest = "0")
{
    QStringList values;
    for (const char *value : first)
        values << QString::fromLatin1(value);
    // If first already holds SpeedTableSteps entries or more, nothing is added and nothing is cut.
    while (values.size() < SpeedTableSteps)
        values << QString::fromLatin1(rest);
    return values;
}

class TestSpeedTable : public QObject
{
    Q_OBJECT

private slots:
    void reading_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("error");
        // Every refused file expects an empty list, not a partial one.
        QTest::newRow("empty file") << QByteArray() << rows({}) << false;
        QTest::newRow("blank line between") << QByteArray("10\n\n20\n") << rows({"10", "20"}) << false;
        // Only the first token of a line counts, so 34 is dropped and 56 becomes the second step.
        QTest::newRow("two numbers on a line") << QByteArray("12 34\n56\n") << rows({"12", "56"}) << false;
        QTest::newRow("signs") << QByteArray("+7\n-0\n") << rows({"7", "0"}) << false;
        QTest::newRow("CRLF") << QByteArray("1\r\n2\r\n3\r\n") << rows({"1", "2", "3"}) << false;
        QTest::newRow("carriage returns alone")
            << QByteArray("9\r10\r11\r") << rows({"9", "10", "11"}) << false;
        // A lone carriage return ends the line here too, so 8 is dropped as a second token.
        QTest::newRow("carriage return, then a second value")
            << QByteArray("9 8\r10\r") << rows({"9", "10"}) << false;
        QTest::newRow("the byte's ends") << QByteArray("0\n255\n") << rows({"0", "255"}) << false;
        QTest::newRow("negative") << QByteArray("4\n-1\n") << QStringList {} << true;
        QTest::newRow("lowest integer") << QByteArray("-2147483648\n") << QStringList {} << true;
        QTest::newRow("above a byte") << QByteArray("1\n2\n300\n4\n") << QStringList {} << true;
        QTest::newRow("256") << QByteArray("256") << QStringList {} << true;
        QTest::newRow("tabs and leading blanks") << QByteArray("\t 4\n   5") << rows({"4", "5"}) << false;
        QTest::newRow("leading zeros") << QByteArray("007\n") << rows({"7"}) << false;
        // A refused file gives no rows at all, so nothing of it can be taken.
        QTest::newRow("word in fifth place") << QByteArray("1\n2\n3\n4\nfast\n6\n") << QStringList {} << true;
        QTest::newRow("digits then letters") << QByteArray("1x\n") << QStringList {} << true;
        QTest::newRow("a sign alone") << QByteArray("-\n") << QStringList {} << true;
        QTest::newRow("too large") << QByteArray("1\n99999999999\n") << QStringList {} << true;
        QStringList many;
        QByteArray text;
        // The file gets 30 lines of multiples of three, but the expected list stops at
        // SpeedTableSteps. The extra lines are ignored without an error.
        for (int i = 1; i <= 30; ++i) {
            text += QByteArray::number(i * 3) + '\n';
            if (i <= SpeedTableSteps)
                many << QString::number(i * 3);
        }
        QTest::newRow("more than 28 values") << text << many << false;
        // A token longer than 255 characters is cut there; the cut-off part is no number.
        QTest::newRow("very long token") << QByteArray(300, '1') << QStringList {} << true;
    }

    void reading()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, values);
        QFETCH(bool, error);
        const SpeedTableFile read = ReadSpeedTableFile(file);
        QCOMPARE(read.values, values);
        QCOMPARE(read.error, error);
    }

    void writingGivesTwentyEightLines()
    {
        // The table is 3, 4 and then 9s, with an empty cell at index 6 and text that is no number
        // at index 7. Both are written as they stand, one line per step.
        QStringList values = rows({"3", "4"}, "9");
        values[6] = QString();
        values[7] = QStringLiteral("odd text");
        const QByteArray text = SpeedTableFileText(values);
        // Twenty-eight newlines means the last step's line also ends with one.
        QCOMPARE(text.count('\n'), 28);
        QVERIFY(text.endsWith("9\n"));
        QCOMPARE(text.split('\n').at(6), QByteArray());
        QCOMPARE(text.split('\n').at(7), QByteArray("odd text"));
        QVERIFY(text.startsWith("3\n4\n9\n"));
    }

    void anEmptyRowShiftsTheLaterValuesWhenLoadedBack()
    {
        QStringList values;
        for (int i = 1; i <= SpeedTableSteps; ++i)
            values << QString::number(i);
        // The empty cell is written as a blank line that the reader skips, so index 6 loads step
        // 8's value. Index 26 loads 28, and the freed last slot is padded with 0.
        values[6] = QString();
        const SpeedTableFile read = ReadSpeedTableFile(SpeedTableFileText(values));
        QVERIFY(!read.error);
        QCOMPARE(read.values.at(6), QStringLiteral("8"));
        QCOMPARE(read.values.at(26), QStringLiteral("28"));
        QCOMPARE(read.values.at(27), QStringLiteral("0"));
    }

    void linearFill_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("overflow");
        // With start 3 and step 1, the last of 28 values is 3 + 27 = 30. Descending gives 100 + 27
        // × (−5) = −35.
        QTest::newRow("3 to 30") << qint64(3) << qint64(1) << "3"
                                 << "30" << 28 << false;
        QTest::newRow("descending") << qint64(100) << qint64(-5) << "100"
                                    << "-35" << 28 << false;
        QTest::newRow("flat") << qint64(7) << qint64(0) << "7"
                              << "7" << 28 << false;
        // The run stops at the last value that fits in a 32-bit int. 2147483600 + 4 × 10 =
        // 2147483640, and the next value would pass 2147483647, so 5 values are kept and overflow
        // is set. From the lowest int a step of −1 leaves at once, which keeps 1 value. 2147483647
        // − 2147483648 = −1 is kept, and the next value is below the range, which keeps 2.
        QTest::newRow("leaves the top") << qint64(2147483600) << qint64(10) << "2147483600"
                                        << "2147483640" << 5 << true;
        QTest::newRow("leaves the bottom") << qint64(-2147483648LL) << qint64(-1) << "-2147483648"
                                           << "-2147483648" << 1 << true;
        QTest::newRow("largest steps") << qint64(2147483647) << qint64(-2147483648LL) << "2147483647"
                                       << "-1" << 2 << true;
    }

    void linearFill()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, step);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(int, count);
        QFETCH(bool, overflow);
        const LinearFillResult fill = LinearFill(start, step);
        QCOMPARE(fill.values.size(), count);
        QCOMPARE(fill.values.constFirst(), first);
        QCOMPARE(fill.values.constLast(), last);
        QCOMPARE(fill.overflow, overflow);
    }

    // What a fill, an edit or a save must name: any step whose text is no
    // value a CV holds.
    void stepsOutOfRange()
    {
        // Step numbers are 1-based, so index 2 is step 3. The empty cell at index 9 is not listed,
        // because it is written as 0.
        QStringList values = rows({"0", "255"}, "7");
        QCOMPARE(StepsOutOfRange(values), QList<int> {});
        values[2] = QStringLiteral("256");
        values[3] = QStringLiteral("-1");
        values[9] = QString(); // an empty cell is written as 0
        values[26] = QStringLiteral("fast");
        values[27] = QStringLiteral("273");
        QCOMPARE(StepsOutOfRange(values), (QList<int> {3, 4, 27, 28}));
        // Linear Fill with step 10 from 3, and a falling fill of step -5 from 100.
        QCOMPARE(StepsOutOfRange(LinearFill(3, 10).values), (QList<int> {27, 28}));
        QCOMPARE(StepsOutOfRange(LinearFill(100, -5).values), (QList<int> {22, 23, 24, 25, 26, 27, 28}));
    }

    // What a save must refuse: an empty step that the load would pass over,
    // moving the later steps up. Empty steps at the end load in place as 0.
    void stepsWithoutValue_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QList<int>>("steps");
        QTest::newRow("all full") << rows({}, "9") << QList<int> {};
        QTest::newRow("all empty") << rows({}, "") << QList<int> {};
        QTest::newRow("empty at the end") << rows({"1", "2", "3"}, "") << QList<int> {};
        QStringList gaps = rows({}, "5");
        // Indexes 0, 6 and 7 are gaps with a value after them, which makes steps 1, 7 and 8. Index
        // 27 is empty at the end, so it loads in place and is not listed.
        gaps[0] = gaps[6] = gaps[7] = gaps[27] = QString();
        QTest::newRow("gaps, and the last step empty") << gaps << QList<int> {1, 7, 8};
        QStringList last = rows({}, "");
        last[27] = QStringLiteral("4");
        // Every step before the one full last step is a gap, which is steps 1 to 27.
        QTest::newRow("only the last step full") << last << [] {
            QList<int> steps;
            for (int step = 1; step <= 27; ++step)
                steps << step;
            return steps;
        }();
    }

    void stepsWithoutValue()
    {
        QFETCH(QStringList, values);
        QFETCH(QList<int>, steps);
        QCOMPARE(StepsWithoutValue(values), steps);
        // Whatever a save lets through comes back in its rows.
        if (steps.isEmpty() && StepsOutOfRange(values).isEmpty()) {
            const SpeedTableFile read = ReadSpeedTableFile(SpeedTableFileText(values));
            for (int row = 0; row < SpeedTableSteps; ++row)
                QCOMPARE(read.values.at(row), values.at(row).isEmpty() ? QStringLiteral("0") : values.at(row));
        }
    }

    void cellsBeforeAWriteRun_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value"); // -1: refused
        QTest::newRow("empty sends 0") << "" << 0;
        QTest::newRow("number") << "128" << 128;
        QTest::newRow("blanks") << " 9 " << 9;
        QTest::newRow("255") << "255" << 255;
        QTest::newRow("256") << "256" << -1;
        QTest::newRow("negative from a fill") << "-35" << -1;
        QTest::newRow("word") << "fast" << -1;
        QTest::newRow("a second command") << "5\nWV8=8" << -1;
    }

    void cellsBeforeAWriteRun()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        // value_or(−1) turns a refused cell into −1, matching the column's convention. An empty
        // cell sends 0, blanks around a number are trimmed, and a line break with more text after
        // it is refused.
        QCOMPARE(SpeedTableCellValue(text).value_or(-1), value);
    }
};

} // namespace

// The test runs under a QCoreApplication without a GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSpeedTable)
#include "test_speed_table.moc"
