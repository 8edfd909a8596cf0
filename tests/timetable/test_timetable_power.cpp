/*
 * Checks the command text PowerCommand builds from whether output A is on, the number of outputs
 * and the alt flag.
 */
#include "timetable_power.h"

#include <QTest>

namespace {

class TestTimetablePower : public QObject
{
    Q_OBJECT

private slots:
    // With aOn set the command names B whenever there are two outputs, alt or not; with aOn clear
    // it names B only for two outputs with alt, e.g. false, 2, true gives "PA1\nPB1\n".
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

} // namespace

QTEST_APPLESS_MAIN(TestTimetablePower)
#include "test_timetable_power.moc"
