#include "acc_test.h"
#include "brakmor_pkt.h"
#include "brakmor_start.h"
#include "commdiag.h"
#include "commport.h"
#include "eng_event.h"
#include "multi_cv.h"
#include "point_event.h"
#include "sm_unit.h"
#include "time_table.h"
#include "timeform.h"
#include "track_form.h"
#include "vol_unit.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The program ends when the main window closes, whatever else is open.
    app.setQuitOnLastWindowClosed(false);

    // Each window's creation may rely only on the windows created before it.
    MainForm = new TMainForm;
    ComPortForm = new TComPortForm(MainForm);
    ServiceModeForm = new TServiceModeForm(MainForm);
    TrackForm = new TTrackForm(MainForm);
    TimeTableForm = new TTimeTableForm(MainForm);
    PointEventForm = new TPointEventForm(MainForm);
    EngineEventForm = new TEngineEventForm(MainForm);
    TimeEditForm = new TTimeEditForm(MainForm);
    // Not owned by the main window, so that no modal window ever blocks it.
    CommDiagForm = new TCommDiagForm;
    ComPortForm->link().setTrafficLog(CommDiagForm);
    VolumeForm = new TVolumeForm(MainForm);
    MultiCVForm = new TMultiCVForm(MainForm);
    BrakmorPacketForm = new TBrakmorPacketForm(MainForm);
    AccessoryTestForm = new TAccessoryTestForm(MainForm);

    MainForm->show();
    const int result = app.exec();

    ComPortForm->link().setTrafficLog(nullptr);
    delete CommDiagForm;
    // Deleting the main window deletes the windows it owns; the
    // configuration window's destruction closes the link.
    delete MainForm;
    return result;
}
