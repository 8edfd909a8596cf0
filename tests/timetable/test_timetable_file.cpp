/*
 * Checks how a timetable is kept in an ini file. WriteTimetable turns point names, engine names,
 * the engine limit and the events into sections, and the Load and Read functions turn a file back
 * into names and events. Written text is compared byte for byte with hand-written golden files;
 * reading is checked on those files and on small inline texts. The loaders take the names already
 * known and the controller's engine address limit, and a refused file comes back as an error
 * string with no events.
 */
#include "ini_file.h"
#include "timetable_file.h"
#include "timetable_golden.h"

#include <QTest>

using Common::IniFile;
using Timetable::TimetableEvent;
using Timetable::LoadedEvents;
using Timetable::LoadedTimetable;

namespace {

class TestTimetableFile : public QObject
{
    Q_OBJECT

private slots:
    // An empty engine list and the 127 default names write the same text, so a name equal to its
    // own number is not stored. The second call writes into the ini the first call filled, and the
    // result must still match exactly.
    void anEmptyTableWritesOnlyTheEngineLimitAndTheCount()
    {
        IniFile ini;
        WriteTimetable(ini, DefaultNames(PointCount), {}, 127, {});
        QCOMPARE(ini.toText(), golden("empty.ttf"));
        // The same with the default engine names shown once.
        WriteTimetable(ini, DefaultNames(PointCount), DefaultNames(127), 127, {});
        QCOMPARE(ini.toText(), golden("empty.ttf"));
    }

    // Entry 7 is given "7", its default, so only entries 5 and 512 should get keys. The ini starts
    // with an unrelated section, so the golden comparison also covers what writing does to text it
    // did not produce.
    void namesThatDifferFromTheirNumberAndEveryEventAreWritten()
    {
        QStringList points = DefaultNames(PointCount);
        points[4] = "Yard Entry";
        points[6] = "7"; // its own number: no key
        points[511] = "Last";
        QStringList engines = DefaultNames(127);
        engines[2] = "Shunter";
        engines[126] = "Big Boy";
        IniFile ini = IniFile::fromText("[Stale]\nKey=1\n");
        WriteTimetable(ini, points, engines, 127, namedEvents());
        QCOMPARE(ini.toText(), golden("named.ttf"));
    }

    // Entry 6 reads back as "6" because the file gives no name for it. LoadEngineNames gets no
    // known names, yet the list still comes out 127 long.
    void theGoldenFileReadsBackAsItWasWritten()
    {
        const IniFile ini = IniFile::fromText(golden("named.ttf"));
        const QStringList points = LoadPointNames(ini);
        QCOMPARE(points.size(), PointCount);
        QCOMPARE(points.at(4), QStringLiteral("Yard Entry"));
        QCOMPARE(points.at(5), QStringLiteral("6"));
        QCOMPARE(points.at(511), QStringLiteral("Last"));
        const QStringList engines = LoadEngineNames(ini, {});
        QCOMPARE(engines.size(), 127);
        QCOMPARE(engines.at(2), QStringLiteral("Shunter"));
        QCOMPARE(engines.at(126), QStringLiteral("Big Boy"));
        // A named engine and the stop-all resolve through the loaded list.
        const LoadedEvents loaded = LoadEvents(ini, engines, 127);
        QCOMPARE(loaded.error, QString());
        QCOMPARE(loaded.events, namedEvents());
    }

    // Once the only renamed point is set back to its number, the whole Points section goes, not
    // just its key.
    void aNameChangedBackToItsNumberLosesItsKey()
    {
        QStringList points = DefaultNames(PointCount);
        points[4] = "Yard";
        IniFile ini;
        WriteTimetable(ini, points, {}, 127, {});
        QVERIFY(ini.keyExists("Points", "Address_5"));
        points[4] = "5";
        WriteTimetable(ini, points, {}, 127, {});
        QVERIFY(!ini.sectionExists("Points"));
    }

    // The point address "x" is kept as text, unchecked, and the missing Comment gives an empty
    // string. Event_2 has no Address key, so its address is empty; with no Points or Engines
    // section both name lists fall back to their numbers.
    void loadingGivesDefaultsForWhatTheFileLacks()
    {
        // Events 3 with two sections: the third row is empty.
        const IniFile ini = IniFile::fromText(
            "[TimeTable]\nEvents=3\n[Event_1]\nTime=1.00\nDecoder=POINTS\nAddress=x\nAction=1\n"
            "[Event_2]\nTime=2.00\nDecoder=TIMETABLE\nAction=REPEAT\n");
        const LoadedEvents loaded = LoadEvents(ini, DefaultNames(127), 127);
        QCOMPARE(loaded.events.size(), 3);
        QCOMPARE(loaded.events.at(0), (TimetableEvent {"1.00", DecoderPoints, "x", "1", ""}));
        QCOMPARE(loaded.events.at(1).Address, QString());
        QCOMPARE(loaded.events.at(2), TimetableEvent {});
        QCOMPARE(LoadEngineNames(ini, {}), DefaultNames(127));
        QCOMPARE(LoadPointNames(ini), DefaultNames(PointCount));
    }

    // Absent, zero, negative or non-numeric counts, or no sections at all, all give an empty table
    // and, unlike an oversized count, no error.
    void countsBelowOneOrUnreadableGiveAnEmptyTable_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("missing") << QByteArray("[TimeTable]\n");
        QTest::newRow("zero") << QByteArray("[TimeTable]\nEvents=0\n");
        QTest::newRow("negative") << QByteArray("[TimeTable]\nEvents=-1\n");
        QTest::newRow("text") << QByteArray("[TimeTable]\nEvents=x\n");
        QTest::newRow("no sections") << QByteArray("just text\n");
    }

    void countsBelowOneOrUnreadableGiveAnEmptyTable()
    {
        QFETCH(QByteArray, text);
        const LoadedEvents loaded = LoadEvents(IniFile::fromText(text), DefaultNames(127), 127);
        QVERIFY(loaded.events.isEmpty());
        QVERIFY(loaded.error.isEmpty());
    }

    // A count over the 10000 cap gives an error quoting that count, and no events.
    void anAbsurdCountIsRefused()
    {
        const LoadedEvents loaded
            = LoadEvents(IniFile::fromText("[TimeTable]\nEvents=2000000000\n"), {}, 127);
        QVERIFY(loaded.events.isEmpty());
        QCOMPARE(loaded.error,
            QStringLiteral(
                "Time table file holds too many events (2000000000); at most 10000 can be loaded."));
    }

    // Max_Engine_Address only lengthens the list: 10239 extends 127 names, 127 leaves a 10239-long
    // list as it is, larger values stop at 10239, a negative one keeps the current length and a
    // missing one gives 127.
    void theEngineListGrowsToTheFilesLimitAndNoFurther_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("10239 extends 127")
            << QByteArray("[Engines]\nMax_Engine_Address=10239\n") << 127 << 10239;
        QTest::newRow("127 keeps 10239")
            << QByteArray("[Engines]\nMax_Engine_Address=127\n") << 10239 << 10239;
        QTest::newRow("clamped") << QByteArray("[Engines]\nMax_Engine_Address=2000000000\n") << 0 << 10239;
        QTest::newRow("negative") << QByteArray("[Engines]\nMax_Engine_Address=-5\n") << 3 << 3;
        QTest::newRow("default 127") << QByteArray("[Engines]\n") << 0 << 127;
    }

    void theEngineListGrowsToTheFilesLimitAndNoFurther()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, before);
        QFETCH(int, after);
        QStringList names = DefaultNames(before);
        if (before > 200)
            names[199] = "Kept beyond the file's limit";
        // Every row's text gets an Address_2 key, so each shows a file's name landing in the list;
        // in the second row entry 200, past the file's limit of 127, keeps its name.
        const QStringList loaded = LoadEngineNames(IniFile::fromText(text + "Address_2=Two\n"), names);
        QCOMPARE(loaded.size(), after);
        if (after >= 2 && !text.contains("-5"))
            QCOMPARE(loaded.at(1), QStringLiteral("Two"));
        if (before > 200 && text.contains("=127"))
            QCOMPARE(loaded.at(199), QStringLiteral("Kept beyond the file's limit"));
    }

    // An ENGINE event with a numeric address above the controller's limit refuses the whole file;
    // the limit alone decides, not the name list's length, and 127 under a limit of 127 passes.
    // Non-numeric addresses, a known name, "ALL" or an unknown name, are not refused.
    void engineAddressesAboveTheControllersLimitEmptyTheTable_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("engines");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("refused");
        QTest::newRow("200 with limit 127") << "200" << 127 << 127 << true;
        QTest::newRow("200 in a long list, limit 127") << "200" << 10239 << 127 << true;
        QTest::newRow("200 with limit 10239") << "200" << 127 << 10239 << false;
        QTest::newRow("127 with limit 127") << "127" << 127 << 127 << false;
        QTest::newRow("named engine") << "Shunter" << 127 << 127 << false;
        QTest::newRow("stop all") << "ALL" << 127 << 127 << false;
        QTest::newRow("unknown name") << "Ghost" << 127 << 127 << false;
    }

    void engineAddressesAboveTheControllersLimitEmptyTheTable()
    {
        QFETCH(QString, address);
        QFETCH(int, engines);
        QFETCH(int, limit);
        QFETCH(bool, refused);
        QStringList names = DefaultNames(engines);
        names[2] = "Shunter";
        // Event_1 uses address 3, within every limit, so only Event_2 decides the outcome.
        const IniFile ini = IniFile::fromText(
            "[TimeTable]\nEvents=2\n[Event_1]\nTime=1.00\nDecoder=ENGINE\nAddress=3\nAction=STOP\n[Event_2]\n"
            "Time=2.00\nDecoder=ENGINE\nAddress="
            + address.toUtf8() + "\nAction=STOP\n");
        const LoadedEvents loaded = LoadEvents(ini, names, limit);
        QCOMPARE(loaded.events.isEmpty(), refused);
        QCOMPARE(loaded.error,
            refused ? QStringLiteral("Engine address exceeds that for controller configuration.")
                    : QString());
    }

    // A text with a line break would end its line in the file, and what
    // follows would read as keys and sections of their own: a pasted
    // comment could rewrite another event, a name another point's name.
    void everyTextIsWrittenOnOneLine()
    {
        // Line breaks of every kind (\n, \r, \r\n) are dropped with nothing in their place, which
        // is why the expected texts run together, e.g. "Yard\nAddress_6=Evil" becomes
        // "YardAddress_6=Evil".
        QStringList points = DefaultNames(PointCount);
        points[4] = "Yard\nAddress_6=Evil";
        QStringList engines = DefaultNames(127);
        engines[2] = "Shun\r\nter";
        const QList<TimetableEvent> events {
            {"1.00\n", DecoderEngine, "Shun\r\nter", "STOP\r",
                "leave yard\n[Event_2]\nAction=SPEED 28\nAddress=7"},
            {"2.00", DecoderPoints, "Yard\nAddress_6=Evil", "1", "second\r[Points]\rAddress_9=Nine"},
        };
        IniFile ini;
        WriteTimetable(ini, points, engines, 127, events);
        const QByteArray text = ini.toText();
        const IniFile back = IniFile::fromText(text);
        // Exactly these five sections in this order shows that no text became a section of its
        // own.
        QCOMPARE(back.sections(), (QStringList {"Points", "Engines", "TimeTable", "Event_1", "Event_2"}));
        const LoadedTimetable loaded = ReadTimetable(back, {}, 127);
        QCOMPARE(loaded.error, QString());
        QCOMPARE(loaded.pointNames.at(4), QStringLiteral("YardAddress_6=Evil"));
        // Entries 6 and 9 keep their numbers, so the keys inside the texts named nothing.
        QCOMPARE(loaded.pointNames.at(5), QStringLiteral("6"));
        QCOMPARE(loaded.pointNames.at(8), QStringLiteral("9"));
        // The engine name and the event address that uses it lose the same characters, so they
        // still match after reading.
        QCOMPARE(loaded.engineNames.at(2), QStringLiteral("Shunter"));
        QCOMPARE(loaded.events,
            (QList<TimetableEvent> {
                {"1.00", DecoderEngine, "Shunter", "STOP", "leave yard[Event_2]Action=SPEED 28Address=7"},
                {"2.00", DecoderPoints, "YardAddress_6=Evil", "1", "second[Points]Address_9=Nine"}}));
    }

    // A file counts as a timetable when it has a Points, Engines or TimeTable section, matched
    // without regard to case as "[engines]" shows; an Event section alone is not enough.
    void aTimetableFileHoldsOneOfItsSections_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("timetable");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("text without sections") << QByteArray("Events=3\nTime=1.00\n") << false;
        QTest::newRow("a layout file")
            << QByteArray("[Window]\nWidth=640\n[Engine_Forms]\nCount=0\n") << false;
        QTest::newRow("an event without the table") << QByteArray("[Event_1]\nTime=1.00\n") << false;
        QTest::newRow("Points") << QByteArray("[Points]\n") << true;
        QTest::newRow("Engines") << QByteArray("[engines]\nMax_Engine_Address=127\n") << true;
        QTest::newRow("TimeTable") << QByteArray("[TimeTable]\nEvents=0\n") << true;
        QTest::newRow("the empty golden file") << golden("empty.ttf") << true;
    }

    void aTimetableFileHoldsOneOfItsSections()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, timetable);
        QCOMPARE(HoldsTimetable(IniFile::fromText(text)), timetable);
    }

    // The whole file, read before any of it is applied: the names it gives
    // and the events checked against them, or the reason it is refused.
    void readingTheWholeFile()
    {
        QStringList engines = DefaultNames(127);
        engines[9] = "Kept beyond the file";
        // Entry 10 was renamed before reading but comes back as "10": within the file's 127
        // engines, a name the file does not give returns to its number.
        const LoadedTimetable named = ReadTimetable(IniFile::fromText(golden("named.ttf")), engines, 127);
        QCOMPARE(named.error, QString());
        QCOMPARE(named.pointNames.at(4), QStringLiteral("Yard Entry"));
        QCOMPARE(named.engineNames.at(2), QStringLiteral("Shunter"));
        QCOMPARE(named.engineNames.at(9), QStringLiteral("10"));
        QCOMPARE(named.events, namedEvents());

        // Address 200 is above the limit of 127, so the read gives the error and no events.
        const LoadedTimetable refused = ReadTimetable(
            IniFile::fromText(
                "[Points]\nAddress_1=Gate\n[TimeTable]\nEvents=1\n[Event_1]\nDecoder=ENGINE\nAddress=200\n"),
            engines, 127);
        QCOMPARE(refused.error, QStringLiteral("Engine address exceeds that for controller configuration."));
        QVERIFY(refused.events.isEmpty());
    }

    // The event keeps "Mallard" as its address, and the engine list read back from the same file
    // lets LoadEvents return that event unchanged.
    void aNamedEngineRoundTrips()
    {
        QStringList engines = DefaultNames(127);
        engines[6] = "Mallard";
        const QList<TimetableEvent> events {{"1.00", DecoderEngine, "Mallard", "FL ON", "lights"}};
        IniFile ini;
        WriteTimetable(ini, DefaultNames(PointCount), engines, 127, events);
        const IniFile back = IniFile::fromText(ini.toText());
        const QStringList loadedEngines = LoadEngineNames(back, {});
        QCOMPARE(loadedEngines, engines);
        QCOMPARE(LoadEvents(back, loadedEngines, 127).events, events);
    }
};

} // namespace

QTEST_APPLESS_MAIN(TestTimetableFile)
#include "test_timetable_file.moc"
