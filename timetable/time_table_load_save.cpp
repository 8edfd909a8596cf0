// The timetable window's load and save: "Save Time Table", "Load Time Table"
// and the save of the close prompt. The file's text is timetable_file's.

#include "time_table.h"
#include "ui_time_table.h"

#include "commport.h"
#include "dialogs.h"
#include "eng_event.h"
#include "ini_file.h"
#include "point_event.h"
#include "text_file.h"
#include "timetable_file.h"

#include <QTimer>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Common::FileDialogRequest;
using Common::IniFile;
using Timetable::LoadedTimetable;

namespace {

FileDialogRequest timetableDialog(const QString &title)
{
    return {title, QStringLiteral("Time Table File (*.ttf);;All Files (*)"), QStringLiteral("ttf"), {}};
}

} // namespace

bool TTimeTableForm::btnSaveTimeTableClick()
{
    const bool timerWasRunning = Timer->isActive();
    stopTimer();
    bool saved = false;
    const QString path = SaveFileName(timetableDialog(QStringLiteral("Save Time Table To File")));
    if (!path.isEmpty() && EventCount > MostEvents) {
        // It could not be loaded again.
        MessageDlg(
            QStringLiteral("The time table holds more than %1 events and cannot be saved.").arg(MostEvents),
            MsgKind::Error, MsgButtons::Ok);
    } else if (!path.isEmpty()) {
        IniFile ini;
        WriteTimetable(ini, PointEventForm->Names(), EngineEventForm->Names(),
            EngineEventForm->MaxEngineAddress, Events());
        // Counted before it is built, so a refusal costs no memory of its own.
        const qint64 size = ini.textSize();
        if (size > MaxReadFileSize) {
            // Long comments on many events: a file the load would refuse is
            // not written, and the old one stays.
            MessageDlg(QStringLiteral("The time table was not saved to %1: its file would take %2 bytes, more "
                                      "than the %3 a time table file may have. Shorter or fewer comments "
                                      "make it smaller.")
                           .arg(path)
                           .arg(size)
                           .arg(MaxReadFileSize),
                MsgKind::Error, MsgButtons::Ok);
        } else {
            // Written whole to a temporary file and renamed over the old one,
            // so a failed save leaves the previous file as it was.
            saved = WriteTextFile(path, ini.toText());
            if (saved)
                Modified = false;
            else
                MessageDlg(QStringLiteral("The time table could not be saved to %1.").arg(path),
                    MsgKind::Error, MsgButtons::Ok);
        }
    }
    if (timerWasRunning)
        startTimer();
    return saved;
}

void TTimeTableForm::btnLoadTimeTableClick()
{
    stopTimer();
    if (Modified
        && MessageDlg(QStringLiteral("Save current time table before loading ?"), MsgKind::Confirmation,
               MsgButtons::YesNo)
            == MsgResult::Yes)
        btnSaveTimeTableClick();

    const QString path = OpenFileName(timetableDialog(QStringLiteral("Load Time Table From File")));
    if (!path.isEmpty())
        loadTimetable(path);
    startTimer();
}

void TTimeTableForm::loadTimetable(const QString &path)
{
    // Read and checked whole first: a file that is refused leaves the table,
    // the names and Modified as they were.
    const IniFile ini(path);
    if (ini.readFailed() || !IsRegularFile(path)) {
        MessageDlg(QStringLiteral("The time table file %1 could not be read.").arg(path), MsgKind::Error,
            MsgButtons::Ok);
        return;
    }
    if (!HoldsTimetable(ini)) {
        MessageDlg(QStringLiteral("The file %1 is not a time table file.").arg(path), MsgKind::Error,
            MsgButtons::Ok);
        return;
    }
    const LoadedTimetable loaded
        = ReadTimetable(ini, EngineEventForm->Names(), ComPortForm->MaxEngineAddress);
    if (!loaded.error.isEmpty()) {
        MessageDlg(loaded.error, MsgKind::Error, MsgButtons::Ok);
        return;
    }
    PointEventForm->SetNames(loaded.pointNames);
    EngineEventForm->SetNames(loaded.engineNames);
    SetEvents(loaded.events);
    Modified = false;
}
