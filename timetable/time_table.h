#pragma once

#include "form.h"
#include "lazy_window.h"
#include "timetable_events.h"
#include "timetable_power.h"

#include <QByteArray>

#include <memory>

class QAction;
class QActionGroup;
class QMenu;
class QPainter;
class QTimer;

namespace Timetable {
class RunSchedule;
} // namespace Timetable

namespace Ui {
class TTimeTableForm;
}

// The timetable window: the event grid and the play loop. It lives from
// start-up to the end of the program, so its table, flags and status fields
// survive between showings.
//
// Events are rows 1 to EventCount of the grid (row 0 is its header); the
// grid always shows at least one data row. While the run loop runs, btnStop
// is enabled: whatever disables it ends the run at the loop's next pass. The
// grid's current row is the run position. The run queues its commands in the
// link's deferred queue, which only this window's timer flushes.
class TTimeTableForm : public TForm
{
    Q_OBJECT

public:
    explicit TTimeTableForm(QWidget *parent = nullptr);
    ~TTimeTableForm() override;

    Ui::TTimeTableForm *form() const { return ui.get(); }

    // The table, with rows counted from 1 as the events are.
    int EventCount = 0;
    // The current event row, 0 when no data row is current.
    int EventRow() const;
    void SelectEventRow(int row);
    // A cell's text; empty for a cell never filled or outside the grid.
    QString CellText(int row, int column) const;
    void SetCellText(int row, int column, const QString &text);
    Timetable::TimetableEvent EventAt(int row) const;
    void SetEventAt(int row, const Timetable::TimetableEvent &event);
    // Replaces the whole table; an empty list gives the empty table.
    void SetEvents(const QList<Timetable::TimetableEvent> &events);
    QList<Timetable::TimetableEvent> Events() const;

    bool Modified = false;
    bool TrackAOn = false;
    bool TrackBOn = false;
    bool Overload = false;
    QByteArray PendingPowerCommand;
    bool PowerCommandPending = false;
    bool AltDown = false;
    QByteArray LastEngineAddress;

    QTimer *Timer = nullptr;
    // Ticks since the last status query, 0 to 9.
    int TimerTag = 0;

    QMenu *pumusgTable = nullptr;
    QAction *pumoAddEngineEvent = nullptr;
    QAction *pumoInsertEngineEventBefore = nullptr;
    QAction *pumoInsertEngineEventAfter = nullptr;
    QAction *pumoAddPointsEvent = nullptr;
    QAction *MenuItem5 = nullptr; // "Insert Points Event Before Selected Row"
    QAction *pumoInsertPointsEventAfter = nullptr;
    QAction *pumoAddTableRepeat = nullptr;
    QAction *pumoAllStop = nullptr;
    QAction *pumoEditSelectedEvent = nullptr;
    QAction *pumoEditTime = nullptr;
    QAction *pumoDeleteSelectedEvent = nullptr;
    QAction *pumoShowControllerComms = nullptr;
    QMenu *pumoSpaceBarOption = nullptr;
    QAction *pumoDoNothing = nullptr;
    QAction *pumoEStop = nullptr;
    QAction *pumoTrackPowerOff = nullptr;
    QAction *pumoStopTimeTable = nullptr;

    // Handlers.
    void TimerTimer();
    void HandleTimetableReply(const QByteArray &line);
    void btnStartClick();
    void btnStopMouseDown();
    void btnPowerOnOffKeyDown(QKeyEvent *event);
    void btnPowerOnOffMouseDown();
    void Status_BarClick();
    void pumoShowControllerCommsClick();
    void sgTableResize();
    void sgTableDblClick();

    // Editing the table (the grid's popup menu).
    void pumoAddEngineEventClick();
    void pumoInsertEngineEventBeforeClick();
    void pumoInsertEngineEventAfterClick();
    void pumoAddPointsEventClick();
    void MenuItem5Click();
    void pumoInsertPointsEventAfterClick();
    void pumoAddTableRepeatClick();
    void pumoAllStopClick();
    void pumoEditSelectedEventClick();
    void pumoEditTimeClick();
    void pumoDeleteSelectedEventClick();

    // The timetable file. Save is true when the file was written.
    bool btnSaveTimeTableClick();
    void btnLoadTimeTableClick();

    // True while the run loop runs (the Start handler has not returned).
    bool Running() const { return runActive; }

protected:
    bool FormTakesKey(const QKeyEvent &event) const override;
    void FormKeyDown(QKeyEvent *event) override;
    bool FormCloseQuery() override;
    void FormClose() override;
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void NamesChanged();
    // The load of a chosen file: applied only when the whole file is read and accepted.
    void loadTimetable(const QString &path);
    void ExecuteEvent(int row);
    // How long the run loop may sleep before its next pass.
    int msUntilNextPass(const Timetable::RunSchedule &schedule) const;
    // row above 0 edits that row, 0 appends, below 0 inserts at -row.
    void EditEngineEvent(int row);
    void EditPointsEvent(int row);
    // The row an edit writes: an appended or inserted one, or row itself.
    int TargetRow(int row);
    // A special row (repeat, all-stop) appended at the end after its time is asked.
    void AddSpecialRow(const QString &caption, const Timetable::TimetableEvent &event);
    // Asks for the Time of a row under the caption; true when it was changed.
    bool EditRowTime(int row, const QString &caption);
    void createEditingItems();
    void QueueTimetableCommand(const QByteArray &command);
    // The two emergency stops that end a run, queued once a run.
    void queueClosingStops();
    // The link went during a run: the run ends, and what it queued and its
    // stops go out now, before the box about the loss.
    void endRunOnLoss();
    void Status_BarDrawPanel(QPainter &painter, int panel, const QRect &rect);
    void setRunControls(bool running);
    void startTimer();
    void stopTimer();
    Timetable::SpaceBarOption spaceBarOption() const;

    std::unique_ptr<Ui::TTimeTableForm> ui;
    bool runActive = false;
    bool closingStopsQueued = false;
};

extern Common::LazyWindow<TTimeTableForm> TimeTableForm;
