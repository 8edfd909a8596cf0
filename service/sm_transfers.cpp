// The service-mode window's speed table and CV transfers: the grid's linear
// fill and ".spt" files, and the runs handed to the multi-CV window.
#include "sm_unit.h"
#include "ui_sm_unit.h"

#include "clock.h"
#include "dialogs.h"
#include "multi_cv.h"
#include "os_utils.h"
#include "protocol_fields.h"
#include "sm_values.h"
#include "speed_table.h"
#include "text_file.h"

using Common::MsgKind;
using Common::MsgButtons;
using Common::FileDialogRequest;
using Link::Blanks;
using Service::SpeedTableFile;
using Service::LinearFillResult;

namespace {

// The pauses around stopping the timer before a multi-CV run, in ms.
constexpr int PauseBeforeTimerStopMs = 150;
// Together the two pauses put 225 ms around stopping the timer.
constexpr int PauseAfterTimerStopMs = 75;

// "in step 5" or "in steps 26-28", after the text it ends.
QString stepsText(const QList<int> &steps)
{
    // The full stop is added here, so callers end their text before it.
    return (steps.size() == 1 ? QStringLiteral(" in step ") : QStringLiteral(" in steps ")) + NumberList(steps)
        + QLatin1Char('.');
}

FileDialogRequest openSpeedTableRequest()
{
    // Both speed table requests use the suffix "spt" and the CV requests "cvs"; the fourth field
    // is left empty in all four.
    return {QStringLiteral("Read Speed Table From File"),
        QStringLiteral("Speed Table Files (*.spt);;All Files (*)"), QStringLiteral("spt"), QString()};
}

FileDialogRequest saveSpeedTableRequest()
{
    return {QStringLiteral("Save Speed Table To File"),
        QStringLiteral("Speed Table Files (*.spt);;All Files (*)"), QStringLiteral("spt"), QString()};
}

FileDialogRequest saveCVRequest()
{
    return {QStringLiteral("Save Decoder CVs To File"), QStringLiteral("CV Files (*.cvs);;All Files (*)"),
        QStringLiteral("cvs"), QString()};
}

FileDialogRequest openCVRequest()
{
    return {QStringLiteral("Load Decoder CVs From File"), QStringLiteral("CVs File (*.cvs);;All Files (*)"),
        QStringLiteral("cvs"), QString()};
}

} // namespace

void TServiceModeForm::btnLinearFillClick()
{
    // Each dialog offers a default (step 1, start 3), and Cancel on either one ends the fill with
    // the grid untouched.
    QString text = QStringLiteral("1");
    if (!InputQuery(
            QStringLiteral("Fill Step Size"), QStringLiteral("Enter step size for each value :"), text))
        return;
    const std::optional<int> step = TypedInteger(text, Blanks::Trimmed);
    if (!step) {
        warn(QStringLiteral("Invalid value entered (not a number)"));
        return;
    }
    text = QStringLiteral("3");
    if (!InputQuery(QStringLiteral("Fill Start Value"), QStringLiteral("Enter first step value :"), text))
        return;
    const std::optional<int> start = TypedInteger(text, Blanks::Trimmed);
    if (!start) {
        warn(QStringLiteral("Invalid start value entered (not a number)"));
        return;
    }
    // Rows are written from 1 up to fill.values.size(), so any rows past that keep their values.
    const LinearFillResult fill = LinearFill(*start, *step);
    for (int row = 1; row <= fill.values.size(); ++row)
        SetSpeedTableValue(row, fill.values.at(row - 1));
    // The rows are already set when these warnings show; out-of-range values stay in the grid for
    // the operator to correct.
    if (fill.overflow)
        warn(QStringLiteral("Invalid start value entered (not a number)"));
    warnStepsOutOfRange(StepsOutOfRange(fill.values));
}

void TServiceModeForm::warnStepsOutOfRange(const QList<int> &steps)
{
    if (!steps.isEmpty())
        warn(QStringLiteral("Speed table values out of range (0 to 255)") + stepsText(steps));
}

void TServiceModeForm::sgSpeedtableEdited(int row)
{
    // Only the edited row is named, for example " in step 12.".
    if (!SpeedTableCellValue(SpeedTableValue(row)))
        warnStepsOutOfRange({row});
}

QStringList TServiceModeForm::speedTableValues() const
{
    // Rows count from 1, as in every grid call here.
    QStringList values;
    for (int row = 1; row <= SpeedTableSteps; ++row)
        values << SpeedTableValue(row);
    return values;
}

void TServiceModeForm::btnSaveSpeedTableClick()
{
    const QStringList values = speedTableValues();
    // A file the load would refuse is not written; an old file stays.
    const QList<int> outOfRange = StepsOutOfRange(values);
    if (!outOfRange.isEmpty()) {
        MessageDlg(QStringLiteral("Speed table not saved: values out of range (0 to 255)") + stepsText(outOfRange),
            MsgKind::Error, MsgButtons::Ok);
        return;
    }
    const QList<int> empty = StepsWithoutValue(values);
    if (!empty.isEmpty()) {
        MessageDlg(QStringLiteral("Speed table not saved: no value") + stepsText(empty), MsgKind::Error,
            MsgButtons::Ok);
        return;
    }
    const QString fileName = SaveFileName(saveSpeedTableRequest());
    // An empty name is the cancelled dialog.
    if (fileName.isEmpty())
        return;
    if (!WriteTextFile(fileName, SpeedTableFileText(values)))
        MessageDlg(
            QStringLiteral("Failed to save speed table file: ") + fileName, MsgKind::Error, MsgButtons::Ok);
}

void TServiceModeForm::btnLoadSpeedTableClick()
{
    const QString fileName = OpenFileName(openSpeedTableRequest());
    if (fileName.isEmpty())
        return;
    const std::optional<QByteArray> bytes = ReadTextFile(fileName);
    if (!bytes) {
        MessageDlg(
            QStringLiteral("Failed to read speed table file: ") + fileName, MsgKind::Error, MsgButtons::Ok);
        return;
    }
    // Checked whole first: a refused file leaves every row as it was.
    const SpeedTableFile file = ReadSpeedTableFile(*bytes);
    // No row is written unless the whole file was accepted.
    if (file.error) {
        MessageDlg(QStringLiteral("Error in speed table file."), MsgKind::Error, MsgButtons::Ok);
        return;
    }
    for (int row = 1; row <= file.values.size(); ++row)
        SetSpeedTableValue(row, file.values.at(row - 1));
}

void TServiceModeForm::btnReadSpeedTableClick()
{
    // RunMultiCV may stop at its guard, and the button is re-enabled either way.
    ui->btnReadSpeedTable->setEnabled(false);
    RunMultiCV(TOperation::read_speed_table, QString(), 0, 0);
    ui->btnReadSpeedTable->setEnabled(true);
}

void TServiceModeForm::btnWriteSpeedTableClick()
{
    // Every cell is checked before anything goes out.
    for (int row = 1; row <= SpeedTableSteps; ++row) {
        const QString text = SpeedTableValue(row);
        if (!SpeedTableCellValue(text)) {
            warn(QStringLiteral("Speed table value invalid in step %1: %2").arg(row).arg(text));
            return;
        }
    }
    ui->btnWriteSpeedTable->setEnabled(false);
    RunMultiCV(TOperation::write_speed_table, QString(), 0, 0);
    ui->btnWriteSpeedTable->setEnabled(true);
}

void TServiceModeForm::RunMultiCV(TOperation kind, const QString &fileName, int firstCV, int lastCV)
{
    // The two reading kinds count as reads for the INA219 check in CanOperate.
    const bool isRead = kind == TOperation::read_speed_table || kind == TOperation::read_cvs;
    if (!CanOperate(isRead))
        return;
    Operation operation(*this);
    Sleep(PauseBeforeTimerStopMs);
    // From here on only the multi-CV window reads the controller's lines.
    setTimerEnabled(false);
    Sleep(PauseAfterTimerStopMs);
    MultiCVForm->FirstCV = firstCV;
    MultiCVForm->LastCV = lastCV;
    // The grid itself is handed over, not a copy of its values.
    MultiCVForm->Grid = ui->sgSpeedtable;
    MultiCVForm->CVFileName = fileName;
    MultiCVForm->Operation = kind;
    MultiCVForm->ShowModalTo(this);
    // Runs after ShowModalTo has returned and wants the timer again.
    setTimerEnabled(true);
}

bool TServiceModeForm::cvFileItemMayStart()
{
    // The power warning comes from here; if it fails, the || stops CanOperate from running, so the
    // operator never sees the same warning twice.
    if (!TrackPowerOn()) {
        warn(QStringLiteral("Track Power is OFF."));
        return false;
    }
    if (busy()) {
        // A busy window only beeps here; no box is shown.
        NoBeep(2);
        return false;
    }
    return true;
}

void TServiceModeForm::moSaveCVsClick()
{
    if (!cvFileItemMayStart() || !CanOperate(true))
        return;
    const QString fileName = SaveFileName(saveCVRequest());
    if (fileName.isEmpty())
        return;
    // The whole CV range, 1 to 1024.
    RunMultiCV(TOperation::read_cvs, fileName, 1, 1024);
}

void TServiceModeForm::moSaveCVRangeClick()
{
    if (!cvFileItemMayStart() || !CanOperate(true))
        return;
    QString first = QStringLiteral("1");
    if (!InputQuery(QStringLiteral("Start CV"), QStringLiteral("Enter first CV to save :"), first))
        return;
    QString last = QStringLiteral("1024");
    if (!InputQuery(QStringLiteral("End CV"), QStringLiteral("Enter last CV to save :"), last))
        return;
    // Both dialogs are answered before either entry is checked, and the numbers go to RunMultiCV
    // as typed.
    const std::optional<int> firstCV = TypedInteger(first, Blanks::Trimmed);
    const std::optional<int> lastCV = TypedInteger(last, Blanks::Trimmed);
    if (!firstCV || !lastCV) {
        MessageDlg(QStringLiteral("Bad CV number entered."), MsgKind::Error, MsgButtons::Ok);
        return;
    }
    const QString fileName = SaveFileName(saveCVRequest());
    if (fileName.isEmpty())
        return;
    RunMultiCV(TOperation::read_cvs, fileName, *firstCV, *lastCV);
}

void TServiceModeForm::moLoadCVsClick()
{
    if (!cvFileItemMayStart() || !CanOperate(false))
        return;
    const QString fileName = OpenFileName(openCVRequest());
    if (fileName.isEmpty())
        return;
    RunMultiCV(TOperation::write_cv_file, fileName, 0, 0);
}
