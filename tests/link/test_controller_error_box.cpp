// The controller-error box's rule on the fake clock: one box at a time, a
// quiet of five seconds after each, and no error line lost to the quiet.
#include "controller_error_box.h"
#include "fake_clock.h"
#include "scripted_dialogs.h"

#include <QTest>

#include <algorithm>

using Common::MsgButtons;
using Common::MsgKind;
using Common::MsgResult;
using Link::ControllerErrorBox;

namespace {

// At a time (ms since the start), an error line arrives, or, with no line,
// a tick of the window looks for a line kept back. A line and a tick at
// the same time: the line first. A step whose time passed while a box was
// open comes as the box closes.
struct Step
{
    qint64 atMs = 0;
    QByteArray line;
};

// A box: when it opened, and its text.
struct Shown
{
    qint64 atMs = 0;
    QString text;
};

} // namespace

Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(QList<Shown>)

namespace {

Step line(qint64 atMs, const QByteArray &text)
{
    return {atMs, text};
}

Step tick(qint64 atMs)
{
    return {atMs, {}};
}

// Ticks every 50 ms from first to last, both included.
QList<Step> ticks(qint64 first, qint64 last)
{
    QList<Step> steps;
    for (qint64 at = first; at <= last; at += 50)
        steps << tick(at);
    return steps;
}

QString boxText(const char *line, int more = 0)
{
    return ControllerErrorBox::Text(line, more);
}

class TestControllerErrorBox : public QObject
{
    Q_OBJECT

private slots:
    void theTextIsTheLineAndHowManyMoreCame_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("more");
        QTest::addColumn<QString>("text");
        QTest::newRow("alone") << QByteArray("!Bad command") << 0 << "Controller error: !Bad command";
        QTest::newRow("one more")
            << QByteArray("!Booster B overheated") << 1
            << "Controller error: !Booster B overheated (and 1 more since the last box)";
        QTest::newRow("many more") << QByteArray("!E7") << 3
                                   << "Controller error: !E7 (and 3 more since the last box)";
        QTest::newRow("bytes as Latin-1")
            << QByteArray("!\xb0") << 0 << QString::fromUtf8("Controller error: !°");
    }

    void theTextIsTheLineAndHowManyMoreCame()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, more);
        QFETCH(QString, text);
        QCOMPARE(ControllerErrorBox::Text(line, more), text);
    }

    void aLineInTheQuietIsShownWhenItEnds_data()
    {
        QTest::addColumn<int>("openMs"); // how long each box stays open
        QTest::addColumn<QByteArray>("whileOpen"); // a line that comes while each box is open
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QList<Shown>>("boxes");

        QTest::newRow("a lone line: at once") << 0 << QByteArray() << QList<Step> {line(0, "!Bad command")}
                                              << QList<Shown> {{0, boxText("!Bad command")}};

        // The second fault 2 s after the first box closed: shown on the
        // first tick 5 s after that close, not before.
        QTest::newRow("a one-off second fault: when the quiet ends")
            << 1000 << QByteArray()
            << QList<Step> {line(0, "!Track A short circuit"), tick(1050),
                   line(3000, "!Booster B overheated"), tick(3050), tick(5950), tick(5999), tick(6000),
                   tick(6050), tick(20000)}
            << QList<Shown> {
                   {0, boxText("!Track A short circuit")}, {6000, boxText("!Booster B overheated")}};

        // A line every 100 ms for 12 s, a tick every 50 ms: one box every
        // 5 s, each the latest line with the count of those not shown.
        QList<Step> storm;
        for (qint64 at = 0; at <= 12000; at += 50) {
            if (at % 100 == 0)
                storm << line(at, "!E" + QByteArray::number(at / 100));
            storm << tick(at);
        }
        QTest::newRow("a storm: one box each 5 s, the latest with the count")
            << 0 << QByteArray() << storm
            << QList<Shown> {{0, boxText("!E0")}, {5000, boxText("!E50", 49)}, {10000, boxText("!E100", 49)}};
        QTest::newRow("a storm and boxes left open a while")
            << 1500 << QByteArray() << storm
            << QList<Shown> {{0, boxText("!E0")}, {6500, boxText("!E65", 64)}};

        QTest::newRow("nothing kept: the ticks show nothing")
            << 1000 << QByteArray() << QList<Step> {line(0, "!Bad command")} + ticks(50, 30000)
            << QList<Shown> {{0, boxText("!Bad command")}};

        // The honest neighbour: a line after the quiet is shown as it comes,
        // as before, with no tick needed and nothing added to it.
        QTest::newRow("a line after the quiet: at once, as it was")
            << 1000 << QByteArray()
            << QList<Step> {line(0, "!A"), line(6000, "!B"), line(12000, "!C"), tick(12050),
                   line(60000, "!D")}
            << QList<Shown> {{0, boxText("!A")}, {6000, boxText("!B")}, {12000, boxText("!C")},
                   {60000, boxText("!D")}};

        QTest::newRow("several in the quiet: the latest, the others counted")
            << 0 << QByteArray()
            << QList<Step> {line(0, "!A"), line(1000, "!B"), line(2000, "!C"), line(3000, "!D"), tick(4999),
                   tick(5000), tick(5050)}
            << QList<Shown> {{0, boxText("!A")}, {5000, boxText("!D", 2)}};

        QTest::newRow("one kept, then a line after the quiet before any tick: the new one, counting the kept")
            << 0 << QByteArray()
            << QList<Step> {line(0, "!A"), line(1000, "!B"), line(6000, "!C"), tick(6050)}
            << QList<Shown> {{0, boxText("!A")}, {6000, boxText("!C", 1)}};

        QTest::newRow("kept, and no tick once the quiet is over: still kept")
            << 0 << QByteArray() << QList<Step> {line(0, "!A"), line(1000, "!B"), tick(4999)}
            << QList<Shown> {{0, boxText("!A")}};

        // A line read while a box is open (a window's tick runs inside it)
        // never opens a second box; it waits for the quiet after this one.
        QTest::newRow("a line while the box is open: after its quiet")
            << 2000 << QByteArray("!While open") << QList<Step> {line(0, "!A")} + ticks(2000, 7000)
            << QList<Shown> {{0, boxText("!A")}, {7000, boxText("!While open")}};
    }

    void aLineInTheQuietIsShownWhenItEnds()
    {
        QFETCH(int, openMs);
        QFETCH(QByteArray, whileOpen);
        QFETCH(QList<Step>, steps);
        QFETCH(QList<Shown>, boxes);

        FakeClock clock;
        ScriptedDialogs dialogs;
        ControllerErrorBox box;
        QList<qint64> openedAt;
        bool open = false;
        bool secondBox = false;
        for (const Shown &shown : boxes) {
            dialogs.expectMessage(MsgKind::Error, shown.text, MsgButtons::Ok, MsgResult::Ok, [&] {
                secondBox = secondBox || open;
                open = true;
                openedAt << clock.elapsed;
                if (!whileOpen.isEmpty()) {
                    secondBox = secondBox || box.Show(whileOpen);
                    secondBox = secondBox || box.ShowHeld();
                }
                clock.advance(openMs);
                open = false;
            });
        }
        for (const Step &step : steps) {
            // What came while a box was open is handled as it closes.
            clock.advance(std::max<qint64>(0, step.atMs - clock.elapsed));
            const int before = int(dialogs.boxes().size());
            const bool shown = step.line.isEmpty() ? box.ShowHeld() : box.Show(step.line);
            QCOMPARE(shown, dialogs.boxes().size() > before);
        }
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        QVERIFY(!secondBox);
        QList<qint64> expectedAt;
        for (const Shown &shown : boxes)
            expectedAt << shown.atMs;
        QCOMPARE(openedAt, expectedAt);
    }

    void aKeptLineGoesWithItsWindowAndItsConnection_data()
    {
        QTest::addColumn<int>("then"); // the connection open from then on, or -1: the window closes
        QTest::addColumn<bool>("tick"); // after the quiet a tick comes first, else a new line
        QTest::addColumn<QString>("shown"); // the box after the quiet

        QTest::newRow("the window closes, a tick") << -1 << true << QString();
        QTest::newRow("the window closes, a new line") << -1 << false << boxText("!C");
        QTest::newRow("another connection, a tick") << 2 << true << QString();
        QTest::newRow("another connection, a new line") << 2 << false << boxText("!C");
        QTest::newRow("the connection lost, a tick") << 0 << true << QString();
        // The neighbour: the same connection, the window open, as before.
        QTest::newRow("the same connection, a tick") << 1 << true << boxText("!B");
        QTest::newRow("the same connection, a new line") << 1 << false << boxText("!C", 1);
    }

    void aKeptLineGoesWithItsWindowAndItsConnection()
    {
        QFETCH(int, then);
        QFETCH(bool, tick);
        QFETCH(QString, shown);
        FakeClock clock;
        ScriptedDialogs dialogs;
        quint64 connection = 1;
        ControllerErrorBox box([&connection] { return connection; });
        dialogs.expectMessage(MsgKind::Error, boxText("!A"), MsgButtons::Ok);
        QVERIFY(box.Show("!A"));
        clock.advance(1000);
        QVERIFY(!box.Show("!B"));
        QVERIFY(box.Holding());
        if (then < 0)
            box.Drop();
        else
            connection = quint64(then);
        clock.advance(5000);
        if (!shown.isEmpty())
            dialogs.expectMessage(MsgKind::Error, shown, MsgButtons::Ok);
        QCOMPARE(tick ? box.ShowHeld() : box.Show("!C"), !shown.isEmpty());
        QVERIFY(!box.Holding());
        QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
    }
};

} // namespace

QTEST_GUILESS_MAIN(TestControllerErrorBox)
#include "test_controller_error_box.moc"
