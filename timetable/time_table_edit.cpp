// Editing the timetable: the grid's popup-menu items that add, insert, edit,
// re-time and delete events, and the event editors they open.

#include "time_table.h"
#include "ui_time_table.h"

#include "dialogs.h"
#include "eng_event.h"
#include "event_actions.h"
#include "ini_file.h"
#include "point_event.h"
#include "timeform.h"
#include "timetable_file.h"
#include "ui_eng_event.h"
#include "ui_point_event.h"
#include "ui_timeform.h"

#include <QLineEdit>
#include <QMenu>

using Common::MsgKind;
using Common::MsgButtons;
using Common::ModalResult;
using Timetable::TimetableEvent;

namespace {

void refuse(const QString &text)
{
    MessageDlg(text, MsgKind::Warning, MsgButtons::Ok);
}

// A time of a row, or nullopt after telling the operator it cannot be edited.
std::optional<double> timeForEdit(const QString &text)
{
    const auto time = ReadTime(text);
    if (!time)
        MessageDlg(UnreadableForEdit(QStringLiteral("time"), text), MsgKind::Error, MsgButtons::Ok);
    return time;
}

// Where an insert item puts its event, as TargetRow takes it: before the
// chosen row, or after it, given as the negative row. An empty table, or no
// row chosen, appends.
int insertTarget(int eventCount, int row, bool after)
{
    if (eventCount == 0 || row == 0)
        return 0;
    return -(after ? row + 1 : row);
}

// Whether one more event may go into a table of eventCount events; a full
// table says so. One limit for adding, saving and loading, so whatever is
// built loads again.
bool roomForEvent(int eventCount)
{
    if (eventCount < MostEvents)
        return true;
    refuse(QStringLiteral("A time table holds at most %1 events.").arg(MostEvents));
    return false;
}

// A comment as the table keeps it: on one line, as the file carries it.
QString commentOf(const QLineEdit *field)
{
    return WithoutLineBreaks(field->text());
}

// Whether row holds one of the table's events.
bool isEventRow(int eventCount, int row)
{
    return eventCount >= 1 && row >= 1 && row <= eventCount;
}

// Runs the time editor over owner with the given caption and time; the
// time entered, or nullopt when the operator cancelled.
std::optional<double> askTime(QWidget *owner, const QString &caption, double time)
{
    TimeEditForm->setWindowTitle(caption);
    TimeEditForm->form()->seTime->setValue(time);
    if (TimeEditForm->ShowModalTo(owner) != ModalResult::Ok)
        return std::nullopt;
    return TimeEditForm->form()->seTime->value();
}

} // namespace

void TTimeTableForm::createEditingItems()
{
    // In menu order, ahead of the communications item and the space-bar options.
    QAction *before = pumoShowControllerComms;
    const auto add = [this, before](const char *caption, void (TTimeTableForm::*handler)()) {
        auto *item = new QAction(QString::fromLatin1(caption), pumusgTable);
        pumusgTable->insertAction(before, item);
        connect(item, &QAction::triggered, this, handler);
        return item;
    };
    pumoAddEngineEvent = add("Add Engine Event", &TTimeTableForm::pumoAddEngineEventClick);
    pumoInsertEngineEventBefore
        = add("Insert Engine Event Before Selected Row", &TTimeTableForm::pumoInsertEngineEventBeforeClick);
    pumoInsertEngineEventAfter
        = add("Insert Engine Event After Selected Row", &TTimeTableForm::pumoInsertEngineEventAfterClick);
    pumoAddPointsEvent = add("Add Points Event", &TTimeTableForm::pumoAddPointsEventClick);
    MenuItem5 = add("Insert Points Event Before Selected Row", &TTimeTableForm::MenuItem5Click);
    pumoInsertPointsEventAfter
        = add("Insert Points Event After Selected Row", &TTimeTableForm::pumoInsertPointsEventAfterClick);
    pumoAddTableRepeat = add("Add Time Table Repeat Event", &TTimeTableForm::pumoAddTableRepeatClick);
    pumoAllStop = add("Add ALL STOP Event", &TTimeTableForm::pumoAllStopClick);
    pumoEditSelectedEvent = add("Edit Selected Event", &TTimeTableForm::pumoEditSelectedEventClick);
    pumoEditTime = add("Edit Selected Time", &TTimeTableForm::pumoEditTimeClick);
    pumoDeleteSelectedEvent = add("Delete Seletected Event", &TTimeTableForm::pumoDeleteSelectedEventClick);
}

// ---- The items -------------------------------------------------------------

// The insert items append to an empty table, and so when no row is chosen.
void TTimeTableForm::pumoAddEngineEventClick()
{
    EditEngineEvent(0);
}

void TTimeTableForm::pumoInsertEngineEventBeforeClick()
{
    EditEngineEvent(insertTarget(EventCount, EventRow(), false));
}

void TTimeTableForm::pumoInsertEngineEventAfterClick()
{
    EditEngineEvent(insertTarget(EventCount, EventRow(), true));
}

void TTimeTableForm::pumoAddPointsEventClick()
{
    EditPointsEvent(0);
}

void TTimeTableForm::MenuItem5Click()
{
    EditPointsEvent(insertTarget(EventCount, EventRow(), false));
}

void TTimeTableForm::pumoInsertPointsEventAfterClick()
{
    EditPointsEvent(insertTarget(EventCount, EventRow(), true));
}

void TTimeTableForm::pumoAddTableRepeatClick()
{
    AddSpecialRow(
        QStringLiteral("REPEAT TIMETABLE AT"), {{}, DecoderTimetable, {}, ActionRepeat, CommentRepeat});
}

void TTimeTableForm::pumoAllStopClick()
{
    AddSpecialRow(
        QStringLiteral("ALL STOP AT"), {{}, DecoderAllStop, AddressAll, ActionAllStop, CommentAllStop});
}

void TTimeTableForm::sgTableDblClick()
{
    pumoEditSelectedEventClick();
}

void TTimeTableForm::pumoEditSelectedEventClick()
{
    const int row = EventRow();
    if (!isEventRow(EventCount, row))
        return;
    const QString decoder = CellText(row, 1);
    if (decoder == DecoderEngine)
        EditEngineEvent(row);
    else if (decoder == DecoderPoints)
        EditPointsEvent(row);
    else if (decoder == DecoderTimetable)
        EditRowTime(row, QStringLiteral("TIMETABLE REPEAT AT"));
    else if (decoder == DecoderAllStop)
        EditRowTime(row, QStringLiteral("ALL STOP AT"));
}

void TTimeTableForm::pumoEditTimeClick()
{
    const int row = EventRow();
    if (!isEventRow(EventCount, row))
        return;
    EditRowTime(row, CellText(row, 1) + QStringLiteral(" - ") + CellText(row, 2));
}

void TTimeTableForm::pumoDeleteSelectedEventClick()
{
    const int row = EventRow();
    if (!isEventRow(EventCount, row))
        return;
    if (EventCount >= 2) {
        --EventCount;
        ui->sgTable->removeRow(row - 1);
    } else {
        SetEventAt(1, {});
        EventCount = 0;
    }
    // A deletion is a change to save like any other.
    Modified = true;
}

// ---- Editing rows ----------------------------------------------------------

int TTimeTableForm::TargetRow(int row)
{
    if (row > 0)
        return row;
    if (row == 0) {
        // The empty table's one row takes the first event.
        if (EventCount >= 1)
            ui->sgTable->setRowCount(ui->sgTable->rowCount() + 1);
        ++EventCount;
        return EventCount;
    }
    const int at = qMin(-row, EventCount + 1);
    ++EventCount;
    if (EventCount == 1)
        return 1;
    ui->sgTable->insertRow(at - 1);
    return at;
}

bool TTimeTableForm::EditRowTime(int row, const QString &caption)
{
    const auto time = timeForEdit(CellText(row, 0));
    if (!time)
        return false;
    const auto entered = askTime(this, caption, *time);
    if (!entered)
        return false;
    Modified = true;
    SetCellText(row, 0, FormatTime(*entered));
    return true;
}

void TTimeTableForm::AddSpecialRow(const QString &caption, const TimetableEvent &event)
{
    if (!roomForEvent(EventCount))
        return;
    const QString proposed = EventCount >= 1 ? CellText(EventCount, 0) : QStringLiteral("10.00");
    const auto time = timeForEdit(proposed);
    if (!time)
        return;
    const auto entered = askTime(this, caption, *time);
    if (!entered)
        return;
    Modified = true;
    TimetableEvent row = event;
    row.Time = FormatTime(*entered);
    SetEventAt(TargetRow(0), row);
}

void TTimeTableForm::EditEngineEvent(int row)
{
    if (row <= 0 && !roomForEvent(EventCount))
        return;
    Ui::TEngineEventForm &editor = *EngineEventForm->form();
    // The list must hold its names before a row's engine can be found in it.
    EngineEventForm->FillEngineList();
    QString keptAddress;
    if (row > 0) {
        const TimetableEvent event = EventAt(row);
        const auto time = timeForEdit(event.Time);
        if (!time)
            return;
        const auto preset = PresetForAction(event.Action);
        if (!preset) {
            MessageDlg(UnreadableForEdit(QStringLiteral("speed"), event.Action.mid(6)), MsgKind::Error,
                MsgButtons::Ok);
            return;
        }
        editor.seTime->setValue(*time);
        editor.edComment->setText(event.Comment);
        EngineEventForm->SelectedIndex = NameToIndex(EngineEventForm->Names(), event.Address);
        EngineEventForm->CommandIndex = preset->commandIndex;
        if (preset->speed)
            editor.seSpeed->setValue(*preset->speed);
        // An engine renamed since keeps its event unless another is chosen.
        if (EngineEventForm->SelectedIndex < 0 && event.Address != AddressAll)
            keptAddress = event.Address;
    }
    if (EngineEventForm->ShowModalTo(this) != ModalResult::Ok)
        return;

    const int command = EngineEventForm->CommandIndex;
    const QString action = EngineActionFor(command, editor.seSpeed->value());
    if (action.isEmpty()) {
        refuse(QStringLiteral("Choose a command for the engine event."));
        return;
    }
    QString address = AddressAll;
    if (command != CommandStopAll) {
        const int selected = EngineEventForm->SelectedIndex;
        address = selected >= 0 ? EngineEventForm->Names().value(selected) : keptAddress;
        // An empty Address would play as engine 0, every engine.
        if (address.isEmpty()) {
            refuse(QStringLiteral("Choose an engine for the engine event."));
            return;
        }
    }

    Modified = true;
    SetEventAt(TargetRow(row),
        {FormatTime(editor.seTime->value()), DecoderEngine, address, action, commentOf(editor.edComment)});
}

void TTimeTableForm::EditPointsEvent(int row)
{
    if (row <= 0 && !roomForEvent(EventCount))
        return;
    Ui::TPointEventForm &editor = *PointEventForm->form();
    QString keptAddress;
    if (row > 0) {
        const TimetableEvent event = EventAt(row);
        const auto time = timeForEdit(event.Time);
        if (!time)
            return;
        const auto value = PointValuePreset(event.Action);
        if (!value) {
            MessageDlg(
                UnreadableForEdit(QStringLiteral("value"), event.Action), MsgKind::Error, MsgButtons::Ok);
            return;
        }
        editor.seTime->setValue(*time);
        editor.edComment->setText(event.Comment);
        PointEventForm->SelectedIndex = NameToIndex(PointEventForm->Names(), event.Address);
        PointEventForm->SetPointDirection(*value);
        if (PointEventForm->SelectedIndex < 0)
            keptAddress = event.Address;
    }
    if (PointEventForm->ShowModalTo(this) != ModalResult::Ok)
        return;

    const int value = PointEventForm->PointDirection();
    if (value < 0) {
        refuse(QStringLiteral("Choose a value for the points event."));
        return;
    }
    const int selected = PointEventForm->SelectedIndex;
    const QString address = selected >= 0 ? PointEventForm->Names().value(selected) : keptAddress;
    // An empty Address would play as accessory 0.
    if (address.isEmpty()) {
        refuse(QStringLiteral("Choose a point for the points event."));
        return;
    }

    Modified = true;
    SetEventAt(TargetRow(row),
        {FormatTime(editor.seTime->value()), DecoderPoints, address, QString::number(value),
            commentOf(editor.edComment)});
}
