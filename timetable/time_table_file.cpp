// The timetable file: "Save Time Table", "Load Time Table" and the save of
// the close prompt.

#include "time_table.h"
#include "ui_time_table.h"

#include "commport.h"
#include "dialogs.h"
#include "eng_event.h"
#include "ini_file.h"
#include "point_event.h"
#include "timetable_file.h"

#include <QFileInfo>
#include <QTimer>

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
    if (!path.isEmpty()) {
        IniFile ini(path);
        ini.clear();
        PointEventForm->SaveNames(ini);
        EngineEventForm->SaveNames(ini);
        SaveEvents(ini, Events());
        // Written whole to a temporary file and renamed over the old one, so a
        // failed save leaves the previous file as it was.
        saved = ini.updateFile();
        if (saved)
            Modified = false;
        else
            MessageDlg(QStringLiteral("The time table could not be saved to %1.").arg(path), MsgKind::Error,
                MsgButtons::Ok);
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
    if (!path.isEmpty()) {
        const IniFile ini(path);
        if (ini.readFailed() || !QFileInfo(path).isFile()) {
            // Nothing of the table, the names or Modified changes.
            MessageDlg(QStringLiteral("The time table file %1 could not be read.").arg(path), MsgKind::Error,
                MsgButtons::Ok);
        } else {
            PointEventForm->LoadNames(ini);
            EngineEventForm->LoadNames(ini);
            const LoadedEvents loaded
                = LoadEvents(ini, EngineEventForm->Names(), ComPortForm->MaxEngineAddress);
            if (!loaded.error.isEmpty())
                MessageDlg(loaded.error, MsgKind::Error, MsgButtons::Ok);
            SetEvents(loaded.events);
            Modified = false;
        }
    }
    startTimer();
}
