/*
 * Checks that SpeedStepsFor accepts only exactly "Y" or "J", rejecting other letters, lowercase,
 * longer or empty text, and that SpeedStepsHint prints the speed's magnitude with the step count.
 */
#include "track_replies.h"

#include <QTest>

namespace {

class TestTrackReplies : public QObject
{
    Q_OBJECT

private slots:
    void speedStepLetters()
    {
        const auto steps28 = SpeedStepsFor("Y");
        QVERIFY(steps28);
        QCOMPARE(steps28->maximum, 28);
        QCOMPARE(steps28->frequency, 2);
        // A reverse speed of -5 shows as 5.
        QCOMPARE(SpeedStepsHint(*steps28, -5), QStringLiteral("SPEED 5, 28 STEPS"));
        const auto steps128 = SpeedStepsFor("J");
        QVERIFY(steps128);
        QCOMPARE(steps128->maximum, 126);
        QCOMPARE(steps128->frequency, 10);
        // A maximum of 126 still reads as 128 steps.
        QCOMPARE(SpeedStepsHint(*steps128, 100), QStringLiteral("SPEED 100, 128 STEPS"));
        // The most negative int must print as 2147483648, not overflow.
        QCOMPARE(SpeedStepsHint(*steps128, std::numeric_limits<int>::min()),
            QStringLiteral("SPEED 2147483648, 128 STEPS"));
        QVERIFY(!SpeedStepsFor("X"));
        QVERIFY(!SpeedStepsFor("y"));
        QVERIFY(!SpeedStepsFor("YJ"));
        QVERIFY(!SpeedStepsFor(""));
    }
};

} // namespace

QTEST_GUILESS_MAIN(TestTrackReplies)
#include "test_track_replies.moc"
