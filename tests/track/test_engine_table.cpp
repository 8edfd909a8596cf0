/*
 * Qt Test cases for EngineTable, a per-address store of function labels, volume, speed step mode
 * and potentiometer number. Addresses 1 to 10239 hold values; any other address reads back the
 * defaults, and the setters ignore it. The cases pin down the defaults (FL for function 0, then F1
 * to F28, volume 0, mode X, pot 0), pending step letters that are taken once, byte range checks,
 * labels set for one engine or for all, and ChangedLabels.
 */
#include "engine_table.h"

#include <QTest>

using Track::EngineTable;

namespace {

class TestEngineTable : public QObject
{
    Q_OBJECT

private slots:
    // The addresses cover both ends of the range and both sides of 127/128.
    void everyAddressStartsWithTheDefaults()
    {
        const EngineTable table;
        for (const int address : {1, 3, 127, 128, 10239}) {
            QCOMPARE(table.FunctionLabel(address, 0), QStringLiteral("FL"));
            QCOMPARE(table.FunctionLabel(address, 1), QStringLiteral("F1"));
            QCOMPARE(table.FunctionLabel(address, 28), QStringLiteral("F28"));
            QCOMPARE(table.Volume(address), std::uint8_t(0));
            QCOMPARE(table.SpeedStepMode(address), 'X');
            QCOMPARE(table.EnginePot(address), std::uint8_t(0));
        }
    }

    // Rows give zero, one past the top, a negative value and values far past the top; each row
    // runs every setter and then checks that nothing was stored.
    void addressesOutsideTheRangeReadAsDefaultsAndAreNeverWritten_data()
    {
        QTest::addColumn<int>("address");
        QTest::newRow("0") << 0;
        QTest::newRow("10240") << 10240;
        QTest::newRow("-1") << -1;
        QTest::newRow("65535") << 65535;
        QTest::newRow("huge") << 2'000'000'000;
    }

    // Reads at the bad address still give defaults and no pending step letter. The checks on 1 and
    // 10239 show that a bad address is not folded onto an edge of the range.
    void addressesOutsideTheRangeReadAsDefaultsAndAreNeverWritten()
    {
        QFETCH(int, address);
        EngineTable table;
        table.SetFunctionLabel(address, 5, QStringLiteral("Horn"));
        table.SetVolume(address, 200);
        table.SetSpeedStepMode(address, 'j');
        table.SetEnginePot(address, 3);
        QCOMPARE(table.FunctionLabel(address, 5), QStringLiteral("F5"));
        QCOMPARE(table.Volume(address), std::uint8_t(0));
        QCOMPARE(table.SpeedStepMode(address), 'X');
        QCOMPARE(table.TakePendingStepLetter(address), '\0');
        QCOMPARE(table.EnginePot(address), std::uint8_t(0));
        // Neighbours at the edges of the range stay untouched.
        QCOMPARE(table.FunctionLabel(1, 5), QStringLiteral("F5"));
        QCOMPARE(table.FunctionLabel(10239, 5), QStringLiteral("F5"));
        QCOMPARE(table.Volume(10239), std::uint8_t(0));
    }

    // Function numbers run from 0 to 28. Both 29 and -1 are refused, for one engine and for all,
    // and reading them gives an empty string rather than a default label.
    void functionsOutsideTheRangeAreRefused()
    {
        EngineTable table;
        table.SetFunctionLabel(3, 29, QStringLiteral("x"));
        table.SetFunctionLabel(3, -1, QStringLiteral("x"));
        table.SetFunctionLabelForAll(29, QStringLiteral("x"));
        QCOMPARE(table.FunctionLabel(3, 29), QString());
        QCOMPARE(table.FunctionLabel(3, -1), QString());
        // F28 keeps its default, so the refused writes to 29 did not spill onto it.
        QCOMPARE(table.FunctionLabel(3, 28), QStringLiteral("F28"));
        // 29 * 32 + ... never lands on the next address's function 0.
        QCOMPARE(table.FunctionLabel(4, 0), QStringLiteral("FL"));
    }

    // A label for one engine touches no other address or function. A label for all overwrites
    // every address, including one set before, and a later single set overrides it for that
    // address alone. Reset brings back every default.
    void aLabelForOneEngineAndForAll()
    {
        EngineTable table;
        table.SetFunctionLabel(3, 5, QStringLiteral("Horn"));
        QCOMPARE(table.FunctionLabel(3, 5), QStringLiteral("Horn"));
        QCOMPARE(table.FunctionLabel(4, 5), QStringLiteral("F5"));
        QCOMPARE(table.FunctionLabel(3, 6), QStringLiteral("F6"));

        // For all engines: every address, the one changed before included.
        table.SetFunctionLabelForAll(5, QStringLiteral("Bell"));
        for (const int address : {1, 3, 4, 10239})
            QCOMPARE(table.FunctionLabel(address, 5), QStringLiteral("Bell"));
        table.SetFunctionLabel(4, 5, QStringLiteral("Whistle"));
        QCOMPARE(table.FunctionLabel(4, 5), QStringLiteral("Whistle"));
        QCOMPARE(table.FunctionLabel(3, 5), QStringLiteral("Bell"));

        // An empty label is a label.
        table.SetFunctionLabel(7, 0, QString());
        // This reads back empty rather than FL, because the empty string itself was stored.
        QCOMPARE(table.FunctionLabel(7, 0), QString());

        table.Reset();
        QCOMPARE(table.FunctionLabel(3, 5), QStringLiteral("F5"));
        QCOMPARE(table.FunctionLabel(4, 5), QStringLiteral("F5"));
        QCOMPARE(table.FunctionLabel(7, 0), QStringLiteral("FL"));
    }

    // What a layout file keeps: every label unlike its default, by address
    // and function, the same as looking at every label of every address.
    void changedLabelsAreEveryLabelUnlikeItsDefault()
    {
        // Builds the expected result the slow way: it walks every address from 1 to
        // MaxLongEngineAddress and every function in order, keeping each label that differs from
        // DefaultFunctionLabel.
        const auto everyLabel = [](const EngineTable &table) {
            QList<EngineTable::Label> labels;
            for (int address = 1; address <= MaxLongEngineAddress; ++address) {
                for (int function = 0; function < EngineTable::FunctionCount; ++function) {
                    const QString label = table.FunctionLabel(address, function);
                    if (label != EngineTable::DefaultFunctionLabel(function))
                        labels.append({address, function, label});
                }
            }
            return labels;
        };
        EngineTable table;
        QVERIFY(table.ChangedLabels().isEmpty());
        table.SetFunctionLabel(10239, 28, QStringLiteral("Last"));
        table.SetFunctionLabel(3, 5, QStringLiteral("Horn"));
        table.SetFunctionLabel(3, 0, QStringLiteral("Head"));
        table.SetFunctionLabel(4, 1, QStringLiteral("F1")); // its default: nothing kept
        // An empty label differs from F2, so it is kept.
        table.SetFunctionLabel(7, 2, QString());
        // The order is by address and then function, not by set call: 10239 was set first but
        // comes last, and function 0 of address 3 comes before function 5.
        QCOMPARE(table.ChangedLabels(),
            (QList<EngineTable::Label> {{3, 0, QStringLiteral("Head")}, {3, 5, QStringLiteral("Horn")},
                {7, 2, QString()}, {10239, 28, QStringLiteral("Last")}}));
        QCOMPARE(table.ChangedLabels(), everyLabel(table));
        // Renamed for all: every address has it, but one set back to the default.
        table.SetFunctionLabelForAll(6, QStringLiteral("Bell"));
        table.SetFunctionLabel(9, 6, QStringLiteral("F6"));
        // Bell at function 6 on every address, less address 9 set back to F6, plus the four
        // earlier labels, gives MaxLongEngineAddress - 1 + 4 entries.
        QCOMPARE(table.ChangedLabels().size(), MaxLongEngineAddress - 1 + 4);
        QCOMPARE(table.ChangedLabels(), everyLabel(table));
    }

    // Lower-case y and j are modes whose letter is still pending. Taking it returns the upper-case
    // letter and turns the mode upper-case. Upper-case modes and X have nothing pending.
    void pendingStepLettersAreTakenOnce_data()
    {
        QTest::addColumn<char>("mode");
        QTest::addColumn<char>("letter");
        QTest::addColumn<char>("after");
        QTest::newRow("y") << 'y' << 'Y' << 'Y';
        QTest::newRow("j") << 'j' << 'J' << 'J';
        QTest::newRow("Y already sent") << 'Y' << '\0' << 'Y';
        QTest::newRow("J already sent") << 'J' << '\0' << 'J';
        QTest::newRow("not set") << 'X' << '\0' << 'X';
    }

    void pendingStepLettersAreTakenOnce()
    {
        QFETCH(char, mode);
        QFETCH(char, letter);
        QFETCH(char, after);
        EngineTable table;
        table.SetSpeedStepMode(45, mode);
        QCOMPARE(table.TakePendingStepLetter(45), letter);
        QCOMPARE(table.SpeedStepMode(45), after);
        // A second take gives '\0', so each letter goes out once per set.
        QCOMPARE(table.TakePendingStepLetter(45), '\0');
    }

    // Volume keeps 255 and ignores 256 and -1. A pot of 300 is ignored, and the unknown mode
    // letter Q leaves X in place.
    void valuesOutsideAByteAreRefused()
    {
        EngineTable table;
        table.SetVolume(3, 255);
        table.SetVolume(3, 256);
        table.SetVolume(3, -1);
        QCOMPARE(table.Volume(3), std::uint8_t(255));
        table.SetEnginePot(3, 4);
        table.SetEnginePot(3, 300);
        QCOMPARE(table.EnginePot(3), std::uint8_t(4));
        table.SetSpeedStepMode(3, 'Q');
        QCOMPARE(table.SpeedStepMode(3), 'X');
    }

    // Giving pot 5 to engine 1234 takes it from engine 3, which falls back to 0, so a pot number
    // drives one engine at a time. Pot 0 on engine 3 leaves 1234's 5 alone, and 9 and 200 are past
    // the eight pots, so both are refused.
    void aPotentiometerDrivesOneEngineAndOnlyEightExist()
    {
        EngineTable table;
        table.SetEnginePot(3, 5);
        table.SetEnginePot(1234, 5);
        QCOMPARE(table.EnginePot(3), std::uint8_t(0));
        QCOMPARE(table.EnginePot(1234), std::uint8_t(5));
        table.SetEnginePot(3, 2);
        table.SetEnginePot(3, 0);
        QCOMPARE(table.EnginePot(1234), std::uint8_t(5));
        // No ninth potentiometer: the engine keeps the one it has.
        table.SetEnginePot(1234, 9);
        table.SetEnginePot(1234, 200);
        QCOMPARE(table.EnginePot(1234), std::uint8_t(5));
    }
};

} // namespace

QTEST_GUILESS_MAIN(TestEngineTable)
#include "test_engine_table.moc"
