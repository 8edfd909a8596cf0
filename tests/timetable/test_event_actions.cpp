/*
 * Checks the two-way mapping between an entry of the engine editor's command list, with its speed,
 * and the action text an event stores: EngineActionFor writes the text, PresetForAction reads it
 * back into a command index and an optional speed, and PointValuePreset reads a point's value.
 */
#include "event_actions.h"

#include <QTest>

namespace {

class TestEventActions : public QObject
{
    Q_OBJECT

private slots:
    void commandsGiveTheirActions_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("speed");
        QTest::addColumn<QString>("action");
        QTest::newRow("stop all") << 0 << 1 << "STOP ALL";
        QTest::newRow("stop") << 1 << 1 << "STOP";
        QTest::newRow("slow down") << 2 << 1 << "SPEED-";
        QTest::newRow("speed up") << 3 << 1 << "SPEED+";
        QTest::newRow("set speed 12") << 4 << 12 << "SPEED 12";
        QTest::newRow("set speed -5") << 4 << -5 << "SPEED -5";
        QTest::newRow("forward") << 5 << 1 << "FORWARD";
        QTest::newRow("reverse") << 6 << 1 << "REVERSE";
        QTest::newRow("FL on") << 7 << 1 << "FL ON";
        QTest::newRow("FL off") << 8 << 1 << "FL OFF";
        QTest::newRow("F1 on") << 9 << 1 << "F1 ON";
        QTest::newRow("F28 off") << 64 << 1 << "F28 OFF";
        // An index outside the list, below or above it, writes no action at all.
        QTest::newRow("none chosen") << -1 << 1 << "";
        QTest::newRow("past the list") << 65 << 1 << "";
    }

    void commandsGiveTheirActions()
    {
        QFETCH(int, index);
        QFETCH(int, speed);
        QFETCH(QString, action);
        QCOMPARE(EngineActionFor(index, speed), action);
        // Every action written presets its own command again.
        if (!action.isEmpty()) {
            // Each written action must read back to the row it came from.
            const auto preset = PresetForAction(action);
            QVERIFY(preset);
            QCOMPARE(preset->commandIndex, index);
            // Only the set-speed command carries its speed back; other rows pass speed 1, which
            // their text does not hold.
            if (index == CommandSetSpeed)
                QCOMPARE(preset->speed, std::optional<int>(speed));
        }
    }

    void actionsPresetTheirCommand_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("index");
        // Text that matches no command still gives a preset, with index 4 and no speed, so these
        // rows check the fallback rather than a match.
        QTest::newRow("unknown action") << "WHISTLE" << 4;
        QTest::newRow("lower case") << "fl on" << 4;
        QTest::newRow("speed text") << "SPEEDY" << 4;
    }

    void actionsPresetTheirCommand()
    {
        QFETCH(QString, action);
        QFETCH(int, index);
        // Dereferenced directly, as every row here must give a preset.
        QCOMPARE(PresetForAction(action)->commandIndex, index);
        QVERIFY(!PresetForAction(action)->speed);
    }

    void unreadableSpeedsAndPointValuesStopTheEdit()
    {
        // A speed that does not read as a number gives no preset at all, unlike unknown text.
        QVERIFY(!PresetForAction("SPEED fast"));
        QCOMPARE(PointValuePreset("3"), std::optional<int>(3));
        QCOMPARE(PointValuePreset("-1"), std::optional<int>(-1));
        // -2 and 8 are refused on either side of the values taken, and text is refused as well.
        QVERIFY(!PointValuePreset("8"));
        QVERIFY(!PointValuePreset("-2"));
        QVERIFY(!PointValuePreset("open"));
    }
};

} // namespace

QTEST_APPLESS_MAIN(TestEventActions)
#include "test_event_actions.moc"
