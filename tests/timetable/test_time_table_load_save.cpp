/*
 * Qt test cases for the timetable window's save and load buttons, run against files in a fresh
 * temporary directory with dialog answers scripted through the window fixture. Each answer must be
 * queued with the fixture before the click that asks for it, and in the order the window asks.
 * Saved files are compared byte for byte with golden files. Loads are checked through the table's
 * events, its count, the point and engine name lists, Modified and the timer. cleanup clears
 * Modified before closing, because closing a changed table asks whether to save, as
 * closingAsksToSaveAChangedTable shows.
 */
#include "commport.h"
#include "eng_event.h"
#include "ini_file.h"
#include "point_event.h"
#include "text_file.h"
#include "time_table.h"
#include "timetable_file.h"
#include "timetable_golden.h"
#include "timetable_window.h"
#include "ui_eng_event.h"
#include "ui_point_event.h"
#include "unusual_files.h"
#include "window_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Common::FileDialogRequest;
using Common::IniFile;
using Timetable::TimetableEvent;

namespace {

// Returns an empty array when the file cannot be opened, so a comparison against a missing file
// fails on content.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// On failure QVERIFY returns only from this helper; the failure is recorded, but the calling test
// carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class TestTimeTableLoadSave : public QObject
{
    Q_OBJECT

private:
    // Set up by openTimetable in init and handed back to closeTimetable in cleanup.
    std::unique_ptr<WindowFixture> fixture;
    // A new directory for each test, so no file written by one test is seen by the next.
    std::unique_ptr<QTemporaryDir> dir;

    // A name with a folder in it, such as "missing/t.ttf", points into a folder that does not
    // exist.
    QString path(const QString &name) const { return dir->filePath(name); }

    // Saves the table under name, empties it and loads the file back.
    void saveAndLoadBack(const QString &name)
    {
        // The save answer is queued before the click that asks for it.
        fixture->dialogs.expectSaveFile(path(name));
        QVERIFY(TimeTableForm->btnSaveTimeTableClick());
        // Emptied so that whatever is checked afterwards can only have come from the file.
        TimeTableForm->SetEvents({});
        // No confirmation is queued, because a successful save has already cleared Modified.
        fixture->dialogs.expectOpenFile(path(name));
        TimeTableForm->btnLoadTimeTableClick();
    }

    // Gives points 4 and 511 and engines 2 and 126 the names that loadingReadsTheTableAndTheNames
    // reads back from the golden named.ttf.
    void nameTheGoldenEntries()
    {
        // The engine list is filled first; items 2 and 126 are renamed only after it exists.
        EngineEventForm->FillEngineList();
        PointEventForm->form()->lbPointAddress->item(4)->setText("Yard Entry");
        PointEventForm->form()->lbPointAddress->item(511)->setText("Last");
        EngineEventForm->form()->lbEngAddress->item(2)->setText("Shunter");
        EngineEventForm->form()->lbEngAddress->item(126)->setText("Big Boy");
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        openTimetable(fixture);
    }

    void cleanup()
    {
        // Cleared so that closing does not ask to save a changed table.
        TimeTableForm->Modified = false;
        closeTimetable(fixture);
        dir.reset();
    }

    void savingWritesTheWholeFile()
    {
        nameTheGoldenEntries();
        TimeTableForm->SetEvents(namedEvents());
        TimeTableForm->Modified = true;
        // What was in the file before does not survive.
        writeFile(path("t.ttf"), "[Old]\nKey=1\n");
        fixture->dialogs.expectSaveFile(path("t.ttf"));
        QVERIFY(TimeTableForm->btnSaveTimeTableClick());
        QCOMPARE(contents(path("t.ttf")), golden("named.ttf"));
        // A successful save clears Modified and leaves the timer running.
        QVERIFY(!TimeTableForm->Modified);
        QVERIFY(TimeTableForm->Timer->isActive());
        // The last recorded file request is the one the save made.
        const FileDialogRequest request = fixture->dialogs.fileRequests().last();
        QCOMPARE(request.title, QStringLiteral("Save Time Table To File"));
        QCOMPARE(request.filter, QStringLiteral("Time Table File (*.ttf);;All Files (*)"));
        QCOMPARE(request.defaultExt, QStringLiteral("ttf"));
    }

    // Neither FillEngineList nor any event has been set up, so only the golden empty.ttf text is
    // expected.
    void anEmptyTableBeforeAnyEngineListSavesOnlyTheLimitAndTheCount()
    {
        fixture->dialogs.expectSaveFile(path("empty.ttf"));
        QVERIFY(TimeTableForm->btnSaveTimeTableClick());
        QCOMPARE(contents(path("empty.ttf")), golden("empty.ttf"));
    }

    void aCancelledOrFailedSaveChangesNothing()
    {
        TimeTableForm->SetEvents(namedEvents());
        TimeTableForm->Modified = true;
        // An empty path stands for a cancelled dialog: the click returns false and nothing
        // changes.
        fixture->dialogs.expectSaveFile(QString());
        QVERIFY(!TimeTableForm->btnSaveTimeTableClick());
        QVERIFY(TimeTableForm->Modified);
        QVERIFY(TimeTableForm->Timer->isActive());

        // The folder "missing" is never created, so the write fails and the error names the full
        // path.
        const QString nowhere = path("missing/t.ttf");
        fixture->dialogs.expectSaveFile(nowhere);
        fixture->dialogs.expectMessage(MsgKind::Error,
            QStringLiteral("The time table could not be saved to %1.").arg(nowhere), MsgButtons::Ok);
        QVERIFY(!TimeTableForm->btnSaveTimeTableClick());
        QVERIFY(TimeTableForm->Modified);
        QVERIFY(TimeTableForm->Timer->isActive());
    }

    void loadingReadsTheTableAndTheNames()
    {
        writeFile(path("named.ttf"), golden("named.ttf"));
        fixture->dialogs.expectOpenFile(path("named.ttf"));
        TimeTableForm->btnLoadTimeTableClick();
        QCOMPARE(TimeTableForm->Events(), namedEvents());
        QCOMPARE(TimeTableForm->EventCount, 4);
        QCOMPARE(PointEventForm->Names().at(4), QStringLiteral("Yard Entry"));
        QCOMPARE(PointEventForm->Names().at(511), QStringLiteral("Last"));
        // 127 engine names are read from the file.
        QCOMPARE(EngineEventForm->Names().size(), 127);
        QCOMPARE(EngineEventForm->Names().at(2), QStringLiteral("Shunter"));
        QVERIFY(!TimeTableForm->Modified);
        QVERIFY(TimeTableForm->Timer->isActive());
        const FileDialogRequest request = fixture->dialogs.fileRequests().last();
        QCOMPARE(request.title, QStringLiteral("Load Time Table From File"));
        QCOMPARE(request.defaultExt, QStringLiteral("ttf"));

        // Saved again, it is the same file.
        fixture->dialogs.expectSaveFile(path("again.ttf"));
        QVERIFY(TimeTableForm->btnSaveTimeTableClick());
        QCOMPARE(contents(path("again.ttf")), golden("named.ttf"));
    }

    void aChangedTableIsOfferedForSavingBeforeALoad()
    {
        writeFile(path("named.ttf"), golden("named.ttf"));
        TimeTableForm->Modified = true;
        // Answering Yes opens the save dialog; cancelling that save does not stop the load.
        fixture->dialogs.expectMessage(MsgKind::Confirmation, "Save current time table before loading ?",
            MsgButtons::YesNo, MsgResult::Yes);
        fixture->dialogs.expectSaveFile(QString()); // cancelled: the load goes on
        fixture->dialogs.expectOpenFile(path("named.ttf"));
        TimeTableForm->btnLoadTimeTableClick();
        QCOMPARE(TimeTableForm->EventCount, 4);
        // The loaded file replaces the table, so Modified ends up false even though the save was
        // cancelled.
        QVERIFY(!TimeTableForm->Modified);

        TimeTableForm->Modified = true;
        fixture->dialogs.expectMessage(MsgKind::Confirmation, "Save current time table before loading ?",
            MsgButtons::YesNo, MsgResult::No);
        // When No is answered and the open dialog is cancelled, the table stays changed.
        fixture->dialogs.expectOpenFile(QString());
        TimeTableForm->btnLoadTimeTableClick();
        QVERIFY(TimeTableForm->Modified);
        QVERIFY(TimeTableForm->Timer->isActive());
    }

    void aFileThatCannotBeReadChangesNothing()
    {
        TimeTableForm->SetEvents(namedEvents());
        TimeTableForm->Modified = true;
        // A folder named like a timetable file cannot be read as a file.
        QDir(dir->path()).mkdir("folder.ttf");
        fixture->dialogs.expectMessage(MsgKind::Confirmation, "Save current time table before loading ?",
            MsgButtons::YesNo, MsgResult::No);
        fixture->dialogs.expectOpenFile(path("folder.ttf"));
        fixture->dialogs.expectMessage(MsgKind::Error,
            QStringLiteral("The time table file %1 could not be read.").arg(path("folder.ttf")),
            MsgButtons::Ok);
        TimeTableForm->btnLoadTimeTableClick();
        QCOMPARE(TimeTableForm->Events(), namedEvents());
        QVERIFY(TimeTableForm->Modified);
        // The point names still hold their defaults, so no part of the failed load was applied.
        QCOMPARE(PointEventForm->Names(), DefaultNames(PointCount));
    }

    // A file that is refused, for what it holds or for what it is, leaves
    // the table, the names and Modified as they were: it is read and checked
    // whole before anything of it is applied.
    void aRefusedFileLeavesTheTableTheNamesAndModified_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        const QString unreadable = QStringLiteral("The time table file %1 could not be read.");
        const QString foreign = QStringLiteral("The file %1 is not a time table file.");
        // Engine address 200 is above the limit, but point Gate and engine 3 would have been
        // valid. Nothing is applied, so the whole file is checked first.
        QTest::newRow("an engine above the controller's limit")
            << "text"
            << QByteArray(
                   "[Points]\nAddress_1=Gate\n[Engines]\nAddress_3=Other\n[TimeTable]\nEvents=2\n[Event_1]\n"
                   "Time=1.00\nDecoder=POINTS\nAddress=Gate\nAction=1\n[Event_2]\nTime=2.00\nDecoder=ENGINE\n"
                   "Address=200\nAction=STOP\n")
            << "Engine address exceeds that for controller configuration.";
        // One event more than the 10000 that can be loaded.
        QTest::newRow("too many events")
            << "text" << QByteArray("[Points]\nAddress_1=Gate\n[TimeTable]\nEvents=10001\n")
            << "Time table file holds too many events (10001); at most 10000 can be loaded.";
        // Kinds other than "text" are built by UnusualFiles::make. These two are refused as
        // foreign files; FIFO, device and oversized files are refused as unreadable.
        QTest::newRow("random bytes") << "random" << QByteArray() << foreign;
        QTest::newRow("keys without its sections") << "keys" << QByteArray() << foreign;
        QTest::newRow("FIFO") << "fifo" << QByteArray() << unreadable;
        QTest::newRow("endless device") << "/dev/zero" << QByteArray() << unreadable;
        // The text is a valid start, but the file is made larger than MaxReadFileSize.
        QTest::newRow("past the size limit")
            << "large" << QByteArray("[TimeTable]\nEvents=1\n") << unreadable;
    }

    void aRefusedFileLeavesTheTableTheNamesAndModified()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        nameTheGoldenEntries();
        TimeTableForm->SetEvents(namedEvents());
        TimeTableForm->Modified = true;
        // The names are copied before the load, so the comparison afterwards is against the state
        // before the load.
        const QStringList points = PointEventForm->Names();
        const QStringList engines = EngineEventForm->Names();

        QString source = path("refused.ttf");
        if (kind == "text")
            writeFile(source, text);
        else
            source = UnusualFiles::make(kind, source, text, MaxReadFileSize);
        QVERIFY(!source.isEmpty());
        fixture->dialogs.expectMessage(MsgKind::Confirmation, "Save current time table before loading ?",
            MsgButtons::YesNo, MsgResult::No);
        fixture->dialogs.expectOpenFile(source);
        fixture->dialogs.expectMessage(
            MsgKind::Error, message.contains("%1") ? message.arg(source) : message, MsgButtons::Ok);
        TimeTableForm->btnLoadTimeTableClick();
        QCOMPARE(TimeTableForm->Events(), namedEvents());
        QCOMPARE(TimeTableForm->EventCount, 4);
        QCOMPARE(PointEventForm->Names(), points);
        QCOMPARE(EngineEventForm->Names(), engines);
        QVERIFY(TimeTableForm->Modified);
        QVERIFY(TimeTableForm->Timer->isActive());
    }

    // The issue's own example: a comment pasted with line breaks, and a
    // point renamed with one, saved and loaded again, rewrite nothing else.
    void pastedLineBreaksRewriteNoOtherEventOrName()
    {
        EngineEventForm->FillEngineList();
        TimeTableForm->SetEvents(
            {{"1.00", DecoderEngine, "3", "STOP", "leave yard\n[Event_2]\nAction=SPEED 28\nAddress=7"},
                {"2.00", DecoderPoints, "5", "1", "points"}});
        PointEventForm->form()->lbPointAddress->setCurrentRow(4);
        // The scripted name contains a line break followed by text shaped like a key.
        fixture->dialogs.expectInput("Engine Name", "Enter Engine Name :", true, "Yard\nAddress_6=Evil");
        PointEventForm->pumoNamePointsForAddressClick();
        // The line break is already gone when the name is stored.
        QCOMPARE(PointEventForm->Names().at(4), QStringLiteral("YardAddress_6=Evil"));

        saveAndLoadBack("pasted.ttf");
        QCOMPARE(TimeTableForm->EventCount, 2);
        QCOMPARE(
            TimeTableForm->EventAt(1).Comment, QStringLiteral("leave yard[Event_2]Action=SPEED 28Address=7"));
        QCOMPARE(TimeTableForm->EventAt(2), (TimetableEvent {"2.00", DecoderPoints, "5", "1", "points"}));
        QCOMPARE(PointEventForm->Names().at(4), QStringLiteral("YardAddress_6=Evil"));
        // The next point keeps its default name, so the pasted Address_6 text did not become a
        // key.
        QCOMPARE(PointEventForm->Names().at(5), QStringLiteral("6"));
    }

    // What could not be loaded again is not saved: the limit of the load.
    void aTableBeyondTheLimitIsNotSaved()
    {
        QList<TimetableEvent> rows;
        // 10001 rows, one more than the load limit.
        for (int i = 1; i <= 10001; ++i)
            rows.append({"1.00", DecoderPoints, "1", "1", {}});
        TimeTableForm->SetEvents(rows);
        TimeTableForm->Modified = true;
        fixture->dialogs.expectSaveFile(path("big.ttf"));
        fixture->dialogs.expectMessage(MsgKind::Error,
            QStringLiteral("The time table holds more than 10000 events and cannot be saved."),
            MsgButtons::Ok);
        QVERIFY(!TimeTableForm->btnSaveTimeTableClick());
        QVERIFY(!QFile::exists(path("big.ttf")));
        QVERIFY(TimeTableForm->Modified);
        QVERIFY(TimeTableForm->Timer->isActive());

        // At the limit it saves, and loads back whole.
        rows.removeLast();
        TimeTableForm->SetEvents(rows);
        saveAndLoadBack("full.ttf");
        QCOMPARE(TimeTableForm->EventCount, 10000);
    }

    // Comments long enough to make the file larger than a load reads: the
    // save is refused and the old file stays; one byte less saves and loads
    // back whole.
    void aTableWhoseFileTheLoadWouldRefuseIsNotSaved()
    {
        const QString comment(30000, QLatin1Char('c'));
        QList<TimetableEvent> rows;
        // floor(MaxReadFileSize / 30000) + 1 comments of 30000 characters together exceed the
        // limit before any other text is counted.
        for (qint64 i = 0; i <= MaxReadFileSize / comment.size(); ++i)
            rows.append({"1.00", DecoderPoints, "1", "1", comment});
        // Builds the same text a save would write and measures it. With ASCII comments, characters
        // and bytes count the same.
        const auto fileSize = [&rows] {
            IniFile ini;
            WriteTimetable(ini, PointEventForm->Names(), EngineEventForm->Names(),
                EngineEventForm->MaxEngineAddress, rows);
            return qint64(ini.toText().size());
        };
        // Exactly one byte past the limit.
        while (fileSize() - comment.size() > MaxReadFileSize)
            rows.removeLast();
        // Trims the last comment to one byte over. For example, fileSize() = limit + 1200 chops
        // 1199 characters, leaving limit + 1.
        rows.last().Comment.chop(int(fileSize() - MaxReadFileSize - 1));
        QCOMPARE(fileSize(), MaxReadFileSize + 1);
        TimeTableForm->SetEvents(rows);
        TimeTableForm->Modified = true;
        writeFile(path("kept.ttf"), "[Old]\nKey=1\n");
        fixture->dialogs.expectSaveFile(path("kept.ttf"));
        fixture->dialogs.expectMessage(MsgKind::Error,
            QStringLiteral("The time table was not saved to %1: its file would take %2 bytes, more than the %3 "
                           "a time table file may have. Shorter or fewer comments make it smaller.")
                .arg(path("kept.ttf"))
                .arg(MaxReadFileSize + 1)
                .arg(MaxReadFileSize),
            MsgButtons::Ok);
        QVERIFY(!TimeTableForm->btnSaveTimeTableClick());
        QCOMPARE(contents(path("kept.ttf")), QByteArray("[Old]\nKey=1\n"));
        QVERIFY(TimeTableForm->Modified);
        // Every queued dialog answer was used, so no save dialog or write came after the error.
        QVERIFY(fixture->dialogsAnswered());

        // Exactly at MaxReadFileSize the file is saved and loads back whole: the limit is
        // inclusive.
        rows.last().Comment.chop(1);
        QCOMPARE(fileSize(), MaxReadFileSize);
        TimeTableForm->SetEvents(rows);
        saveAndLoadBack("full.ttf");
        QCOMPARE(TimeTableForm->Events(), rows);
    }

    // Comments of "\u20ac", three bytes each in the file: the size is counted
    // in bytes, not characters, before anything is built. A table whose file
    // passes the limit by less than one comment's worth is refused with that
    // size and the old file stays; the few characters less that bring it
    // under the limit save it, and it loads back whole.
    void aTableOfWideCommentsIsCountedInItsBytes()
    {
        QList<TimetableEvent> rows;
        for (int i = 1; i <= 600; ++i)
            rows.append({"1.00", DecoderPoints, "1", "1", {}});
        IniFile empty;
        WriteTimetable(empty, PointEventForm->Names(), EngineEventForm->Names(),
            EngineEventForm->MaxEngineAddress, rows);
        // The size of the same table with empty comments; each comment then only adds its
        // characters.
        const qint64 withoutComments = empty.toText().size();
        // Each "\u20ac" adds three bytes to its Comment line.
        const qint64 perEvent = (MaxReadFileSize - withoutComments) / (3 * rows.size()) + 1;
        for (TimetableEvent &row : rows)
            row.Comment = QString(perEvent, QChar(0x20AC));
        // The expected size in bytes, which the error message must report exactly.
        const qint64 size = withoutComments + 3 * perEvent * rows.size();
        QVERIFY(size > MaxReadFileSize && size - MaxReadFileSize <= 3 * rows.size());
        TimeTableForm->SetEvents(rows);
        TimeTableForm->Modified = true;
        writeFile(path("kept.ttf"), "[Old]\nKey=1\n");
        fixture->dialogs.expectSaveFile(path("kept.ttf"));
        fixture->dialogs.expectMessage(MsgKind::Error,
            QStringLiteral(
                "The time table was not saved to %1: its file would take %2 bytes, more than the %3 "
                "a time table file may have. Shorter or fewer comments make it smaller.")
                .arg(path("kept.ttf"))
                .arg(size)
                .arg(MaxReadFileSize),
            MsgButtons::Ok);
        QVERIFY(!TimeTableForm->btnSaveTimeTableClick());
        QCOMPARE(contents(path("kept.ttf")), QByteArray("[Old]\nKey=1\n"));
        QVERIFY(TimeTableForm->Modified);
        QVERIFY(fixture->dialogsAnswered());

        const qint64 over = size - MaxReadFileSize;
        // Chops ceil(over / 3) characters. An overshoot of 800 bytes removes 267 characters, or
        // 801 bytes, leaving the file one byte under the limit.
        rows.last().Comment.chop(int((over + 2) / 3));
        TimeTableForm->SetEvents(rows);
        // This save replaces the old kept.ttf that survived the refused save.
        saveAndLoadBack("kept.ttf");
        QCOMPARE(QFileInfo(path("kept.ttf")).size(), size - 3 * ((over + 2) / 3));
        // The result lands within three bytes below the limit, one character's worth.
        QVERIFY(QFileInfo(path("kept.ttf")).size() > MaxReadFileSize - 3);
        QCOMPARE(TimeTableForm->Events(), rows);
        QVERIFY(!TimeTableForm->Modified);
    }

    void aFileForLongAddressesExtendsTheEngineList()
    {
        EngineEventForm->FillEngineList();
        // The file declares a larger engine address range than the controller and names its last
        // address.
        writeFile(path("long.ttf"), "[Engines]\nMax_Engine_Address=10239\nAddress_10239=Last\n");
        fixture->dialogs.expectOpenFile(path("long.ttf"));
        TimeTableForm->btnLoadTimeTableClick();
        QCOMPARE(EngineEventForm->Names().size(), 10239);
        QCOMPARE(EngineEventForm->Names().last(), QStringLiteral("Last"));
        // The file lengthens the name list but leaves MaxEngineAddress at 127.
        QCOMPARE(EngineEventForm->MaxEngineAddress, 127);
    }

    void closingAsksToSaveAChangedTable()
    {
        TimeTableForm->SetEvents(namedEvents());
        TimeTableForm->Modified = true;
        fixture->dialogs.expectMessage(
            MsgKind::Confirmation, "Save time table before closing ?", MsgButtons::YesNo, MsgResult::Yes);
        fixture->dialogs.expectSaveFile(path("closing.ttf"));
        // Yes saves through the queued dialog, then hides the window and stops the timer.
        TimeTableForm->Close();
        QVERIFY(!TimeTableForm->isVisible());
        QVERIFY(!TimeTableForm->Timer->isActive());
        QVERIFY(!TimeTableForm->Modified);
        QVERIFY(contents(path("closing.ttf")).contains("[Event_4]"));

        // No change, no question; No closes without saving.
        TimeTableForm->show();
        TimeTableForm->Close();
        TimeTableForm->show();
        TimeTableForm->Modified = true;
        fixture->dialogs.expectMessage(
            MsgKind::Confirmation, "Save time table before closing ?", MsgButtons::YesNo, MsgResult::No);
        // No closes without saving, so the table stays marked as changed.
        TimeTableForm->Close();
        QVERIFY(TimeTableForm->Modified);
    }
};

} // namespace

// Generates main() for this test class; the .moc include is needed because the Q_OBJECT class is
// defined in this .cpp file.
QTEST_MAIN(TestTimeTableLoadSave)
#include "test_time_table_load_save.moc"
