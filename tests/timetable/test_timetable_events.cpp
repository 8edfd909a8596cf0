/*
 * Checks the functions behind timetable events: finding a name in a list of names, writing and
 * reading event times as text, and the fixed list of engine command names. Each test calls them
 * directly on plain values.
 */
#include "timetable_events.h"

#include <QTest>

namespace {

class TestTimetableEvents : public QObject
{
    Q_OBJECT

private slots:
    // DefaultNames(10) gives "1" to "10", so a name's address is its index plus one, and a name
    // found nowhere gives 0 (index -1). Matching ignores ASCII case, so "Twin" matches entries 7
    // and 8 and the first, 7, wins; "5" finds nothing once entry 5 is renamed.
    void namesBecomeAddressesByTheirFirstEntry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("address");
        QTest::newRow("default name") << "3" << 3;
        QTest::newRow("renamed") << "Shunter" << 5;
        QTest::newRow("any ASCII case") << "sHUNTER" << 5;
        QTest::newRow("first of two equal names") << "Twin" << 7;
        QTest::newRow("old name of a renamed entry") << "5" << 0;
        QTest::newRow("in no entry") << "Nobody" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("no case folding beyond ASCII") << QString::fromUtf8("\xc3\xa9tang") << 0;
        QTest::newRow("exact beyond ASCII") << QString::fromUtf8("\xc3\x89tang") << 9;
    }

    void namesBecomeAddressesByTheirFirstEntry()
    {
        QFETCH(QString, name);
        QFETCH(int, address);
        QStringList names = DefaultNames(10);
        names[4] = QStringLiteral("Shunter");
        names[6] = QStringLiteral("Twin");
        names[7] = QStringLiteral("twin");
        names[8] = QString::fromUtf8("\xc3\x89tang");
        QCOMPARE(NameToAddress(names, name), address);
        QCOMPARE(NameToIndex(names, name), address - 1);
    }

    void timesAreWrittenWithTwoDecimalsAndAPoint_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("12.3") << 12.3 << "12.30";
        QTest::newRow("7") << 7.0 << "7.00";
        QTest::newRow("0.1") << 0.1 << "0.10";
        QTest::newRow("9999") << 9999.0 << "9999.00";
    }

    void timesAreWrittenWithTwoDecimalsAndAPoint()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(FormatTime(seconds), text);
        QCOMPARE(ReadTime(text), std::optional<double>(seconds));
    }

    // Seven fixed commands come first, then an On and an Off for FL and for each of F1 to F28: 7 +
    // 2 + 2 × 28 = 65, with F28 On at 63.
    void theEngineCommandsStandInListOrder()
    {
        const QStringList names = EngineCommandNames();
        QCOMPARE(names.size(), 65);
        QCOMPARE(names.mid(0, 11),
            (QStringList {"Stop All", "Stop", "Slow Down", "Speed Up", "Set Speed", "Forward", "Reverse",
                "FL On", "FL Off", "F1 On", "F1 Off"}));
        QCOMPARE(names.at(7 + 2 * 28), QStringLiteral("F28 On"));
        QCOMPARE(names.at(8 + 2 * 28), QStringLiteral("F28 Off"));
    }
};

} // namespace

QTEST_APPLESS_MAIN(TestTimetableEvents)
#include "test_timetable_events.moc"
