#include "clock.h"

#include <QTest>
#include <QTimer>

namespace {

// The system clock's wait for events, in real time. A sentinel timer set far
// beyond what a correct wait takes tells a wait that ended by itself from one
// that ended only because something else came much later: no assertion here
// depends on how fast the machine is.
class TestClock : public QObject
{
    Q_OBJECT

    static constexpr int SentinelMs = 30000;

    static void startSentinel(QTimer &sentinel)
    {
        sentinel.setSingleShot(true);
        sentinel.start(SentinelMs);
    }

private slots:
    void aWaitEndsWithTheFirstEventThatComes()
    {
        QTimer sentinel;
        startSentinel(sentinel);
        bool handled = false;
        QTimer::singleShot(0, this, [&handled] { handled = true; });
        WaitForEvents(2 * SentinelMs);
        QVERIFY(handled);
        QVERIFY(sentinel.isActive());
    }

    void aWaitThatNothingInterruptsEndsAtItsOwnTime()
    {
        QTimer sentinel;
        startSentinel(sentinel);
        WaitForEvents(5);
        QVERIFY(sentinel.isActive());
    }

    void aWaitOfNoTimeHandlesWhatIsWaitingAndNeverBlocks()
    {
        QTimer sentinel;
        startSentinel(sentinel);
        bool handled = false;
        QTimer::singleShot(0, this, [&handled] { handled = true; });
        WaitForEvents(0);
        QVERIFY(handled);
        WaitForEvents(0); // nothing is waiting now
        QVERIFY(sentinel.isActive());
    }
};

} // namespace

QTEST_GUILESS_MAIN(TestClock)
#include "test_clock.moc"
