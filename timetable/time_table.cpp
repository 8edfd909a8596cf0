#include "time_table.h"
#include "ui_time_table.h"

#include "clock.h"
#include "commdiag.h"
#include "commport.h"
#include "controller_replies.h"
#include "dialogs.h"
#include "eng_event.h"
#include "event_commands.h"
#include "event_hook.h"
#include "os_utils.h"
#include "point_event.h"
#include "protocol.h"
#include "run_schedule.h"

#include <QActionGroup>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <array>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Common::LazyWindow;
using Link::ControllerLink;
using Timetable::EventEntries;
using Timetable::PlayContext;
using Timetable::EventHook;
using Timetable::RunPass;
using Timetable::RunSchedule;
using Timetable::TStatusPanels;
using Timetable::TimetableEvent;
using Timetable::SpaceBarOption;

LazyWindow<TTimeTableForm> TimeTableForm;

namespace {

constexpr int TimerInterval = 50;
constexpr int TicksPerStatusQuery = 10;
const QString StoppedText = QStringLiteral("Time Table Stopped");

} // namespace

TTimeTableForm::TTimeTableForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TTimeTableForm>())
{
    ui->setupUi(this);
    // A work window: keys are offered to the window first, Escape does not close it
    // and Enter presses no button.
    setKeyPreview(true);
    setEscapeCloses(false);
    setDefaultButtons(false);

    Timer = new QTimer(this);
    Timer->setInterval(TimerInterval);
    connect(Timer, &QTimer::timeout, this, &TTimeTableForm::TimerTimer);

    ui->Status_Bar->Panels = {
        {40, QStringLiteral("A"), Qt::AlignCenter, true},
        {40, QStringLiteral("B"), Qt::AlignCenter, true},
        {80, QStringLiteral("0mA"), Qt::AlignCenter, false},
        {0, StoppedText, Qt::AlignLeft | Qt::AlignVCenter, false},
    };
    ui->Status_Bar->OnDrawPanel = [this](QPainter &painter, int panel, const QRect &rect) {
        Status_BarDrawPanel(painter, panel, rect);
    };
    connect(ui->Status_Bar, &TStatusPanels::clicked, this, &TTimeTableForm::Status_BarClick);

    pumusgTable = new QMenu(this);
    pumoShowControllerComms = pumusgTable->addAction(QStringLiteral("Show Controller Communcations"));
    connect(
        pumoShowControllerComms, &QAction::triggered, this, &TTimeTableForm::pumoShowControllerCommsClick);
    pumoSpaceBarOption = pumusgTable->addMenu(QStringLiteral("Space Bar Option"));
    auto *spaceBarGroup = new QActionGroup(this);
    const auto addOption = [this, spaceBarGroup](const char *caption) {
        QAction *item = pumoSpaceBarOption->addAction(QString::fromLatin1(caption));
        item->setCheckable(true);
        spaceBarGroup->addAction(item);
        return item;
    };
    pumoDoNothing = addOption("Do Nothing");
    pumoEStop = addOption("E-Stop All");
    pumoTrackPowerOff = addOption("Power Tracks Off");
    pumoStopTimeTable = addOption("Stop Timetable");
    pumoDoNothing->setChecked(true);
    createEditingItems();
    connect(ui->sgTable, &QTableWidget::cellDoubleClicked, this, &TTimeTableForm::sgTableDblClick);
    connect(ui->btnLoadTimeTable, &QPushButton::clicked, this, &TTimeTableForm::btnLoadTimeTableClick);
    connect(ui->btnSaveTimeTable, &QPushButton::clicked, this, &TTimeTableForm::btnSaveTimeTableClick);
    connect(ui->sgTable, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &at) { pumusgTable->popup(ui->sgTable->viewport()->mapToGlobal(at)); });

    connect(ui->btnStart, &QPushButton::clicked, this, &TTimeTableForm::btnStartClick);
    // Both buttons act on each press of any mouse button, not on a click.
    new EventHook(ui->btnStop, IsMousePress, [this](QEvent *) {
        btnStopMouseDown();
        return false;
    });
    new EventHook(ui->btnPowerOnOff, IsMousePress, [this](QEvent *) {
        btnPowerOnOffMouseDown();
        return false;
    });
    new EventHook(ui->btnPowerOnOff, QEvent::KeyPress, [this](QEvent *event) {
        btnPowerOnOffKeyDown(static_cast<QKeyEvent *>(event));
        return false;
    });
    // The column widths follow the client area, which the viewport is.
    new EventHook(ui->sgTable->viewport(), QEvent::Resize, [this](QEvent *) {
        sgTableResize();
        return false;
    });

    FormCreate();
}

TTimeTableForm::~TTimeTableForm() = default;

void TTimeTableForm::FormCreate()
{
    SetDefaultFont(this);
    ui->sgTable->setHorizontalHeaderLabels({QStringLiteral("Time"), QStringLiteral("Decoder"),
        QStringLiteral("Address"), QStringLiteral("Action"), QStringLiteral("Comment")});
    ui->sgTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ui->sgTable->horizontalHeader()->setStretchLastSection(false);
    Modified = false;
    TrackAOn = false;
    TrackBOn = false;
    PowerCommandPending = false;
}

// ---- The table -------------------------------------------------------------

int TTimeTableForm::EventRow() const
{
    const int row = ui->sgTable->currentRow();
    return row >= 0 && row < ui->sgTable->rowCount() ? row + 1 : 0;
}

void TTimeTableForm::SelectEventRow(int row)
{
    if (row >= 1 && row <= ui->sgTable->rowCount())
        ui->sgTable->setCurrentCell(row - 1, 0);
}

QString TTimeTableForm::CellText(int row, int column) const
{
    const QTableWidgetItem *item = ui->sgTable->item(row - 1, column);
    return item ? item->text() : QString();
}

void TTimeTableForm::SetCellText(int row, int column, const QString &text)
{
    if (row < 1 || row > ui->sgTable->rowCount() || column < 0 || column >= ui->sgTable->columnCount())
        return;
    if (QTableWidgetItem *item = ui->sgTable->item(row - 1, column))
        item->setText(text);
    else
        ui->sgTable->setItem(row - 1, column, new QTableWidgetItem(text));
}

TimetableEvent TTimeTableForm::EventAt(int row) const
{
    return {CellText(row, 0), CellText(row, 1), CellText(row, 2), CellText(row, 3), CellText(row, 4)};
}

void TTimeTableForm::SetEventAt(int row, const TimetableEvent &event)
{
    SetCellText(row, 0, event.Time);
    SetCellText(row, 1, event.Decoder);
    SetCellText(row, 2, event.Address);
    SetCellText(row, 3, event.Action);
    SetCellText(row, 4, event.Comment);
}

void TTimeTableForm::SetEvents(const QList<TimetableEvent> &events)
{
    ui->sgTable->setUpdatesEnabled(false);
    ui->sgTable->clearContents();
    EventCount = int(events.size());
    ui->sgTable->setRowCount(qMax(EventCount, 1));
    for (int row = 1; row <= EventCount; ++row)
        SetEventAt(row, events.at(row - 1));
    ui->sgTable->setUpdatesEnabled(true);
}

QList<TimetableEvent> TTimeTableForm::Events() const
{
    QList<TimetableEvent> events;
    for (int row = 1; row <= EventCount; ++row)
        events.append(EventAt(row));
    return events;
}

void TTimeTableForm::sgTableResize()
{
    // Four columns of 15 % and the comment of 40 % of the client width, each cut to whole pixels.
    const int width = ui->sgTable->viewport()->width();
    for (int column = 0; column < 4; ++column)
        ui->sgTable->setColumnWidth(column, width * 15 / 100);
    ui->sgTable->setColumnWidth(4, width * 40 / 100);
}

// ---- Showing, the timer and the replies ------------------------------------

void TTimeTableForm::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TTimeTableForm::FormShow()
{
    centreOnScreen();
    EngineEventForm->MaxEngineAddress = ComPortForm->MaxEngineAddress;
    ui->btnPowerOnOff->hide();
    setWindowTitle(QStringLiteral("Time Table - ") + QString::fromLatin1(ComPortForm->ControllerVersion));
    ComPortForm->SendCommand(CmdModeOperate);
    ComPortForm->SendCommand(CmdModeOperate);
    // Renaming a point or an engine gives the timetable something to save.
    connect(PointEventForm.get(), &TPointEventForm::NamesChanged, this, &TTimeTableForm::NamesChanged,
        Qt::UniqueConnection);
    connect(EngineEventForm.get(), &TEngineEventForm::NamesChanged, this, &TTimeTableForm::NamesChanged,
        Qt::UniqueConnection);
    startTimer();
}

void TTimeTableForm::NamesChanged()
{
    Modified = true;
}

void TTimeTableForm::startTimer()
{
    // While the timer runs it flushes the deferred queue, so a queued command
    // may wait for it; otherwise the link sends waiting entries itself.
    ComPortForm->link().QueueFlushing = true;
    Timer->start();
}

void TTimeTableForm::stopTimer()
{
    Timer->stop();
    ComPortForm->link().QueueFlushing = false;
}

void TTimeTableForm::TimerTimer()
{
    // Ticks never nest, and a question asked inside a tick holds it until answered.
    Timer->stop();
    if (++TimerTag >= TicksPerStatusQuery) {
        TimerTag = 0;
        ComPortForm->SendCommand(CmdQueryTrackStatus);
    }
    if (PowerCommandPending) {
        ComPortForm->SendCommand(PendingPowerCommand);
        PowerCommandPending = false;
    }
    ComPortForm->FlushCommandQueue();
    // Every line waiting, in order, within the read budget; the rest at the next tick.
    ControllerLink::ReadWaitingLines([](QByteArray &line) { return ComPortForm->ReadLine(line); },
        [this](const QByteArray &line) {
            HandleTimetableReply(line);
            return true;
        });
    // A window closed meanwhile keeps its timer stopped until it is shown again.
    if (isVisible() && ComPortForm->link().QueueFlushing)
        Timer->start();
}

void TTimeTableForm::HandleTimetableReply(const QByteArray &line)
{
    if (const auto status = ParseTrackStatusLine(line)) {
        TrackAOn = status->outputA;
        TrackBOn = status->outputB;
        ui->btnPowerOnOff->setText(
            TrackAOn ? QStringLiteral("Track Power Off") : QStringLiteral("Track Power On"));
        ui->btnPowerOnOff->show();
        ui->Status_Bar->setPanelText(2, status->CurrentCaption());
        ui->Status_Bar->update();
        // Either output cut out is an overload here.
        const bool overload = status->overloadA || status->overloadB;
        if (overload && !Overload) {
            // A new overload ends a run before the question is asked.
            ui->btnStop->setEnabled(false);
            if (MessageDlg(QStringLiteral("Overload detected, reset ?."), MsgKind::Confirmation,
                    MsgButtons::YesCancel)
                == MsgResult::Yes)
                ComPortForm->SendCommand(QByteArray(CmdOverloadReset) + '\n');
        }
        Overload = overload;
        return;
    }
    if (line.startsWith(ReplyError)) {
        if (ui->btnStop->isEnabled()) {
            ui->btnStop->setEnabled(false);
            MessageDlg(QStringLiteral("Time table stopped due to error from controller:\r\n\n")
                    + QString::fromLatin1(line),
                MsgKind::Confirmation, MsgButtons::Ok);
        }
    }
}

void TTimeTableForm::Status_BarDrawPanel(QPainter &painter, int panel, const QRect &rect)
{
    if (panel == 1 && ComPortForm->TrackOutputs < 2) {
        painter.fillRect(rect, palette().color(QPalette::Window));
        return;
    }
    const bool on = panel == 0 ? TrackAOn : TrackBOn;
    painter.fillRect(rect, on ? QColor(Qt::green) : QColor(Qt::red));
    painter.setPen(Qt::black);
    painter.drawText(
        rect, Qt::AlignCenter | Qt::TextSingleLine, panel == 0 ? QStringLiteral("A") : QStringLiteral("B"));
}

void TTimeTableForm::Status_BarClick()
{
    if (!Overload)
        return;
    if (MessageDlg(
            QStringLiteral("Reset overload detection ?."), MsgKind::Confirmation, MsgButtons::YesCancel)
        == MsgResult::Yes)
        ComPortForm->SendCommand(QByteArray(CmdOverloadReset) + '\n');
}

// ---- The run ---------------------------------------------------------------

void TTimeTableForm::setRunControls(bool running)
{
    ui->btnStart->setEnabled(!running);
    ui->sgTable->setContextMenuPolicy(running ? Qt::NoContextMenu : Qt::CustomContextMenu);
    ui->btnLoadTimeTable->setEnabled(!running);
    ui->btnSaveTimeTable->setEnabled(!running);
    ui->btnStop->setEnabled(running);
}

void TTimeTableForm::btnStartClick()
{
    // Start is disabled while a run goes on; a second loop inside the first
    // would play the table twice.
    if (runActive)
        return;
    if (EventCount < 1) {
        MessageDlg(QStringLiteral("No time table events."), MsgKind::Warning, MsgButtons::Ok);
        return;
    }
    runActive = true;
    closingStopsQueued = false;
    setRunControls(true);
    // Should the link go while the run goes on, its stops go out the moment
    // the loss is found: the box that tells the operator may stand for long,
    // and the trains must not run on meanwhile.
    const ControllerLink::LossDuty stopsOnLoss(ComPortForm->link(), [this] { endRunOnLoss(); });
    LastEngineAddress.clear();
    SelectEventRow(1);

    const RunSchedule::RowReader reader = [this](int row) { return EventAt(row); };
    RunSchedule schedule;
    RunPass pass = schedule.begin(MonotonicMs(), reader);
    int badTimeRow = pass.badTimeRow;
    if (pass.end)
        ui->btnStop->setEnabled(false);

    while (ui->btnStop->isEnabled()) {
        // A link that can no longer carry a reply ends the run as a
        // controller error does: no overload or error could stop it any
        // more. The link has told the operator why.
        if (!ComPortForm->link().ControllerAnswers()) {
            ui->btnStop->setEnabled(false);
            break;
        }
        const qint64 now = MonotonicMs();
        ui->Status_Bar->setPanelText(
            3, QString::number(schedule.elapsedSeconds(now), 'f', 1) + QStringLiteral("  "));
        pass = schedule.pass(now, EventRow(), EventCount, reader);
        if (pass.playRow)
            ExecuteEvent(pass.playRow);
        if (pass.nextRow)
            SelectEventRow(pass.nextRow);
        if (pass.end) {
            badTimeRow = pass.badTimeRow;
            ui->btnStop->setEnabled(false);
        }
        // Timer ticks, the Stop button, keys, a close and the double click
        // are handled here, as they come. Between them the loop sleeps until
        // the current row falls due or the next tick, whichever is first; a
        // row already due (rows due together) plays in the very next pass.
        WaitForEvents(ui->btnStop->isEnabled() ? msUntilNextPass(schedule) : 0);
    }

    // Whatever ended the run, every engine is stopped, and nothing of the
    // run follows the stops: a command of it that still waited for a slot
    // when a loss sent them goes out first, and the stops once more after it.
    const std::array<bool, ControllerLink::SlotCount> &queued = ComPortForm->link().SlotBusy;
    if (std::find(queued.cbegin(), queued.cend(), true) != queued.cend())
        closingStopsQueued = false;
    queueClosingStops();
    // With the window closed, no tick would send them before its next showing.
    if (!ComPortForm->link().QueueFlushing)
        ComPortForm->FlushCommandQueue();
    setRunControls(false);
    ui->Status_Bar->setPanelText(3, StoppedText + QStringLiteral("  "));
    runActive = false;
    if (badTimeRow) {
        MessageDlg(QStringLiteral("Time table stopped: the time \"%1\" of row %2 is not a number.")
                       .arg(CellText(badTimeRow, 0))
                       .arg(badTimeRow),
            MsgKind::Warning, MsgButtons::Ok);
    }
}

int TTimeTableForm::msUntilNextPass(const RunSchedule &schedule) const
{
    // The tick wakes the loop by itself; counting it in keeps the loop
    // looking at its flag and the elapsed time at the tick's pace also when
    // the timer has stopped.
    const int untilTick = Timer->isActive() ? qMax(0, Timer->remainingTime()) : TimerInterval;
    return qMin(schedule.msUntilDue(MonotonicMs()), untilTick);
}

void TTimeTableForm::ExecuteEvent(int row)
{
    PlayContext context;
    context.pointNames = PointEventForm->Names();
    context.engineNames = EngineEventForm->Names();
    context.maxSpeedStep = ComPortForm->MaxSpeedStep;
    const EventEntries played = PlayEvent(EventAt(row), context, LastEngineAddress, row);
    for (const QByteArray &entry : played.entries)
        QueueTimetableCommand(entry);
    if (!played.problem.isEmpty())
        MessageDlg(played.problem, MsgKind::Warning, MsgButtons::Ok);
}

void TTimeTableForm::QueueTimetableCommand(const QByteArray &command)
{
    ComPortForm->QueueCommand(command, ControllerLink::SlotCount, true);
}

void TTimeTableForm::queueClosingStops()
{
    if (closingStopsQueued)
        return;
    closingStopsQueued = true;
    QueueTimetableCommand(CmdEmergencyStop);
    QueueTimetableCommand(CmdEmergencyStop);
}

void TTimeTableForm::endRunOnLoss()
{
    ui->btnStop->setEnabled(false);
    // As at the run's end, the stops come after what the run queued; the
    // queue is emptied first, so they need not wait for a slot (no tick
    // would free one: the loss is found inside a tick).
    ComPortForm->FlushCommandQueue();
    queueClosingStops();
    ComPortForm->FlushCommandQueue();
}

void TTimeTableForm::btnStopMouseDown()
{
    ui->btnStop->setEnabled(false);
}

// ---- Keys, power and the menu ----------------------------------------------

SpaceBarOption TTimeTableForm::spaceBarOption() const
{
    if (pumoEStop->isChecked())
        return SpaceBarOption::EStopAll;
    if (pumoTrackPowerOff->isChecked())
        return SpaceBarOption::PowerTracksOff;
    if (pumoStopTimeTable->isChecked())
        return SpaceBarOption::StopTimetable;
    return SpaceBarOption::DoNothing;
}

bool TTimeTableForm::FormTakesKey(const QKeyEvent &event) const
{
    // The space never reaches the focused control, whatever the option.
    return IsPlainSpace(event);
}

void TTimeTableForm::FormKeyDown(QKeyEvent *)
{
    switch (spaceBarOption()) {
    case SpaceBarOption::EStopAll:
        QueueTimetableCommand(CmdEmergencyStop);
        QueueTimetableCommand(CmdEmergencyStop);
        break;
    case SpaceBarOption::PowerTracksOff:
        QueueTimetableCommand("PA0\n");
        QueueTimetableCommand("PB0\n");
        break;
    case SpaceBarOption::StopTimetable:
        if (ui->btnStop->isEnabled())
            ui->btnStop->setEnabled(false);
        break;
    case SpaceBarOption::DoNothing:
        break;
    }
}

void TTimeTableForm::btnPowerOnOffKeyDown(QKeyEvent *event)
{
    AltDown = event->modifiers() == Qt::AltModifier;
}

void TTimeTableForm::btnPowerOnOffMouseDown()
{
    PendingPowerCommand = PowerCommand(TrackAOn, ComPortForm->TrackOutputs, AltDown);
    AltDown = false;
    PowerCommandPending = true;
}

void TTimeTableForm::pumoShowControllerCommsClick()
{
    if (CommDiagForm && CommDiagForm->isVisible())
        MessageDlg(QStringLiteral("Controller communcation window already open."), MsgKind::Information,
            MsgButtons::Ok);
    else
        CommDiagForm->Show(this);
}

// ---- Closing ---------------------------------------------------------------

bool TTimeTableForm::FormCloseQuery()
{
    // A running timetable ends.
    ui->btnStop->setEnabled(false);
    return true;
}

void TTimeTableForm::FormClose()
{
    stopTimer();
    // The emergency stops that end a run must not wait for the next showing.
    ComPortForm->FlushCommandQueue();
    if (CommDiagForm && CommDiagForm->isVisible())
        CommDiagForm->Close();
    // The timer stays stopped after the save: the next showing starts it.
    if (Modified
        && MessageDlg(
               QStringLiteral("Save time table before closing ?"), MsgKind::Confirmation, MsgButtons::YesNo)
            == MsgResult::Yes)
        btnSaveTimeTableClick();
}
