/*
 * Drives the point, engine and time editors as the operator would, each shown modally over the
 * timetable window. init() and cleanup() hand the fixture to openTimetable() and closeTimetable()
 * around each test function. openEditor() queues the operator's steps on a zero-delay timer, so
 * they run inside the modal loop that ShowModalTo() enters, and then leaves with OK or Cancel. The
 * fixture's scripted dialogs answer the rename prompts and warnings. The checks cover defaults,
 * what OK and Cancel keep, layout, renaming and keys.
 */
#include "eng_event.h"
#include "os_utils.h"
#include "point_event.h"
#include "time_table.h"
#include "timeform.h"
#include "timetable_window.h"
#include "ui_eng_event.h"
#include "ui_point_event.h"
#include "ui_timeform.h"
#include "window_fixture.h"

#include <QAbstractSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Common::ModalResult;

namespace {

// Shows an editor modally to the timetable window, runs the operator's part
// inside it and leaves it with OK or Cancel.
ModalResult openEditor(TForm *editor, const std::function<void()> &operate, bool ok)
{
    // Queued before ShowModalTo() blocks, so it fires only once the modal loop runs, with the
    // editor already shown; the lambda holds copies of operate, editor and ok.
    QTimer::singleShot(0, [=] {
        operate();
        editor->findChild<QPushButton *>(ok ? "bbOK" : "bbCancel")->click();
    });
    // The result is whichever button the queued step clicked.
    return editor->ShowModalTo(TimeTableForm.get());
}

class TestEventEditors : public QObject
{
    Q_OBJECT

private:
    // Owned here so that the helpers called from init() and cleanup() can set it up and tear it
    // down for each test function.
    std::unique_ptr<WindowFixture> fixture;

    // Shortcuts to the generated widgets of the two editors.
    static Ui::TPointEventForm &points() { return *PointEventForm->form(); }
    static Ui::TEngineEventForm &engines() { return *EngineEventForm->form(); }

private slots:
    void init() { openTimetable(fixture); }

    void cleanup() { closeTimetable(fixture); }

    // Checks the point editor as made, before any opening.
    void thePointEditorStartsWithEveryAddressByNumber()
    {
        QCOMPARE(PointEventForm->windowTitle(), QStringLiteral("Point Event"));
        QCOMPARE(PointEventForm->size(), QSize(450, 265));
        QCOMPARE(PointEventForm->font().family(), DefaultFontName);
        QCOMPARE(PointEventForm->font().pixelSize(), 12);
        QCOMPARE(PointEventForm->Names(), DefaultNames(PointCount));
        QCOMPARE(points().rgPointDirection->title(), QStringLiteral(" Direction/Value . . . "));
        // One radio button per direction value, 0 to 7.
        QCOMPARE(points().rgPointDirection->findChildren<QRadioButton *>().size(), 8);
        QCOMPARE(PointEventForm->PointDirection(), 0);
        // The event time starts at 0.1 seconds, within 0 to 9999.
        QCOMPARE(points().seTime->value(), 0.1);
        QCOMPARE(points().seTime->minimum(), 0.0);
        QCOMPARE(points().seTime->maximum(), 9999.0);
        QCOMPARE(points().lbTime->text(), QStringLiteral("Event Time (secs) : "));
        QCOMPARE(points().lbComment->text(), QStringLiteral("Comment : "));
        QCOMPARE(points().edComment->toolTip(), QStringLiteral("Enter comment for event"));
        QCOMPARE(points().lbPointAddress->toolTip(),
            QStringLiteral("Select Point For Time Event\nRight Click To Rename Point or Address"));
        QCOMPARE(PointEventForm->pumoNamePointsForAddress->text(), QStringLiteral("Name Points For Address"));
        // The first entry is selected until an OK stores another.
        QCOMPARE(PointEventForm->SelectedIndex, 0);
    }

    void theEditorsKeepTheirValuesAndSelectionsBetweenOpenings()
    {
        // OK copies the list's current row into SelectedIndex, here 41.
        QCOMPARE(openEditor(
                     PointEventForm.get(),
                     [] {
                         // Shown with the kept entry selected.
                         QCOMPARE(
                             PointEventForm->findChild<QListWidget *>("lbPointAddress")->currentRow(), 0);
                         points().lbPointAddress->setCurrentRow(41);
                         PointEventForm->SetPointDirection(6);
                         points().seTime->setValue(12.3);
                         points().edComment->setText("Yard");
                     },
                     true),
            ModalResult::Ok);
        QCOMPARE(PointEventForm->SelectedIndex, 41);
        // Cancel keeps the selection the last OK stored, and the typed values stay.
        QCOMPARE(openEditor(
                     PointEventForm.get(),
                     [] {
                         QCOMPARE(points().lbPointAddress->currentRow(), 41);
                         points().lbPointAddress->setCurrentRow(7);
                         // These changes are made under Cancel, so only the list row should fall
                         // back.
                         points().seTime->setValue(20);
                     },
                     false),
            ModalResult::Cancel);
        QCOMPARE(PointEventForm->SelectedIndex, 41);
        QCOMPARE(PointEventForm->PointDirection(), 6);
        // The time typed under Cancel, 20, stays in the field for the next opening.
        QCOMPARE(points().seTime->value(), 20.0);
        QCOMPARE(points().edComment->text(), QStringLiteral("Yard"));
        // -1 shows the list with nothing selected, and OK keeps it so.
        PointEventForm->SelectedIndex = -1;
        // -1 stands for no direction chosen.
        PointEventForm->SetPointDirection(-1);
        QCOMPARE(openEditor(
                     PointEventForm.get(),
                     [] { QVERIFY(points().lbPointAddress->selectedItems().isEmpty()); }, true),
            ModalResult::Ok);
        QCOMPARE(PointEventForm->SelectedIndex, -1);
        QCOMPARE(PointEventForm->PointDirection(), -1);
    }

    void eachLabelStaysCentredBesideItsFieldWhenTheFieldResizes()
    {
        // Centred means the label's top sits half the difference of heights below the field's top,
        // in whole pixels: a field at y 10 and 40 high with a label 20 high puts the label at y
        // 20.
        const auto centredBeside = [](const QWidget *label, const QWidget *field) {
            return label->y() == field->y() + (field->height() - label->height()) / 2;
        };
        const auto check = [&](QLabel *timeLabel, QWidget *time, QLabel *commentLabel, QWidget *comment) {
            // Resized while shown, so the check sees the editor lay its labels out again.
            time->resize(time->width(), time->height() + 20);
            comment->resize(comment->width(), comment->height() + 30);
            QVERIFY(centredBeside(timeLabel, time));
            QVERIFY(centredBeside(commentLabel, comment));
        };
        QCOMPARE(openEditor(
                     PointEventForm.get(),
                     [&] { check(points().lbTime, points().seTime, points().lbComment, points().edComment); },
                     false),
            ModalResult::Cancel);
        // The engine editor must follow the same rule.
        QCOMPARE(
            openEditor(
                EngineEventForm.get(),
                [&] { check(engines().lbTime, engines().seTime, engines().lbComment, engines().edComment); },
                false),
            ModalResult::Cancel);
    }

    // The engine list stays empty until the first opening fills it up to MaxEngineAddress.
    void theEngineListIsFilledOnceToTheControllersLimit()
    {
        QCOMPARE(EngineEventForm->windowTitle(), QStringLiteral("Engine Event"));
        QCOMPARE(EngineEventForm->size(), QSize(416, 224));
        QCOMPARE(EngineEventForm->MaxEngineAddress, 127);
        QVERIFY(EngineEventForm->Names().isEmpty());
        // The command list has 65 entries, index 0 to 64.
        QCOMPARE(engines().lbEngCmd->count(), 65);
        // The speed runs from -28 to 28, with negative values for reverse.
        QCOMPARE(engines().seSpeed->minimum(), -28);
        QCOMPARE(engines().seSpeed->maximum(), 28);
        QCOMPARE(engines().seSpeed->value(), 1);
        QCOMPARE(engines().seSpeed->toolTip(), QStringLiteral("Use negative speed values for reverse"));
        QCOMPARE(engines().Label1->text(), QStringLiteral("Loco Speed:"));

        QCOMPARE(openEditor(
                     EngineEventForm.get(),
                     [] {
                         QCOMPARE(engines().lbEngAddress->currentRow(), 0);
                         QCOMPARE(engines().lbEngCmd->currentRow(), 0);
                         engines().lbEngAddress->setCurrentRow(2);
                         engines().lbEngCmd->setCurrentRow(4);
                         engines().seSpeed->setValue(-5);
                     },
                     true),
            ModalResult::Ok);
        // The opening filled the list with the 127 default names.
        QCOMPARE(EngineEventForm->Names(), DefaultNames(127));
        // OK stored both the engine row and the command row.
        QCOMPARE(EngineEventForm->SelectedIndex, 2);
        QCOMPARE(EngineEventForm->CommandIndex, 4);

        // A later limit of 10239 does not lengthen the list.
        EngineEventForm->MaxEngineAddress = 10239;
        QCOMPARE(openEditor(
                     EngineEventForm.get(),
                     [] {
                         QCOMPARE(engines().lbEngAddress->currentRow(), 2);
                         QCOMPARE(engines().lbEngCmd->currentRow(), 4);
                         QCOMPARE(engines().seSpeed->value(), -5);
                         engines().lbEngCmd->setCurrentRow(9);
                     },
                     false),
            ModalResult::Cancel);
        // Still 127 entries after the limit was raised to 10239.
        QCOMPARE(EngineEventForm->Names().size(), 127);
        // Cancel left the command index that the last OK stored, 4.
        QCOMPARE(EngineEventForm->CommandIndex, 4);
    }

    void renamingAnEntryChangesOnlyTheListAndMarksTheTableModified_data()
    {
        // Each row runs the same steps on the point list or the engine list.
        QTest::addColumn<bool>("enginesList");
        QTest::newRow("points") << false;
        QTest::newRow("engines") << true;
    }

    void renamingAnEntryChangesOnlyTheListAndMarksTheTableModified()
    {
        QFETCH(bool, enginesList);
        // Fills the engine list, which is otherwise empty until the editor first opens.
        EngineEventForm->FillEngineList();
        // Both lists are expected to ask with the same "Engine Name" prompt.
        QListWidget *list = enginesList ? engines().lbEngAddress : points().lbPointAddress;
        auto rename = [=] {
            if (enginesList)
                EngineEventForm->pumoNameEngineForAddressClick();
            else
                PointEventForm->pumoNamePointsForAddressClick();
        };
        auto names = [=] { return enginesList ? EngineEventForm->Names() : PointEventForm->Names(); };

        // Nothing selected: nothing asked.
        list->clearSelection();
        // No dialog is expected of the fixture here, so any prompt would show as unanswered.
        rename();
        QVERIFY(!TimeTableForm->Modified);

        list->setCurrentRow(4);
        fixture->dialogs.expectInput("Engine Name", "Enter Engine Name :", false);
        rename();
        // A cancelled prompt leaves the default name; row 4 holds "5", as default names count from
        // 1.
        QCOMPARE(names().at(4), QStringLiteral("5"));
        QVERIFY(!TimeTableForm->Modified);

        // An accepted new name changes only the list entry and marks the table modified.
        fixture->dialogs.expectInput("Engine Name", "Enter Engine Name :", true, "Goods Yard");
        rename();
        QCOMPARE(names().at(4), QStringLiteral("Goods Yard"));
        QVERIFY(TimeTableForm->Modified);

        // A name another entry holds, in any case, is refused, so no event
        // would move to another address; the entry's own name in another case is not.
        TimeTableForm->Modified = false;
        list->setCurrentRow(9);
        // Row 9 tries the name row 4 now holds, in other case, and is warned off.
        fixture->dialogs.expectInput("Engine Name", "Enter Engine Name :", true, "goods YARD");
        fixture->dialogs.expectMessage(
            MsgKind::Warning, "The name \"goods YARD\" is already in use.", MsgButtons::Ok);
        rename();
        // "3" is the default name of row 2, so it is refused as well.
        fixture->dialogs.expectInput("Engine Name", "Enter Engine Name :", true, "3");
        fixture->dialogs.expectMessage(MsgKind::Warning, "The name \"3\" is already in use.", MsgButtons::Ok);
        rename();
        // Both refusals left row 9 at its default "10" and the table unmodified.
        QCOMPARE(names().at(9), QStringLiteral("10"));
        QVERIFY(!TimeTableForm->Modified);
        list->setCurrentRow(4);
        // Row 4 taking its own name in capitals is accepted.
        fixture->dialogs.expectInput("Engine Name", "Enter Engine Name :", true, "GOODS YARD");
        rename();
        QCOMPARE(names().at(4), QStringLiteral("GOODS YARD"));
        QVERIFY(TimeTableForm->Modified);
        // So closing the timetable offers to save the names.
        fixture->dialogs.expectMessage(
            MsgKind::Confirmation, "Save time table before closing ?", MsgButtons::YesNo, MsgResult::No);
        // Answering No closes without saving.
        TimeTableForm->Close();
    }

    // The file trims its values and has one line for each: a typed name is
    // taken so, and compared so with the others, or "Shunter" and
    // "Shunter " would stand side by side and be one name after a load.
    void aTypedNameIsTakenAsTheFileGivesItBack_data()
    {
        QTest::addColumn<bool>("enginesList");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<bool>("refused"); // as a name entry 3 holds already
        // Every row is made once for the point list and once for the engine list.
        for (const bool enginesList : {false, true}) {
            const char *list = enginesList ? "engines: " : "points: ";
            QTest::addRow("%sa blank after", list) << enginesList << "Shunter "
                                                   << "Shunter" << true;
            QTest::addRow("%sblanks around, other case", list) << enginesList << "  sHUNTER\t"
                                                               << "sHUNTER" << true;
            // Line breaks are dropped, not replaced, so the two halves join.
            QTest::addRow("%sa line break inside", list) << enginesList << "Shun\r\nter"
                                                         << "Shunter" << true;
            QTest::addRow("%sa new name with blanks", list) << enginesList << "  Mallard  "
                                                            << "Mallard" << false;
            // The break is removed, so the whole text stays one name on one line of the file.
            QTest::addRow("%sa new name with a break", list) << enginesList << "Yard\nAddress_6=Evil"
                                                             << "YardAddress_6=Evil" << false;
        }
    }

    void aTypedNameIsTakenAsTheFileGivesItBack()
    {
        QFETCH(bool, enginesList);
        QFETCH(QString, typed);
        QFETCH(QString, taken);
        QFETCH(bool, refused);
        EngineEventForm->FillEngineList();
        QListWidget *list = enginesList ? engines().lbEngAddress : points().lbPointAddress;
        // Row 2 holds the name to clash with; row 3, default "4", is renamed.
        list->item(2)->setText("Shunter");
        list->setCurrentRow(3);
        fixture->dialogs.expectInput("Engine Name", "Enter Engine Name :", true, typed);
        if (refused)
            fixture->dialogs.expectMessage(MsgKind::Warning,
                QStringLiteral("The name \"%1\" is already in use.").arg(taken), MsgButtons::Ok);
        if (enginesList)
            EngineEventForm->pumoNameEngineForAddressClick();
        else
            PointEventForm->pumoNamePointsForAddressClick();
        // A refused name leaves row 3 at "4".
        QCOMPARE(list->item(3)->text(), refused ? QStringLiteral("4") : taken);
        QCOMPARE(TimeTableForm->Modified, !refused);
        // Reset, since a modified table brings a save question when it closes, as the rename test
        // shows.
        TimeTableForm->Modified = false;
    }

    void enterPressesOkInEveryEditorAlsoAfterTheWorkWindowShowsAgain()
    {
        // Runs twice, the second time after the timetable window was closed and shown again.
        for (int showing = 0; showing < 2; ++showing) {
            for (TForm *editor : {static_cast<TForm *>(PointEventForm.get()),
                     static_cast<TForm *>(EngineEventForm.get()), static_cast<TForm *>(TimeEditForm.get())}) {
                QTimer::singleShot(0, [editor] {
                    // Return goes to the editor's first line edit if it has one, else to the
                    // editor itself.
                    QWidget *field = editor->findChild<QLineEdit *>();
                    QTest::keyClick(field ? field : editor, Qt::Key_Return);
                    // Enter that pressed nothing leaves the editor with Cancel.
                    if (editor->isVisible())
                        editor->findChild<QPushButton *>("bbCancel")->click();
                });
                // A Cancel from the queued step fails this comparison instead of leaving the test
                // waiting in the modal loop.
                QCOMPARE(editor->ShowModalTo(TimeTableForm.get()), ModalResult::Ok);
            }
            // The work window clears the defaults of its own buttons at each showing.
            TimeTableForm->Close();
            TimeTableForm->show();
        }
    }

    // Every list shows whole rows only, within the room the editors'
    // design gives them, and the engine editor's two lists are titled.
    void theListsShowWholeRowsUnderTheirTitles()
    {
        // Fills the engine list to 127 entries, so the list has rows to measure.
        EngineEventForm->MaxEngineAddress = 127;
        EngineEventForm->FillEngineList();
        for (QListWidget *list : {points().lbPointAddress, engines().lbEngAddress, engines().lbEngCmd}) {
            const int row = list->sizeHintForRow(0);
            // The room inside the frame, which must hold whole rows: with rows of 20 pixels, 160
            // passes with eight rows and 170 fails.
            const int shown = list->height() - 2 * list->frameWidth();
            QVERIFY2(row > 0 && shown % row == 0, qPrintable(list->objectName()));
            // At least eight rows show at a time.
            QVERIFY2(shown / row >= 8, qPrintable(list->objectName()));
            // Each list ends above the panel below it.
            QVERIFY(list->geometry().bottom()
                < (list == points().lbPointAddress ? points().Panel1->y() : engines().Panel1->y()));
        }
        // The point list is no taller than 168 pixels.
        QVERIFY(points().lbPointAddress->height() <= 168);
        const QList<QPair<QLabel *, QListWidget *>> titled {
            {engines().lbEngAddressTitle, engines().lbEngAddress},
            {engines().lbEngCmdTitle, engines().lbEngCmd}};
        for (const auto &[title, list] : titled) {
            QVERIFY(!title->text().isEmpty());
            QCOMPARE(title->x(), list->x());
            QVERIFY(title->geometry().bottom() < list->y());
            // Each title's text fits its label's width in the label's font.
            QVERIFY(title->fontMetrics().horizontalAdvance(title->text()) <= title->width());
        }
        QCOMPARE(engines().lbEngAddressTitle->text(), QStringLiteral("Engine"));
        QCOMPARE(engines().lbEngCmdTitle->text(), QStringLiteral("Command"));
        // The titles were fitted without growing the engine editor.
        QCOMPARE(EngineEventForm->size(), QSize(416, 224));
    }

    // Alt with a letter is a mnemonic ("&OK" is Alt+O), never typed text.
    void altWithALetterTypesNothingIntoAField_data()
    {
        // key is pressed with and without Alt; typed is what the field holds after the plain
        // press.
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("typed");
        QTest::newRow("point comment") << QStringLiteral("TPointEventForm") << QStringLiteral("edComment")
                                       << int(Qt::Key_A) << QStringLiteral("a");
        QTest::newRow("engine comment") << QStringLiteral("TEngineEventForm") << QStringLiteral("edComment")
                                        << int(Qt::Key_A) << QStringLiteral("a");
        QTest::newRow("engine comment, Alt+E") << QStringLiteral("TEngineEventForm") << QStringLiteral("edComment")
                                               << int(Qt::Key_E) << QStringLiteral("e");
        QTest::newRow("engine speed") << QStringLiteral("TEngineEventForm") << QStringLiteral("seSpeed")
                                      << int(Qt::Key_5) << QStringLiteral("5");
        QTest::newRow("time") << QStringLiteral("TTimeEditForm") << QStringLiteral("seTime") << int(Qt::Key_7)
                              << QStringLiteral("7");
    }

    void altWithALetterTypesNothingIntoAField()
    {
        QFETCH(QString, editor);
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(QString, typed);
        // Any other name falls through to the time editor.
        TForm *window = editor == QLatin1String("TPointEventForm")
            ? static_cast<TForm *>(PointEventForm.get())
            : editor == QLatin1String("TEngineEventForm") ? static_cast<TForm *>(EngineEventForm.get())
                                                          : static_cast<TForm *>(TimeEditForm.get());
        QString withAlt;
        QString withoutAlt;
        // Captured by reference, as ShowModalTo() returns only after this step runs, while the
        // locals still exist.
        QTimer::singleShot(0, [&] {
            auto *edit = window->findChild<QWidget *>(field);
            QVERIFY(edit);
            const auto text = [edit] {
                if (auto *line = qobject_cast<QLineEdit *>(edit))
                    return line->text();
                return static_cast<QAbstractSpinBox *>(edit)->text();
            };
            // Cleared first, so the text read afterwards is only what these keys typed.
            if (auto *line = qobject_cast<QLineEdit *>(edit))
                line->clear();
            else
                static_cast<QAbstractSpinBox *>(edit)->clear();
            // Keys reach the field only once the editor is the active window.
            QVERIFY(QTest::qWaitForWindowActive(window));
            edit->setFocus();
            // Alt with the key must leave the field empty.
            QTest::keyClick(edit, Qt::Key(key), Qt::AltModifier);
            withAlt = text();
            // The plain key must type its character, so the empty text above is not a dead field.
            QTest::keyClick(edit, Qt::Key(key));
            withoutAlt = text();
            // A mnemonic still works from the field.
            QTest::keyClick(window->windowHandle(), Qt::Key_O, Qt::AltModifier);
            // The button shows itself pressed for a moment first.
            if (!QTest::qWaitFor([window] { return !window->isVisible(); }, 2000))
                window->findChild<QPushButton *>("bbCancel")->click();
        });
        // OK must come from Alt+O, since the queued step falls back to Cancel only after two
        // seconds without it.
        const ModalResult result = window->ShowModalTo(TimeTableForm.get());
        QCOMPARE(withAlt, QString());
        QCOMPARE(withoutAlt, typed);
        QCOMPARE(result, ModalResult::Ok);
        // Reset, since a modified table brings a save question when it closes.
        TimeTableForm->Modified = false;
    }

    void theTimeEditorKeepsItsOwnFont()
    {
        // The time editor has its own title, size and font, unlike the point editor's default
        // font.
        QCOMPARE(TimeEditForm->windowTitle(), QStringLiteral("TimeEditForm"));
        QCOMPARE(TimeEditForm->size(), QSize(216, 95));
        QCOMPARE(TimeEditForm->font().family(), QStringLiteral("Arial"));
        QCOMPARE(TimeEditForm->form()->lbTime->text(), QStringLiteral("Enter Time  : "));
        // Starts at 0, with 9999 as its top.
        QCOMPARE(TimeEditForm->form()->seTime->value(), 0.0);
        QCOMPARE(TimeEditForm->form()->seTime->maximum(), 9999.0);
        QCOMPARE(openEditor(
                     TimeEditForm.get(), [] { TimeEditForm->form()->seTime->setValue(25.5); }, true),
            ModalResult::Ok);
        // OK leaves the typed 25.5 in the field.
        QCOMPARE(TimeEditForm->form()->seTime->value(), 25.5);
        // Escape cancels a dialog.
        QTimer::singleShot(0, [] { QTest::keyClick(TimeEditForm->form()->seTime, Qt::Key_Escape); });
        // Escape pressed in the field gives Cancel.
        QCOMPARE(TimeEditForm->ShowModalTo(TimeTableForm.get()), ModalResult::Cancel);
    }
};

} // namespace

// QTEST_MAIN here, unlike the windowless tests, because these tests need a running application to
// show windows.
QTEST_MAIN(TestEventEditors)
#include "test_event_editors.moc"
