#include "windows.h"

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

void CreateWindows()
{
    // Each window's creation may rely only on the windows created before it.
    MainForm = new TMainForm;
    ComPortForm = new TComPortForm(MainForm);
    ServiceModeForm = new TServiceModeForm(MainForm);
    TrackForm = new TTrackForm(MainForm);
    TimeTableForm = new TTimeTableForm(MainForm);
    PointEventForm = new TPointEventForm(MainForm);
    EngineEventForm = new TEngineEventForm(MainForm);
    TimeEditForm = new TTimeEditForm(MainForm);
    // Owned by no window, so that no modal window ever blocks it.
    CommDiagForm = new TCommDiagForm;
    ComPortForm->link().setTrafficLog(CommDiagForm);
    VolumeForm = new TVolumeForm(MainForm);
    MultiCVForm = new TMultiCVForm(MainForm);
    BrakmorPacketForm = new TBrakmorPacketForm(MainForm);
    AccessoryTestForm = new TAccessoryTestForm(MainForm);
}

void DestroyWindows()
{
    // A window still showing closes as it would by hand, so that it can stop
    // its timer and tell its engine windows; tool windows before their owners.
    QList<TForm *> shown = MainForm->findChildren<TForm *>();
    shown.append(CommDiagForm);
    for (auto it = shown.crbegin(); it != shown.crend(); ++it)
        (*it)->CloseForShutdown();

    ComPortForm->link().setTrafficLog(nullptr);
    delete CommDiagForm;
    // The main window owns the others.
    delete MainForm;
    MainForm = nullptr;
    ComPortForm = nullptr;
    ServiceModeForm = nullptr;
    TrackForm = nullptr;
    TimeTableForm = nullptr;
    PointEventForm = nullptr;
    EngineEventForm = nullptr;
    TimeEditForm = nullptr;
    CommDiagForm = nullptr;
    VolumeForm = nullptr;
    MultiCVForm = nullptr;
    BrakmorPacketForm = nullptr;
    AccessoryTestForm = nullptr;
}
