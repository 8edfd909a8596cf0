#include "windows.h"

#include "acc_test.h"
#include "brakmor_pkt.h"
#include "brakmor_start.h"
#include "commdiag.h"
#include "commport.h"
#include "eng_event.h"
#include "multi_cv.h"
#include "os_utils.h"
#include "point_event.h"
#include "sm_unit.h"
#include "time_table.h"
#include "timeform.h"
#include "track_form.h"
#include "vol_unit.h"

#include <tuple>

namespace {

// The variables of the twelve windows made when first reached, in the order
// of the program's windows.
auto windowsMadeOnDemand()
{
    return std::tie(ComPortForm, ServiceModeForm, TrackForm, TimeTableForm, PointEventForm, EngineEventForm,
        TimeEditForm, CommDiagForm, VolumeForm, MultiCVForm, BrakmorPacketForm, AccessoryTestForm);
}

template<typename Form>
Form *madeForMainWindow()
{
    return new Form(MainForm);
}

TComPortForm *madeConfigurationWindow()
{
    auto *window = new TComPortForm(MainForm);
    // Traffic can only start once the link exists, so from here on the
    // communications window logs every line of it.
    window->link().setTrafficLog(CommDiagForm.get());
    return window;
}

TCommDiagForm *madeCommunicationsWindow()
{
    // Owned by no window, so that no modal window ever blocks it.
    return new TCommDiagForm;
}

} // namespace

void CreateWindows()
{
    UseProgramFonts();
    MainForm = new TMainForm;
    // A window's making may reach other windows, which are then made first
    // (the configuration window's reaches the communications window); the
    // state of each starts as at program start whenever it is made.
    ComPortForm.setMaker(&madeConfigurationWindow);
    ServiceModeForm.setMaker(&madeForMainWindow<TServiceModeForm>);
    TrackForm.setMaker(&madeForMainWindow<TTrackForm>);
    TimeTableForm.setMaker(&madeForMainWindow<TTimeTableForm>);
    PointEventForm.setMaker(&madeForMainWindow<TPointEventForm>);
    EngineEventForm.setMaker(&madeForMainWindow<TEngineEventForm>);
    TimeEditForm.setMaker(&madeForMainWindow<TTimeEditForm>);
    CommDiagForm.setMaker(&madeCommunicationsWindow);
    VolumeForm.setMaker(&madeForMainWindow<TVolumeForm>);
    MultiCVForm.setMaker(&madeForMainWindow<TMultiCVForm>);
    BrakmorPacketForm.setMaker(&madeForMainWindow<TBrakmorPacketForm>);
    AccessoryTestForm.setMaker(&madeForMainWindow<TAccessoryTestForm>);
}

void DestroyWindows()
{
    // A window still showing closes as it would by hand, so that it can stop
    // its timer and tell its engine windows; tool windows before their owners
    // (made after them, or placed under them when shown). A window never
    // made has nothing to close.
    QList<TForm *> shown = MainForm->findChildren<TForm *>();
    if (CommDiagForm)
        shown.append(CommDiagForm.existing());
    for (auto it = shown.crbegin(); it != shown.crend(); ++it)
        (*it)->CloseForShutdown();

    // Whatever the windows reach while they go must not make a new one.
    std::apply([](auto &...window) { (window.setMaker(nullptr), ...); }, windowsMadeOnDemand());
    if (ComPortForm)
        ComPortForm->link().setTrafficLog(nullptr);
    delete CommDiagForm.existing();
    // The main window owns the others.
    delete MainForm;
    MainForm = nullptr;
    std::apply([](auto &...window) { (window.forget(), ...); }, windowsMadeOnDemand());
}
