/*
 * Checks ParseTrackStatus on the controller's track status lines, which give the state of outputs
 * A and B and a current reading, and PowerCommand on the same rows as its own test. Each row
 * passes a raw line and compares the parsed fields, or checks that the line is refused.
 */
#include "timetable_status.h"

#include <QTest>

class TestTimetableStatus : public QObject
{
    Q_OBJECT

private slots:
    // Character 3 is A's mark and character 4 is B's: the upper-case letter means on, '-' or a
    // lower-case letter off, and '*' off with overload set. From character 6 on, all digits give
    // the number with "mA" and no leading zeros, text not starting with a digit is kept as it
    // stands, and digits followed by anything else, or too many digits, give "TS ERROR".
    void statusLinesGiveTheOutputsAndTheCurrent_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("overload");
        QTest::addColumn<bool>("aOn");
        QTest::addColumn<bool>("bOn");
        QTest::addColumn<QString>("current");
        QTest::newRow("both on") << QByteArray("TS:AB:250") << false << true << true << "250mA";
        QTest::newRow("leading zero") << QByteArray("TS:AB:0123") << false << true << true << "123mA";
        QTest::newRow("both off") << QByteArray("TS:--:0") << false << false << false << "0mA";
        QTest::newRow("A overload") << QByteArray("TS:*B:900") << true << false << true << "900mA";
        QTest::newRow("B overload") << QByteArray("TS:A*:900") << true << true << false << "900mA";
        QTest::newRow("no sensor") << QByteArray("TS:AB:NO-INA219") << false << true << true << "NO-INA219";
        QTest::newRow("digits then text") << QByteArray("TS:AB:12x") << false << true << true << "TS ERROR";
        QTest::newRow("carriage return") << QByteArray("TS:AB:12\r") << false << true << true << "TS ERROR";
        QTest::newRow("too large") << QByteArray("TS:AB:99999999999") << false << true << true << "TS ERROR";
        // Character 5 is skipped whatever it is, so "TS:AB5-7" yields "-7", kept as text since it
        // does not start with a digit.
        QTest::newRow("sixth character skipped") << QByteArray("TS:AB5-7") << false << true << true << "-7";
        QTest::newRow("lower case marks") << QByteArray("TS:ab:1") << false << false << false << "1mA";
    }

    void statusLinesGiveTheOutputsAndTheCurrent()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, overload);
        QFETCH(bool, aOn);
        QFETCH(bool, bOn);
        QFETCH(QString, current);
        const auto status = ParseTrackStatus(line);
        QVERIFY(status);
        QCOMPARE(status->overload, overload);
        QCOMPARE(status->trackAOn, aOn);
        QCOMPARE(status->trackBOn, bOn);
        QCOMPARE(status->current, current);
    }

    // A line is taken only if it begins with upper-case "TS:" at its very first byte and has more
    // than six characters, so "TS:AB:" with no reading is refused.
    void otherLinesAreNotStatusLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("six characters") << QByteArray("TS:AB:");
        QTest::newRow("other prefix") << QByteArray("ES:3:0:0:0:0:0:0:Y:0");
        QTest::newRow("lower case prefix") << QByteArray("ts:AB:100");
        QTest::newRow("prefix later") << QByteArray(" TS:AB:100");
        QTest::newRow("empty") << QByteArray();
    }

    void otherLinesAreNotStatusLines()
    {
        QFETCH(QByteArray, line);
        QVERIFY(!ParseTrackStatus(line));
    }

    // Same rows as the power test: only aOn clear with one output, or without alt, leaves B out.
    void powerCommandFollowsTheOutputsAndAlt_data()
    {
        QTest::addColumn<bool>("aOn");
        QTest::addColumn<int>("outputs");
        QTest::addColumn<bool>("alt");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("on, one output") << true << 1 << false << QByteArray("PA0\n");
        QTest::newRow("on, one output, alt") << true << 1 << true << QByteArray("PA0\n");
        QTest::newRow("on, two outputs") << true << 2 << false << QByteArray("PA0\nPB0\n");
        QTest::newRow("on, two outputs, alt") << true << 2 << true << QByteArray("PA0\nPB0\n");
        QTest::newRow("off, two outputs, alt") << false << 2 << true << QByteArray("PA1\nPB1\n");
        QTest::newRow("off, two outputs") << false << 2 << false << QByteArray("PA1\n");
        QTest::newRow("off, one output, alt") << false << 1 << true << QByteArray("PA1\n");
        QTest::newRow("off, one output") << false << 1 << false << QByteArray("PA1\n");
    }

    void powerCommandFollowsTheOutputsAndAlt()
    {
        QFETCH(bool, aOn);
        QFETCH(int, outputs);
        QFETCH(bool, alt);
        QFETCH(QByteArray, command);
        QCOMPARE(PowerCommand(aOn, outputs, alt), command);
    }
};

QTEST_APPLESS_MAIN(TestTimetableStatus)
#include "test_timetable_status.moc"
