/*
 * Checks PlayEvent, which turns one timetable event into the entries queued for the controller. It
 * takes the event's fields in braces, a PlayContext holding the point and engine names and the
 * speed step limit, the address of the engine selected last, which it reads and updates, and the
 * event's row for its message. Either entries come back with an empty problem, or no entries come
 * back with a problem text naming the row.
 */
#include "event_commands.h"

#include <QTest>

using Timetable::EventEntries;
using Timetable::PlayContext;

namespace {

// Default names with two renamed so lookups by name can be checked: point entry 9 holds "Yard",
// engine entry 6 holds "Big Boy", and speeds go to 28 steps.
PlayContext context()
{
    PlayContext c;
    c.pointNames = DefaultNames(PointCount);
    c.pointNames[9] = QStringLiteral("Yard");
    c.engineNames = DefaultNames(127);
    c.engineNames[6] = QStringLiteral("Big Boy");
    c.maxSpeedStep = 28;
    return c;
}

class TestEventCommands : public QObject
{
    Q_OBJECT

private slots:
    void eventsQueueTheirEntries_data()
    {
        QTest::addColumn<QString>("decoder");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<QByteArray>>("entries");
        using L = QList<QByteArray>;
        // A negative speed selects reverse and sends its size: "SPEED -12" gives E3, then "<<",
        // then S12; zero and positive speeds go forward.
        QTest::newRow("speed forward") << DecoderEngine << "3"
                                       << "SPEED 5" << L {"E3\n", ">>", "S5\n"};
        QTest::newRow("speed reverse") << DecoderEngine << "3"
                                       << "SPEED -12" << L {"E3\n", "<<", "S12\n"};
        QTest::newRow("speed zero") << DecoderEngine << "3"
                                    << "SPEED 0" << L {"E3\n", ">>", "S0\n"};
        QTest::newRow("top speed") << DecoderEngine << "3"
                                   << "SPEED 28" << L {"E3\n", ">>", "S28\n"};
        // Single-step commands such as stop and the speed steps carry no line end, unlike the
        // commands with a value.
        QTest::newRow("stop") << DecoderEngine << "3"
                              << "STOP" << L {"E3\n", "00"};
        QTest::newRow("speed up") << DecoderEngine << "3"
                                  << "SPEED+" << L {"E3\n", "+"};
        QTest::newRow("slow down") << DecoderEngine << "3"
                                   << "SPEED-" << L {"E3\n", "-"};
        QTest::newRow("forward") << DecoderEngine << "3"
                                 << "FORWARD" << L {"E3\n", ">>"};
        QTest::newRow("reverse") << DecoderEngine << "3"
                                 << "REVERSE" << L {"E3\n", "<<"};
        QTest::newRow("light on") << DecoderEngine << "3"
                                  << "FL ON" << L {"E3\n", "F0=1\n"};
        QTest::newRow("light off") << DecoderEngine << "3"
                                   << "FL OFF" << L {"E3\n", "F0=0\n"};
        QTest::newRow("F28 off") << DecoderEngine << "3"
                                 << "F28 OFF" << L {"E3\n", "F28=0\n"};
        QTest::newRow("F1 on") << DecoderEngine << "3"
                               << "F1 ON" << L {"E3\n", "F1=1\n"};
        // Names match in any case, and the entry found is sent one up: "BIG BOY" sits at entry 6
        // and selects E7, as "yard" at point entry 9 gives AC10.
        QTest::newRow("named engine, any case") << DecoderEngine << "BIG BOY"
                                                << "STOP" << L {"E7\n", "00"};
        // A name in neither list plays as address 0 rather than being refused.
        QTest::newRow("unknown engine plays as 0") << DecoderEngine << "Nobody"
                                                   << "STOP" << L {"E0\n", "00"};
        // An action the table does not know still selects the engine, and sends nothing more.
        QTest::newRow("unlisted action selects only") << DecoderEngine << "3"
                                                      << "WHISTLE" << L {"E3\n"};
        // Stop all sends two "H" entries and selects no engine.
        QTest::newRow("stop all") << DecoderEngine << AddressAll << ActionStopAll << L {"H", "H"};
        QTest::newRow("points") << DecoderPoints << "5"
                                << "3" << L {"AC5=3\n"};
        QTest::newRow("named point") << DecoderPoints << "yard"
                                     << "7" << L {"AC10=7\n"};
        QTest::newRow("point 512") << DecoderPoints << "512"
                                   << "0" << L {"AC512=0\n"};
        QTest::newRow("unknown point plays as 0") << DecoderPoints << "Nowhere"
                                                  << "1" << L {"AC0=1\n"};
        QTest::newRow("all stop") << DecoderAllStop << AddressAll << ActionAllStop << L {"!", "!"};
        // The all-stop kind sends its two entries whatever address and action it holds, even empty
        // ones.
        QTest::newRow("all stop reads nothing else") << DecoderAllStop << ""
                                                     << "" << L {"!", "!"};
        // Both the repeat action and a decoder kind nothing handles queue nothing, still with no
        // problem, as the check below asserts for every row.
        QTest::newRow("repeat sends nothing") << DecoderTimetable << "" << ActionRepeat << L {};
        QTest::newRow("unknown kind") << "SIGNAL"
                                      << "3"
                                      << "1" << L {};
    }

    void eventsQueueTheirEntries()
    {
        QFETCH(QString, decoder);
        QFETCH(QString, address);
        QFETCH(QString, action);
        QFETCH(QList<QByteArray>, entries);
        QByteArray last;
        // last starts empty on each row, so every engine row selects its engine.
        const EventEntries played = PlayEvent({"2.00", decoder, address, action, {}}, context(), last, 1);
        QCOMPARE(played.entries, entries);
        QVERIFY(played.problem.isEmpty());
    }

    void anEngineIsSelectedOnlyWhenItChanges()
    {
        QByteArray last;
        const PlayContext c = context();
        QCOMPARE(PlayEvent({"1", DecoderEngine, "3", "SPEED 5", {}}, c, last, 1).entries,
            (QList<QByteArray> {"E3\n", ">>", "S5\n"}));
        // last keeps the address text as the event gave it.
        QCOMPARE(last, QByteArray("3"));
        // The same engine as before: only the light command is sent.
        QCOMPARE(PlayEvent({"2", DecoderEngine, "3", "FL ON", {}}, c, last, 2).entries,
            (QList<QByteArray> {"F0=1\n"}));
        // Other kinds in between do not change the selection.
        PlayEvent({"3", DecoderPoints, "1", "1", {}}, c, last, 3);
        PlayEvent({"3", DecoderEngine, AddressAll, ActionStopAll, {}}, c, last, 4);
        // Points and stop all in between left last at "3", so the stop needs no selection.
        QCOMPARE(
            PlayEvent({"4", DecoderEngine, "3", "STOP", {}}, c, last, 5).entries, (QList<QByteArray> {"00"}));
        // A different address selects again and becomes the new last.
        QCOMPARE(PlayEvent({"5", DecoderEngine, "4", "STOP", {}}, c, last, 6).entries,
            (QList<QByteArray> {"E4\n", "00"}));
        QCOMPARE(last, QByteArray("4"));
    }

    // Only a hand-edited file can hold these; nothing of them reaches the wire.
    void unplayableActionsAreSkippedWithAMessage_data()
    {
        QTest::addColumn<QString>("decoder");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("maxSpeedStep");
        QTest::newRow("speed not a number") << DecoderEngine << "SPEED fast" << 28;
        // Text after a line break would otherwise travel as a further command, so a speed or a
        // function must fill the action to its end.
        QTest::newRow("speed with trailing text") << DecoderEngine << "SPEED 5\nE0" << 28;
        QTest::newRow("speed with a plus") << DecoderEngine << "SPEED +5" << 28;
        // The limit is on the speed's size in either direction: 29 fails with 28 steps, and -127
        // fails with 126 steps.
        QTest::newRow("speed above 28 steps") << DecoderEngine << "SPEED 29" << 28;
        QTest::newRow("speed above 126 steps") << DecoderEngine << "SPEED -127" << 126;
        QTest::newRow("fraction") << DecoderEngine << "SPEED 2.5" << 28;
        QTest::newRow("empty speed") << DecoderEngine << "SPEED " << 28;
        QTest::newRow("text before the speed") << DecoderEngine << "XSPEED 5" << 28;
        // Functions reach 28 only, are written without leading zeros, and take ON or OFF in upper
        // case.
        QTest::newRow("function 29") << DecoderEngine << "F29 ON" << 28;
        QTest::newRow("function with leading zero") << DecoderEngine << "F05 ON" << 28;
        QTest::newRow("function state") << DecoderEngine << "F3 DIM" << 28;
        QTest::newRow("function state lower case") << DecoderEngine << "FL on" << 28;
        QTest::newRow("function without state") << DecoderEngine << "F3" << 28;
        QTest::newRow("function with text after") << DecoderEngine << "F3 ON\nPA0" << 28;
        QTest::newRow("light name") << DecoderEngine << "FLX ON" << 28;
        // For play, point values 8, -1 and empty are refused, as is a value followed by a line
        // break.
        QTest::newRow("point value 8") << DecoderPoints << "8" << 28;
        QTest::newRow("point value -1") << DecoderPoints << "-1" << 28;
        QTest::newRow("point value empty") << DecoderPoints << "" << 28;
        QTest::newRow("point value with a command") << DecoderPoints << "1\nPA0" << 28;
    }

    void unplayableActionsAreSkippedWithAMessage()
    {
        QFETCH(QString, decoder);
        QFETCH(QString, action);
        QFETCH(int, maxSpeedStep);
        PlayContext c = context();
        c.maxSpeedStep = maxSpeedStep;
        // Preset to "9" so the check below shows that a skipped event leaves the selection alone.
        QByteArray last = "9";
        const EventEntries played = PlayEvent({"1", decoder, "3", action, {}}, c, last, 4);
        QVERIFY(played.entries.isEmpty());
        // The message names the row passed as the last argument, 4, and quotes the action as
        // stored.
        QCOMPARE(played.problem,
            QStringLiteral("Time table event on row 4 skipped: the action \"%1\" cannot be sent.")
                .arg(action));
        QCOMPARE(last, QByteArray("9"));
    }

    void speedsUpTo126WithTheLargerRange()
    {
        PlayContext c = context();
        c.maxSpeedStep = 126;
        QByteArray last;
        // With 126 steps the largest size, 126, is played, reversed by its sign as before.
        QCOMPARE(PlayEvent({"1", DecoderEngine, "3", "SPEED -126", {}}, c, last, 1).entries,
            (QList<QByteArray> {"E3\n", "<<", "S126\n"}));
    }
};

} // namespace

QTEST_APPLESS_MAIN(TestEventCommands)
#include "test_event_commands.moc"
