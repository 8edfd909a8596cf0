/*
 * Qt Test cases that drive the timetable window's context menu and check the events, row count and
 * Modified flag that result. Each test opens the timetable through a WindowFixture in init and
 * closes it in cleanup. The helper use() triggers a menu item and, from a zero-delay timer that
 * runs inside the opened editor's modal loop, performs an Operator's input and clicks OK or
 * Cancel. The builders engineEvent and pointsEvent produce Operators that fill an editor's lists,
 * spin boxes and comment. Expected warnings and errors are registered on the fixture's dialogs
 * before the item that raises them is triggered.
 */
#include "eng_event.h"
#include "point_event.h"
#include "time_table.h"
#include "timeform.h"
#include "timetable_window.h"
#include "ui_eng_event.h"
#include "ui_point_event.h"
#include "ui_time_table.h"
#include "ui_timeform.h"
#include "window_fixture.h"

#include <QMenu>
#include <QTest>
#include <QTimer>

using Common::MsgKind;
using Common::MsgButtons;
using Timetable::TimetableEvent;

// Declared before any use, or an optimising build instantiates the id first.
Q_DECLARE_METATYPE(Timetable::TimetableEvent)

namespace {

// These four accessors dereference each form's generated widget struct without a check, so they
// are used only while the timetable is open, between init and cleanup.
Ui::TTimeTableForm &ui()
{
    return *TimeTableForm->form();
}
Ui::TEngineEventForm &engineEditor()
{
    return *EngineEventForm->form();
}
Ui::TPointEventForm &pointEditor()
{
    return *PointEventForm->form();
}
Ui::TTimeEditForm &timeEditor()
{
    return *TimeEditForm->form();
}

// What the operator does in an editor before leaving it with OK or Cancel.
struct Operator
{
    // The input to perform in the open editor; when empty, use() skips it and only clicks the
    // button.
    std::function<void()> operate;
    // True clicks bbOK and false clicks bbCancel.
    bool ok = true;
};

// Runs a menu item; the editor it opens is operated and closed from inside
// its modal loop. Returns whether an editor was shown.
bool use(QAction *item, TForm *editor, const Operator &who)
{
    // The shot is queued before the trigger so that it fires inside the modal loop the editor
    // starts; shown and who are captured by reference.
    bool shown = false;
    QTimer::singleShot(0, [&] {
        // Visibility is how use() tells whether this item opened this editor; a message box shown
        // in its place leaves the editor hidden, so nothing is operated or clicked.
        shown = editor->isVisible();
        if (!shown)
            return;
        if (who.operate)
            who.operate();
        // The click closes the editor and ends its modal loop, which lets trigger() return.
        editor->findChild<QPushButton *>(who.ok ? "bbOK" : "bbCancel")->click();
    });
    item->trigger();
    // When nothing modal ran, the shot is still pending; processing it here keeps it from firing
    // later, after the locals it captures are gone.
    if (!shown)
        QTest::qWait(0); // let the unused single shot go
    return shown;
}

// An engine event as the operator enters it.
Operator engineEvent(int engineIndex, int command, double time, int speed = 1, const QString &comment = {})
{
    // Captures by value because the lambda runs later, inside the editor's loop; a negative index
    // or command also clears the selection, standing for an operator who chose nothing.
    return {[=] {
                engineEditor().lbEngAddress->setCurrentRow(engineIndex);
                if (engineIndex < 0)
                    engineEditor().lbEngAddress->clearSelection();
                engineEditor().lbEngCmd->setCurrentRow(command);
                if (command < 0)
                    engineEditor().lbEngCmd->clearSelection();
                // Traced example: engineEvent(2, 4, 12.3, -5, "Leave") is written as time "12.30",
                // address "3" (row plus one), action "SPEED -5", comment "Leave".
                engineEditor().seSpeed->setValue(speed);
                engineEditor().seTime->setValue(time);
                engineEditor().edComment->setText(comment);
            },
        true};
}

// The direction goes through SetPointDirection rather than a widget; row 9 is written as address
// "10", as the insert test checks.
Operator pointsEvent(int pointIndex, int value, double time)
{
    return {[=] {
                pointEditor().lbPointAddress->setCurrentRow(pointIndex);
                PointEventForm->SetPointDirection(value);
                pointEditor().seTime->setValue(time);
            },
        true};
}

// Filler points rows with value "1" and no comment, told apart only by their time and address
// texts.
TimetableEvent point(const QString &time, const QString &address)
{
    return {time, DecoderPoints, address, "1", {}};
}

class TestTimeTableEdit : public QObject
{
    Q_OBJECT

private:
    // Handed to openTimetable in init and to closeTimetable in cleanup.
    std::unique_ptr<WindowFixture> fixture;

private slots:
    void init() { openTimetable(fixture); }

    void cleanup()
    {
        // Many tests leave Modified set; it is reset so that every close starts from an unmodified
        // table.
        TimeTableForm->Modified = false;
        closeTimetable(fixture);
    }

    // Texts are compared exactly and in order, spellings included, so renaming or reordering a
    // menu item breaks this test.
    void theMenuHoldsTheEditingItemsFirst()
    {
        QStringList items;
        for (QAction *action : TimeTableForm->pumusgTable->actions())
            items.append(action->text());
        QCOMPARE(items,
            (QStringList {"Add Engine Event", "Insert Engine Event Before Selected Row",
                "Insert Engine Event After Selected Row", "Add Points Event",
                "Insert Points Event Before Selected Row", "Insert Points Event After Selected Row",
                "Add Time Table Repeat Event", "Add ALL STOP Event", "Edit Selected Event",
                "Edit Selected Time", "Delete Seletected Event", "Show Controller Communcations",
                "Space Bar Option"}));
    }

    // The first add fills the single blank row an empty table shows, so both the count and the row
    // count become 1 rather than 2.
    void addingEngineEventsFillsTheEmptyRowThenAppends()
    {
        QVERIFY(use(
            TimeTableForm->pumoAddEngineEvent, EngineEventForm.get(), engineEvent(2, 4, 12.3, -5, "Leave")));
        QCOMPARE(TimeTableForm->EventCount, 1);
        QCOMPARE(ui().sgTable->rowCount(), 1);
        QCOMPARE(TimeTableForm->EventAt(1), (TimetableEvent {"12.30", "ENGINE", "3", "SPEED -5", "Leave"}));
        QVERIFY(TimeTableForm->Modified);
        // The editor opened over the timetable window.
        QCOMPARE(EngineEventForm->parentWidget(), TimeTableForm.existing());

        QVERIFY(use(TimeTableForm->pumoAddEngineEvent, EngineEventForm.get(), engineEvent(0, 0, 7)));
        QCOMPARE(TimeTableForm->EventCount, 2);
        QCOMPARE(ui().sgTable->rowCount(), 2);
        // Engine row 0 and command 0 give address "ALL" and action "STOP ALL".
        QCOMPARE(TimeTableForm->EventAt(2), (TimetableEvent {"7.00", "ENGINE", "ALL", "STOP ALL", ""}));

        // Row 126 gives address "127" and command 64 gives "F28 OFF"; a whole time is still
        // written with two decimals.
        QVERIFY(use(TimeTableForm->pumoAddEngineEvent, EngineEventForm.get(), engineEvent(126, 64, 9999)));
        QCOMPARE(TimeTableForm->EventAt(3), (TimetableEvent {"9999.00", "ENGINE", "127", "F28 OFF", ""}));
        QVERIFY(use(TimeTableForm->pumoAddEngineEvent, EngineEventForm.get(), engineEvent(0, 7, 0)));
        // Command row 7 writes "FL ON".
        QCOMPARE(TimeTableForm->EventAt(4).Action, QStringLiteral("FL ON"));
    }

    // selected is a 1-based event row, or 0 for a cleared current cell; newRow is where the new
    // event should land, and with no row chosen both items append at 6.
    void insertsGoBeforeOrAfterTheSelectedRow_data()
    {
        QTest::addColumn<bool>("after");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("newRow");
        QTest::newRow("before row 3") << false << 3 << 3;
        QTest::newRow("after row 3") << true << 3 << 4;
        QTest::newRow("before the first") << false << 1 << 1;
        QTest::newRow("after the last") << true << 5 << 6;
        QTest::newRow("before, no row chosen") << false << 0 << 6;
        QTest::newRow("after, no row chosen") << true << 0 << 6;
    }

    void insertsGoBeforeOrAfterTheSelectedRow()
    {
        QFETCH(bool, after);
        QFETCH(int, selected);
        QFETCH(int, newRow);
        // Each data row runs once for the engine insert items and once for the points ones.
        for (const bool engines : {true, false}) {
            QList<TimetableEvent> rows;
            for (int i = 1; i <= 5; ++i)
                rows.append(point(QString::number(i), QString::number(i)));
            // The table is reset on every pass, so both kinds start from five rows timed "1" to
            // "5".
            TimeTableForm->SetEvents(rows);
            if (selected)
                TimeTableForm->SelectEventRow(selected);
            else
                ui().sgTable->setCurrentCell(-1, -1);
            QAction *item = engines
                ? (after ? TimeTableForm->pumoInsertEngineEventAfter
                         : TimeTableForm->pumoInsertEngineEventBefore)
                : (after ? TimeTableForm->pumoInsertPointsEventAfter : TimeTableForm->MenuItem5);
            // Both kinds enter row 9 at time 42, so the new event is found by time "42.00" and
            // address "10".
            const bool shown = engines ? use(item, EngineEventForm.get(), engineEvent(9, 1, 42))
                                       : use(item, PointEventForm.get(), pointsEvent(9, 2, 42));
            QVERIFY(shown);
            QCOMPARE(TimeTableForm->EventCount, 6);
            QCOMPARE(ui().sgTable->rowCount(), 6);
            QCOMPARE(TimeTableForm->EventAt(newRow).Time, QStringLiteral("42.00"));
            QCOMPARE(TimeTableForm->EventAt(newRow).Address, QStringLiteral("10"));
            // The other rows keep their order.
            QStringList others;
            // Column 0 holds the time, and the fillers' times are "1" to "5", so skipping newRow
            // must leave them in their first order.
            for (int row = 1; row <= 6; ++row) {
                if (row != newRow)
                    others.append(TimeTableForm->CellText(row, 0));
            }
            QCOMPARE(others, (QStringList {"1", "2", "3", "4", "5"}));
        }
    }

    // One limit for adding, saving and loading: a full table takes no more
    // events, whichever item is used, and says why without an editor.
    void aFullTableTakesNoMoreEvents()
    {
        // Every item that adds a row, including the repeat and all-stop items, which open the time
        // editor.
        const QList<QAction *> items {TimeTableForm->pumoAddEngineEvent,
            TimeTableForm->pumoInsertEngineEventBefore, TimeTableForm->pumoInsertEngineEventAfter,
            TimeTableForm->pumoAddPointsEvent, TimeTableForm->MenuItem5,
            TimeTableForm->pumoInsertPointsEventAfter, TimeTableForm->pumoAddTableRepeat,
            TimeTableForm->pumoAllStop};
        QList<TimetableEvent> rows;
        // 10000 rows fill the table to the limit the warning names.
        for (int i = 1; i <= 10000; ++i)
            rows.append(point(QStringLiteral("1.00"), QStringLiteral("1")));
        TimeTableForm->SetEvents(rows);
        // Clicks OK in whichever editor is visible; on a full table none is, so nothing is clicked
        // and only the expected warning is answered.
        const auto pressOk = [] {
            QTimer::singleShot(0, [] {
                for (TForm *editor :
                    {static_cast<TForm *>(EngineEventForm.get()), static_cast<TForm *>(PointEventForm.get()),
                        static_cast<TForm *>(TimeEditForm.get())}) {
                    if (editor->isVisible())
                        editor->findChild<QPushButton *>("bbOK")->click();
                }
            });
        };
        for (QAction *item : items) {
            // Selecting row 3 gives the insert items a row to work from.
            TimeTableForm->SelectEventRow(3);
            fixture->dialogs.expectMessage(
                MsgKind::Warning, QStringLiteral("A time table holds at most 10000 events."), MsgButtons::Ok);
            pressOk();
            item->trigger();
            QCOMPARE(TimeTableForm->EventCount, 10000);
            QVERIFY2(fixture->dialogsAnswered(), qPrintable(item->text()));
            QVERIFY(!TimeTableForm->Modified);

            // One fewer, and the item adds one again.
            TimeTableForm->pumoDeleteSelectedEventClick();
            // Delete sets Modified; clearing it keeps the next check about the add alone.
            TimeTableForm->Modified = false;
            pressOk();
            item->trigger();
            QCOMPARE(TimeTableForm->EventCount, 10000);
            // Cleared so the next item's refusal is checked from an unmodified table.
            TimeTableForm->Modified = false;
        }
    }

    // What is pasted into the comment field is taken on one line, as the
    // file carries it; a line break would end the comment there in the file.
    void aCommentIsTakenOnOneLine()
    {
        // The pasted text holds CR LF and LF breaks; the expected comment drops them with nothing
        // in their place, so "yard\r\n[" becomes "yard[".
        QVERIFY(use(TimeTableForm->pumoAddEngineEvent, EngineEventForm.get(),
            engineEvent(2, 1, 1, 1, "leave yard\r\n[Event_2]\nAction=SPEED 28\nAddress=7")));
        QCOMPARE(
            TimeTableForm->EventAt(1).Comment, QStringLiteral("leave yard[Event_2]Action=SPEED 28Address=7"));
        // An inline Operator, because pointsEvent sets no comment.
        QVERIFY(use(TimeTableForm->pumoAddPointsEvent, PointEventForm.get(),
            {[] {
                 pointEditor().lbPointAddress->setCurrentRow(4);
                 pointEditor().edComment->setText("over\nthe points");
             },
                true}));
        QCOMPARE(TimeTableForm->EventAt(2).Comment, QStringLiteral("overthe points"));
    }

    // Both insert kinds behave as an add when there are no events.
    void insertsOnAnEmptyTableAppend()
    {
        QVERIFY(use(TimeTableForm->pumoInsertEngineEventAfter, EngineEventForm.get(), engineEvent(0, 1, 1)));
        QCOMPARE(TimeTableForm->EventCount, 1);
        QCOMPARE(TimeTableForm->EventAt(1).Decoder, QStringLiteral("ENGINE"));
        // Emptying the table between the two kinds makes the points insert start from a blank
        // table too.
        TimeTableForm->SetEvents({});
        QVERIFY(use(TimeTableForm->MenuItem5, PointEventForm.get(), pointsEvent(0, 1, 2)));
        QCOMPARE(TimeTableForm->EventCount, 1);
        QCOMPARE(ui().sgTable->rowCount(), 1);
        QCOMPARE(TimeTableForm->EventAt(1).Decoder, QStringLiteral("POINTS"));
    }

    // engine and command are the list rows the row's texts should preselect, with -1 for no engine
    // selected; speed is -5 only for "SPEED -5" and otherwise the 1 the test sets beforehand.
    void editingAnEngineRowPresetsTheEditor_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("engine");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("speed");
        QTest::newRow("set speed") << "3"
                                   << "SPEED -5" << 2 << 4 << -5;
        QTest::newRow("stop all") << "ALL"
                                  << "STOP ALL" << -1 << 0 << 1;
        QTest::newRow("light on") << "3"
                                  << "FL ON" << 2 << 7 << 1;
        QTest::newRow("speed up") << "3"
                                  << "SPEED+" << 2 << 3 << 1;
        QTest::newRow("slow down") << "4"
                                   << "SPEED-" << 3 << 2 << 1;
        QTest::newRow("F28 off") << "3"
                                 << "F28 OFF" << 2 << 64 << 1;
        QTest::newRow("any case") << "Big Boy"
                                  << "REVERSE" << 6 << 6 << 1;
    }

    void editingAnEngineRowPresetsTheEditor()
    {
        QFETCH(QString, address);
        QFETCH(QString, action);
        QFETCH(int, engine);
        QFETCH(int, command);
        QFETCH(int, speed);
        // The list is rebuilt before row 6 is renamed, so the "any case" address "Big Boy" meets
        // "BIG BOY" and shows that the lookup ignores case.
        EngineEventForm->FillEngineList();
        engineEditor().lbEngAddress->item(6)->setText("BIG BOY");
        engineEditor().seSpeed->setValue(1);
        // The engine row sits second, so the edit must follow the selected row rather than the
        // first.
        const TimetableEvent row {"25.50", DecoderEngine, address, action, "note"};
        TimeTableForm->SetEvents({point("1", "1"), row});
        TimeTableForm->SelectEventRow(2);
        QVERIFY(use(TimeTableForm->pumoEditSelectedEvent, EngineEventForm.get(),
            {[=] {
                 QCOMPARE(EngineEventForm->SelectedIndex, engine);
                 QCOMPARE(engineEditor().lbEngAddress->selectedItems().isEmpty(), engine < 0);
                 QCOMPARE(engineEditor().lbEngCmd->currentRow(), command);
                 QCOMPARE(engineEditor().seSpeed->value(), speed);
                 QCOMPARE(engineEditor().seTime->value(), 25.5);
                 QCOMPARE(engineEditor().edComment->text(), QStringLiteral("note"));
             },
                true}));
        // OK without changes writes the same texts (the name as the list holds it).
        TimetableEvent expected = row;
        // Only the "any case" row differs: OK writes the list's text in place of the typed name.
        if (engine == 6)
            expected.Address = "BIG BOY";
        QCOMPARE(TimeTableForm->EventAt(2), expected);
        QCOMPARE(TimeTableForm->EventCount, 2);
    }

    // "Renamed" and "Gone" match no list entry, so the editors open with nothing selected and OK
    // keeps the old address; the points value "3" still presets the direction.
    void anEventWhoseNameIsGoneKeepsItUnlessAnotherIsChosen()
    {
        TimeTableForm->SetEvents(
            {{"1.00", DecoderEngine, "Renamed", "STOP", ""}, {"2.00", DecoderPoints, "Gone", "3", ""}});
        TimeTableForm->SelectEventRow(1);
        QVERIFY(use(TimeTableForm->pumoEditSelectedEvent, EngineEventForm.get(),
            {[] { QVERIFY(engineEditor().lbEngAddress->selectedItems().isEmpty()); }, true}));
        QCOMPARE(TimeTableForm->EventAt(1).Address, QStringLiteral("Renamed"));
        TimeTableForm->SelectEventRow(2);
        QVERIFY(use(TimeTableForm->pumoEditSelectedEvent, PointEventForm.get(),
            {[] {
                 QVERIFY(pointEditor().lbPointAddress->selectedItems().isEmpty());
                 QCOMPARE(PointEventForm->PointDirection(), 3);
             },
                true}));
        QCOMPARE(TimeTableForm->EventAt(2).Address, QStringLiteral("Gone"));
        TimeTableForm->SelectEventRow(2);
        // Choosing row 11 and value 5 then replaces the kept address with "12".
        QVERIFY(use(TimeTableForm->pumoEditSelectedEvent, PointEventForm.get(), pointsEvent(11, 5, 2)));
        QCOMPARE(TimeTableForm->EventAt(2), (TimetableEvent {"2.00", "POINTS", "12", "5", ""}));
    }

    // entry or choice -1 leaves that list unselected; message is the warning each case expects.
    void okWithoutAnEntryOrACommandWritesNothing_data()
    {
        QTest::addColumn<bool>("engines");
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("message");
        QTest::newRow("no engine") << true << -1 << 1 << "Choose an engine for the engine event.";
        QTest::newRow("no command") << true << 2 << -1 << "Choose a command for the engine event.";
        QTest::newRow("no point") << false << -1 << 1 << "Choose a point for the points event.";
        QTest::newRow("no value") << false << 4 << -1 << "Choose a value for the points event.";
    }

    void okWithoutAnEntryOrACommandWritesNothing()
    {
        QFETCH(bool, engines);
        QFETCH(int, entry);
        QFETCH(int, choice);
        QFETCH(QString, message);
        // One row exists, so anything the add wrote would show in Events().
        TimeTableForm->SetEvents({point("1.00", "1")});
        fixture->dialogs.expectMessage(MsgKind::Warning, message, MsgButtons::Ok);
        if (engines)
            QVERIFY(
                use(TimeTableForm->pumoAddEngineEvent, EngineEventForm.get(), engineEvent(entry, choice, 5)));
        else
            QVERIFY(
                use(TimeTableForm->pumoAddPointsEvent, PointEventForm.get(), pointsEvent(entry, choice, 5)));
        QCOMPARE(TimeTableForm->Events(), (QList<TimetableEvent> {point("1.00", "1")}));
        QVERIFY(!TimeTableForm->Modified);
        // Stop All needs no engine.
        if (engines && entry < 0) {
            QVERIFY(use(TimeTableForm->pumoAddEngineEvent, EngineEventForm.get(), engineEvent(-1, 0, 5)));
            QCOMPARE(TimeTableForm->EventAt(2).Address, QStringLiteral("ALL"));
        }
    }

    void rowsThatCannotBeReadStopTheEditBeforeItOpens_data()
    {
        // A TimetableEvent column relies on the Q_DECLARE_METATYPE near the top of the file.
        QTest::addColumn<TimetableEvent>("row");
        QTest::addColumn<QString>("message");
        // Each row holds one text the edit refuses: the time, the speed after "SPEED", or the
        // points value; the error quotes that text.
        QTest::newRow("time") << TimetableEvent {"soon", DecoderPoints, "1", "1",
            ""} << "The time \"soon\" of this event is not a number; the event cannot be edited.";
        QTest::newRow("speed") << TimetableEvent {"1", DecoderEngine, "1", "SPEED fast",
            ""} << "The speed \"fast\" of this event is not a number; the event cannot be edited.";
        QTest::newRow("point value 8") << TimetableEvent {"1", DecoderPoints, "1", "8",
            ""} << "The value \"8\" of this event is not a number; the event cannot be edited.";
    }

    void rowsThatCannotBeReadStopTheEditBeforeItOpens()
    {
        QFETCH(TimetableEvent, row);
        QFETCH(QString, message);
        TimeTableForm->SetEvents({row});
        TimeTableForm->SelectEventRow(1);
        fixture->dialogs.expectMessage(MsgKind::Error, message, MsgButtons::Ok);
        // The error comes before the editor opens, so use() reports no editor and has nothing to
        // operate.
        QVERIFY(!use(TimeTableForm->pumoEditSelectedEvent,
            row.Decoder == DecoderEngine ? static_cast<TForm *>(EngineEventForm.get()) : PointEventForm.get(),
            {}));
        QCOMPARE(TimeTableForm->EventAt(1), row);
        QVERIFY(!TimeTableForm->Modified);
    }

    // Value "-1" is read as no direction chosen; the editor is cancelled, so nothing is written.
    void aPointValueOfMinusOneOpensWithNoValueChosen()
    {
        TimeTableForm->SetEvents({{"1", DecoderPoints, "1", "-1", ""}});
        TimeTableForm->SelectEventRow(1);
        QVERIFY(use(TimeTableForm->pumoEditSelectedEvent, PointEventForm.get(),
            {[] { QCOMPARE(PointEventForm->PointDirection(), -1); }, false}));
    }

    void theSpecialRowsAreAppendedAfterTheirTime()
    {
        // On an empty table the time editor starts at 10.0.
        QVERIFY(use(TimeTableForm->pumoAddTableRepeat, TimeEditForm.get(),
            {[] {
                 QCOMPARE(TimeEditForm->windowTitle(), QStringLiteral("REPEAT TIMETABLE AT"));
                 QCOMPARE(timeEditor().seTime->value(), 10.0);
             },
                true}));
        QCOMPARE(TimeTableForm->EventAt(1),
            (TimetableEvent {"10.00", "TIMETABLE", "", "REPEAT", "Repeat the time table"}));
        // The time written into row 1 becomes the all-stop editor's starting value, 25.5.
        TimeTableForm->SetCellText(1, 0, "25.50");
        QVERIFY(use(TimeTableForm->pumoAllStop, TimeEditForm.get(),
            {[] {
                 QCOMPARE(TimeEditForm->windowTitle(), QStringLiteral("ALL STOP AT"));
                 QCOMPARE(timeEditor().seTime->value(), 25.5);
                 timeEditor().seTime->setValue(7);
             },
                true}));
        // The new row is appended at 7.00 although the existing row is at 25.50; rows are not
        // sorted by time.
        QCOMPARE(TimeTableForm->EventAt(2),
            (TimetableEvent {"7.00", "ALL-STOP", "ALL", "ALL-STOP", "Stop all engines"}));
        QCOMPARE(TimeTableForm->EventCount, 2);
        // Cancel adds nothing.
        TimeTableForm->Modified = false;
        // No input and Cancel: no row is added and Modified stays clear.
        QVERIFY(use(TimeTableForm->pumoAllStop, TimeEditForm.get(), {{}, false}));
        QCOMPARE(TimeTableForm->EventCount, 2);
        QVERIFY(!TimeTableForm->Modified);
    }

    // byKind uses Edit Selected Event, whose time editor has a fixed title for these kinds; Edit
    // Selected Time titles it with Decoder and Address joined by " - ", giving "TIMETABLE - " for
    // the empty repeat address.
    void timesAreEditedUnderTheRowsCaption_data()
    {
        QTest::addColumn<TimetableEvent>("row");
        QTest::addColumn<bool>("byKind");
        QTest::addColumn<QString>("caption");
        const TimetableEvent repeat {"5.00", DecoderTimetable, "", "REPEAT", CommentRepeat};
        const TimetableEvent allStop {"5.00", DecoderAllStop, "ALL", "ALL-STOP", CommentAllStop};
        QTest::newRow("repeat, by kind") << repeat << true << "TIMETABLE REPEAT AT";
        QTest::newRow("all stop, by kind") << allStop << true << "ALL STOP AT";
        QTest::newRow("repeat, time") << repeat << false << "TIMETABLE - ";
        QTest::newRow("all stop, time") << allStop << false << "ALL-STOP - ALL";
        QTest::newRow("engine, time")
            << TimetableEvent {"5", DecoderEngine, "Shunter", "STOP", ""} << false << "ENGINE - Shunter";
    }

    void timesAreEditedUnderTheRowsCaption()
    {
        QFETCH(TimetableEvent, row);
        QFETCH(bool, byKind);
        QFETCH(QString, caption);
        TimeTableForm->SetEvents({point("1", "1"), row});
        TimeTableForm->SelectEventRow(2);
        QVERIFY(use(byKind ? TimeTableForm->pumoEditSelectedEvent : TimeTableForm->pumoEditTime,
            TimeEditForm.get(),
            {[=] {
                 QCOMPARE(TimeEditForm->windowTitle(), caption);
                 QCOMPARE(timeEditor().seTime->value(), 5.0);
                 // 12.3 is written back as "12.30", and every other field of the row stays as it
                 // was.
                 timeEditor().seTime->setValue(12.3);
             },
                true}));
        TimetableEvent expected = row;
        expected.Time = "12.30";
        QCOMPARE(TimeTableForm->EventAt(2), expected);
        QVERIFY(TimeTableForm->Modified);
    }

    // These triggers bypass use(): if an editor opened here, it would wait for input that never
    // comes.
    void theEditItemsDoNothingWithoutARow()
    {
        for (QAction *item : {TimeTableForm->pumoEditSelectedEvent, TimeTableForm->pumoEditTime,
                 TimeTableForm->pumoDeleteSelectedEvent})
            item->trigger();
        // The second round has a row but no current cell.
        TimeTableForm->SetEvents({point("1", "1")});
        ui().sgTable->setCurrentCell(-1, -1);
        for (QAction *item : {TimeTableForm->pumoEditSelectedEvent, TimeTableForm->pumoEditTime,
                 TimeTableForm->pumoDeleteSelectedEvent})
            item->trigger();
        QCOMPARE(TimeTableForm->EventCount, 1);
        QVERIFY(!TimeTableForm->Modified);
    }

    void deletingRemovesTheCurrentRowAndMarksTheTable()
    {
        // The middle row is a repeat row, so deletion is checked on a special row too.
        TimeTableForm->SetEvents(
            {point("1", "1"), {"2", DecoderTimetable, "", "REPEAT", CommentRepeat}, point("3", "3")});
        TimeTableForm->SelectEventRow(2);
        TimeTableForm->pumoDeleteSelectedEvent->trigger();
        QCOMPARE(TimeTableForm->Events(), (QList<TimetableEvent> {point("1", "1"), point("3", "3")}));
        QVERIFY(TimeTableForm->Modified);
        // After the first delete, row 2 is the one timed "3", so deleting rows 2 and then 1
        // empties the table.
        TimeTableForm->SelectEventRow(2);
        TimeTableForm->pumoDeleteSelectedEvent->trigger();
        TimeTableForm->SelectEventRow(1);
        TimeTableForm->pumoDeleteSelectedEvent->trigger();
        QCOMPARE(TimeTableForm->EventCount, 0);
        // An empty table still shows one blank row, read back as a default TimetableEvent.
        QCOMPARE(ui().sgTable->rowCount(), 1);
        QCOMPARE(TimeTableForm->EventAt(1), TimetableEvent {});
    }

    void cancelLeavesTheTableAndTheNextAddStartsFromTheTypedValues()
    {
        TimeTableForm->SetEvents({point("1", "1")});
        // Rows 4 and 5 are chosen and a time and comment typed, then the editor is cancelled.
        QVERIFY(use(TimeTableForm->pumoAddEngineEvent, EngineEventForm.get(),
            {[] {
                 engineEditor().lbEngAddress->setCurrentRow(4);
                 engineEditor().lbEngCmd->setCurrentRow(5);
                 engineEditor().seTime->setValue(33);
                 engineEditor().edComment->setText("typed");
             },
                false}));
        QCOMPARE(TimeTableForm->Events(), (QList<TimetableEvent> {point("1", "1")}));
        QVERIFY(!TimeTableForm->Modified);
        // This second pass also cancels, so it only inspects the values kept from the first.
        QVERIFY(use(TimeTableForm->pumoAddEngineEvent, EngineEventForm.get(),
            {[] {
                 QCOMPARE(engineEditor().seTime->value(), 33.0);
                 QCOMPARE(engineEditor().edComment->text(), QStringLiteral("typed"));
                 // The kept selections are those of the last OK.
                 QCOMPARE(engineEditor().lbEngCmd->currentRow(), 0);
             },
                false}));
    }

    void aDoubleClickEditsTheRow()
    {
        TimeTableForm->SetEvents({point("1", "1"), point("2", "2")});
        // The table must be shown so the cell has a visual rect and the viewport receives mouse
        // events.
        TimeTableForm->show();
        // Model row 1, column 0 is the second event's time cell.
        const QRect cell = ui().sgTable->visualRect(ui().sgTable->model()->index(1, 0));
        bool shown = false;
        // Queued before the double click, so it runs inside the point editor's modal loop and
        // closes it with Cancel.
        QTimer::singleShot(0, [&] {
            shown = PointEventForm->isVisible();
            pointEditor().bbCancel->click();
        });
        // The double click follows the press of its first click.
        QTest::mousePress(ui().sgTable->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseRelease(ui().sgTable->viewport(), Qt::LeftButton, {}, cell.center());
        // The double-click event opens the editor; mouseDClick returns only after the queued shot
        // has closed it.
        QTest::mouseDClick(ui().sgTable->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(shown);
    }
};

} // namespace

// Creates the application object and runs the private slots, calling init and cleanup around each
// test and feeding each test from its _data slot.
QTEST_MAIN(TestTimeTableEdit)
#include "test_time_table_edit.moc"
