#include "track_form.h"
#include "ui_track_form.h"

#include "commdiag.h"
#include "commport.h"
#include "controller_replies.h"
#include "eng_form.h"
#include "engine_panel.h"
#include "os_utils.h"
#include "protocol.h"
#include "track_replies.h"
#include "window_place.h"

#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QShowEvent>

#include <cstdlib>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Common::FileDialogRequest;
using Common::LazyWindow;
using Link::Blanks;
using Link::FunctionGroups;
using Link::FunctionOn;
using Track::AddressEntry;
using Track::TrackBoardHost;
using Track::TrackBoard;
using Track::BroadcastAction;
using Track::TrackTick;
using Track::EngineTable;
using Track::ReadEngineAddress;

LazyWindow<TTrackForm> TrackForm;

namespace {

constexpr char LineEnd = '\n';
constexpr QRgb TrackStatusColour = 0x41A2D6;

QByteArray withLineEnd(const char *command)
{
    return QByteArray(command) + LineEnd;
}

// A click on a panel: the left button released over it.
bool isClick(QWidget *panel, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    return mouse->button() == Qt::LeftButton && panel->rect().contains(mouse->position().toPoint());
}

} // namespace

namespace Track {

// Passes the mouse and resize events of the window's panels and buttons to
// the window's handlers. The window's own event filter serves its key
// preview for the whole program, so these go through an object of their own.
class TrackPanelEvents final : public QObject
{
public:
    explicit TrackPanelEvents(TTrackForm *window)
        : QObject(window)
        , window(window)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override { return window->panelEvent(watched, event); }

private:
    TTrackForm *window;
};

} // namespace Track

namespace {

// The track picture's view of the window.
class TrackFormPictureHost final : public TrackBoardHost
{
public:
    explicit TrackFormPictureHost(TTrackForm &window)
        : window(window)
    {
    }

    void QueueTrackCommand(const QByteArray &text) override { window.QueueTrackCommand(text); }
    void RequestStopAll(bool stopAll) override { window.RequestStopAll(stopAll); }
    void RequestDCCReset() override { window.RequestDCCReset(); }
    void ParkEngineWindows() override { window.ParkEngineWindows(); }
    void RestoreEngineWindows() override { window.RestoreEngineWindows(); }
    void StopTimer() override { window.SetTimerEnabled(false); }
    void StartTimer() override { window.SetTimerEnabled(true); }
    void SetModified() override { window.Modified = true; }
    FileDialogRequest PictureDialog() const override { return window.OpenPictureDialog; }

private:
    TTrackForm &window;
};

} // namespace

TTrackForm::TTrackForm(QWidget *parent)
    : TForm(parent)
    , Tick(*this, Engines)
    , ui(std::make_unique<Ui::TTrackForm>())
    , errorBox([] { return ComPortForm->ConnectionNumber(); })
{
    ui->setupUi(this);
    FormCreate();
}

TTrackForm::~TTrackForm()
{
    // The panels' events must not reach the handlers while the widgets go,
    // nor the picture's controls a board whose window is half gone.
    delete panelEvents;
    delete trackBoard;
}

// ---------------------------------------------------------------------------
// Creation, show and close

void TTrackForm::FormCreate()
{
    // A work window: system menu and maximise, keys seen first, and neither
    // Escape nor Enter does anything by itself.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setKeyPreview(true);
    setEscapeCloses(false);
    setDefaultButtons(false);

    SetDefaultFont(this);
    QFont functions(QStringLiteral("Mitra Mono"));
    functions.setPointSize(8);
    ui->sbFunctions->setFont(functions);
    // The face stands for a narrow one of the program's (UseProgramFonts);
    // the hint keeps the letters narrow on a machine that lacks even that,
    // where a proportional fallback's "STOP" fills its tile to the frame.
    QFont tiles(QStringLiteral("Mitra Mono"));
    tiles.setStyleHint(QFont::TypeWriter);
    tiles.setPointSize(7);
    ui->pnEngControl->setFont(tiles);
    QFont address = ui->pnEngAddress->font();
    address.setPixelSize(24);
    address.setBold(true);
    ui->pnEngAddress->setFont(address);

    MovingControl = nullptr;
    ui->udEngAddress->setValue(3);
    TrackImageFile.clear();

    FunctionOnColour.fill(QColor(Lime));
    FunctionPanels = {ui->pnFL, ui->pnF1, ui->pnF2, ui->pnF3, ui->pnF4, ui->pnF5, ui->pnF6, ui->pnF7, ui->pnF8,
        ui->pnF9, ui->pnF10, ui->pnF11, ui->pnF12, ui->pnF13, ui->pnF14, ui->pnF15, ui->pnF16, ui->pnF17,
        ui->pnF18, ui->pnF19, ui->pnF20, ui->pnF21, ui->pnF22, ui->pnF23, ui->pnF24, ui->pnF25, ui->pnF26,
        ui->pnF27, ui->pnF28};
    Engines.Reset();
    TrackAOn = false;
    TrackBOn = false;

    SetPanelColour(ui->pnTrackStatus, QColor(TrackStatusColour));
    SetPanelColour(ui->pnPowerA, QColor(Red));
    SetPanelColour(ui->pnPowerB, QColor(Red));
    SetPanelColour(ui->pnCurrent, QColor(White));
    for (QLabel *tile : {ui->pnEngReverse, ui->pnEngSlower, ui->pnEngFaster, ui->pnEngForward})
        SetPanelColour(tile, QColor(Silver));
    SetPanelColour(ui->pnEngStop, QColor(Red));
    for (QLabel *panel : FunctionPanels)
        SetPanelColour(panel, QColor(Silver));

    // "28 Steps" and "128 Steps" may both be unticked (a letter the window
    // does not know); the space-bar options always have one ticked.
    ui->grpSpeedSteps->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);

    OpenPictureDialog = {QStringLiteral("Open Track Image File"),
        QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.xpm);;All Files (*)"), QString(), QString()};
    SaveDialog = {QStringLiteral("Save Settings To File"),
        QStringLiteral("BRAKMOR Settings Files (*.dsf);;All Files (*)"), QStringLiteral("dsf"), QString()};
    OpenDialog = {QStringLiteral("Load Settings"),
        QStringLiteral("BRAKMOR Settings File (*.dsf);;All Files (*)"), QStringLiteral("dcc"), QString()};
    ColorDialogTitle = QStringLiteral("Select Function Button On Colour");

    Timer.setInterval(50);
    connect(&Timer, &QTimer::timeout, this, &TTrackForm::TimerTimer);

    wireHandlers();
    wirePopups();
    wirePicture();
}

void TTrackForm::wirePicture()
{
    // The track picture itself may be covered by the communications window
    // before a control is; the point and packet buttons on it may not.
    MarkAsPicture(ui->imTrack);
    boardHost = std::make_unique<TrackFormPictureHost>(*this);
    trackBoard = new TrackBoard(*boardHost, *this, ui->ScrollBox1Contents, ui->imTrack, ui->pumuPointOptions,
        ui->pumuPktButton, this);
    TrackBoard *b = trackBoard;
    connect(ui->btnZoomOut, &QPushButton::clicked, b, &TrackBoard::btnZoomOutClick);
    connect(ui->btnZoomIn, &QPushButton::clicked, b, &TrackBoard::btnZoomInClick);
    connect(ui->btnLoadTrackImage, &QPushButton::clicked, b, &TrackBoard::btnLoadTrackImageClick);
    connect(ui->MenuItem1, &QAction::triggered, b, &TrackBoard::MenuItem1Click);
    connect(ui->pumoCheckSetup, &QAction::triggered, b, &TrackBoard::pumoCheckSetupClick);
    connect(ui->pumoAddDCCPacketControl, &QAction::triggered, b, &TrackBoard::pumoAddDCCPacketControlClick);
    connect(ui->pumoDCCConceptsSetup, &QAction::triggered, b, &TrackBoard::pumoDCCConceptsSetupClick);
    connect(ui->pumuAccessoryTests, &QAction::triggered, b, &TrackBoard::pumuAccessoryTestsClick);
    connect(ui->pumoChangePointDirection, &QAction::triggered, b, &TrackBoard::pumoChangePointDirectionClick);
    connect(ui->pumoChangePointAddress, &QAction::triggered, b, &TrackBoard::pumoChangePointAddressClick);
    connect(ui->MenuItem5, &QAction::triggered, b, &TrackBoard::MenuItem5Click);
    connect(ui->pumoMovePoint, &QAction::triggered, b, &TrackBoard::pumoMovePointClick);
    connect(ui->pumoDeletePoint, &QAction::triggered, b, &TrackBoard::pumoDeletePointClick);
    connect(ui->MenuItem6, &QAction::triggered, b, &TrackBoard::MenuItem6Click);
    connect(ui->MenuItem7, &QAction::triggered, b, &TrackBoard::MenuItem7Click);
    connect(ui->MenuItem8, &QAction::triggered, b, &TrackBoard::MenuItem8Click);
}

void TTrackForm::wireHandlers()
{
    connect(ui->pumoEStop, &QAction::triggered, this, &TTrackForm::pumoEStopClick);
    connect(ui->pumoStopAll, &QAction::triggered, this, &TTrackForm::pumoStopAllClick);
    connect(ui->pumoDCCReset, &QAction::triggered, this, &TTrackForm::pumoDCCResetClick);
    connect(ui->pumoStopEngine, &QAction::triggered, this, &TTrackForm::pumoStopEngineClick);
    connect(ui->pumoOverloadReset, &QAction::triggered, this, &TTrackForm::pumoOverloadResetClick);
    connect(ui->pumoShowCommsDiag, &QAction::triggered, this, &TTrackForm::pumoShowCommsDiagClick);
    connect(ui->btnSaveSettings, &QPushButton::clicked, this, &TTrackForm::btnSaveSettingsClick);
    connect(ui->btnLoadSettings, &QPushButton::clicked, this, &TTrackForm::btnLoadSettingsClick);
    connect(ui->pumoNewEngineWindow, &QAction::triggered, this, &TTrackForm::pumoNewEngineWindowClick);
    connect(ui->pumoNewEngForm, &QAction::triggered, this, &TTrackForm::pumoNewEngFormClick);

    // Panels and the emergency-stop button react to the mouse themselves.
    auto *events = new Track::TrackPanelEvents(this);
    panelEvents = events;
    for (QWidget *watched : std::initializer_list<QWidget *> {ui->btnEmergencyStop, ui->pnPowerA, ui->pnPowerB,
             ui->pnCurrent, ui->pnButtons})
        watched->installEventFilter(events);
    for (QLabel *panel : FunctionPanels)
        panel->installEventFilter(events);
    wireEnginePanel();
}

void TTrackForm::wirePopups()
{
    attachPopup(ui->imTrack, ui->pumuMainOptions);
    for (QLabel *panel : FunctionPanels)
        attachPopup(panel, ui->pumuEngFuncBtns);
}

void TTrackForm::attachPopup(QWidget *control, QMenu *menu)
{
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, menu, [this, control, menu](const QPoint &at) {
        PopupComponent = control;
        menu->popup(control->mapToGlobal(at));
    });
}

void TTrackForm::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TTrackForm::FormShow()
{
    const TComPortForm &link = *ComPortForm;

    Modified = false;
    // Direction, status count and selection start over: the first tick
    // selects the panel's engine and queries it.
    Tick.Shown();
    ui->udEngAddress->setMaximum(std::max(1, link.MaxEngineAddress));
    // The caption names the controller this window drives.
    setWindowTitle(QStringLiteral("Track Control - ") + QString::fromLatin1(link.ControllerVersion));

    SendCommand(CmdModeOperate);
    SendCommand(CmdModeOperate);
    queueOnLoss.emplace(ComPortForm->link(), [this] { Tick.SendQueueNow(); });
    SetTimerEnabled(true);

    // One output: "A" takes the place of both.
    const bool twoOutputs = link.TrackOutputs > 1;
    ui->pnPowerB->setVisible(twoOutputs);
    ui->pnPowerA->resize(twoOutputs ? ui->pnPowerB->width() : 2 * ui->pnPowerB->width(), ui->pnPowerA->height());

    ui->pumoDCCConceptsSetup->setEnabled(true);

    const int steps = std::max(1, link.MaxSpeedStep);
    ui->tbarSpeed->setRange(-steps, steps);
    if (steps == 28) {
        ui->tbarSpeed->setToolTip(QStringLiteral("SPEED 0, 28 STEPS"));
        ui->tbarSpeed->setTickInterval(2);
    } else {
        ui->tbarSpeed->setToolTip(QStringLiteral("SPEED 0, 128 STEPS"));
        ui->tbarSpeed->setTickInterval(10);
    }

    const bool adc = ComPortForm->HasADC();
    const bool adc1 = adc && (link.ADCType == '1' || link.ADCType == '3');
    const bool adc2 = adc && (link.ADCType == '2' || link.ADCType == '3');
    ui->pumoAnalogControl->menuAction()->setEnabled(adc);
    for (QAction *pot : {ui->pumoPOT1, ui->pumoPOT2, ui->pumoPOT3, ui->pumoPOT4})
        pot->setEnabled(adc1);
    for (QAction *pot : {ui->pumoPOT5, ui->pumoPOT6, ui->pumoPOT7, ui->pumoPOT8})
        pot->setEnabled(adc2);

    RestoreEngineWindows();

    if (!shownBefore) {
        shownBefore = true;
        centreOnScreen();
    }
    pnButtonsResize();
}

void TTrackForm::FormClose()
{
    // From here until the next show the window sends and reads nothing;
    // queued texts stay in their slots.
    SetTimerEnabled(false);
    // An error line the quiet kept back was this showing's: the next one
    // does not begin with it.
    errorBox.Drop();
    queueOnLoss.reset();
    if (CommDiagForm && CommDiagForm->isVisible())
        CommDiagForm->Close();
    // Off the screen until the next show; the save below stores where they stood.
    ParkEngineWindows();

    const bool layoutHolds = !EngineButtons.isEmpty() || !PointControls.isEmpty() || !PacketControls.isEmpty()
        || !EngineWindows.isEmpty();
    if (Modified && layoutHolds
        && MessageDlg(QStringLiteral("Save settings before closing ?"), MsgKind::Confirmation, MsgButtons::YesNo)
            == MsgResult::Yes) {
        btnSaveSettingsClick();
        // The save starts the timer again when it ends.
        SetTimerEnabled(false);
    }
    closeEngineWindows();
}

void TTrackForm::closeEngineWindows()
{
    // Engine windows do not outlive a close. Each takes itself out of the
    // list as it closes; one that would not is taken out here, so the loop
    // always ends.
    while (!EngineWindows.isEmpty()) {
        TEngineForm *first = EngineWindows.first();
        first->Close();
        QCoreApplication::processEvents();
        if (!EngineWindows.isEmpty() && EngineWindows.first() == first) {
            EngineWindows.removeFirst();
            parkedWindows.removeAll(first);
            first->hide();
            first->deleteLater();
        }
    }
}

// ---------------------------------------------------------------------------
// The tick

void TTrackForm::SetTimerEnabled(bool enabled)
{
    timerWanted = enabled;
    if (enabled && !Tick.InTick())
        Timer.start();
    else if (!enabled)
        Timer.stop();
}

void TTrackForm::TimerTimer()
{
    // Stopped for the whole tick, so it never runs inside itself, also while
    // a message box of the tick is open.
    Timer.stop();
    Tick.Run();
    // The window may have closed meanwhile; then it stays stopped.
    if (timerWanted)
        Timer.start();
}

void TTrackForm::SendCommand(const QByteArray &text)
{
    ComPortForm->SendCommand(text);
}

bool TTrackForm::ReadLine(QByteArray &line)
{
    return ComPortForm->ReadLine(line);
}

int TTrackForm::SpeedPosition() const
{
    return ui->tbarSpeed->value();
}

void TTrackForm::SetSpeedPosition(int position)
{
    ui->tbarSpeed->setValue(position);
}

int TTrackForm::SpeedMaximum() const
{
    return ui->tbarSpeed->maximum();
}

void TTrackForm::SetSpeedHint(const QString &hint)
{
    ui->tbarSpeed->setToolTip(hint);
}

int TTrackForm::PanelAddress() const
{
    return ui->udEngAddress->value();
}

void TTrackForm::ControllerError(const QByteArray &line)
{
    errorBox.Show(line);
}

void TTrackForm::RepliesRead()
{
    // An error line kept back by the quiet after the last box is shown
    // once the quiet is over, whether or not another line comes.
    errorBox.ShowHeld();
}

void TTrackForm::QueuedOtherThanAccessory()
{
    // The accessory learn setup stays available only until the window
    // queues anything but accessory commands.
    ui->pumoDCCConceptsSetup->setEnabled(false);
}

void TTrackForm::WaitForEvents()
{
    // Blocks until an event comes (at the latest the timer's next tick).
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// ---------------------------------------------------------------------------
// Requests

bool TTrackForm::SendEngineCommand(TEngineAddress Address, const QString &Command, bool WaitIfBusy)
{
    return Tick.SendEngineCommand(Address, Command.toLatin1(), WaitIfBusy);
}

void TTrackForm::RequestStopAll(bool StopAll)
{
    Tick.RequestAction(StopAll ? BroadcastAction::StopAll : BroadcastAction::EStopAll);
    for (TEngineForm *window : EngineWindows)
        window->StopSpeedBar();
}

void TTrackForm::RequestDCCReset()
{
    Tick.RequestAction(BroadcastAction::DCCReset);
    for (QLabel *panel : FunctionPanels) {
        SetTag(panel, Tag(panel) % FunctionOnFlag);
        SetPanelColour(panel, QColor(Silver));
    }
    for (TEngineForm *window : EngineWindows) {
        window->ResetFunctionButtons();
        window->StopSpeedBar();
    }
}

void TTrackForm::SpaceBarAction(QObject *)
{
    if (ui->pumoSpaceBarEStopAll->isChecked())
        RequestStopAll(false);
    if (ui->pumoSpaceBarStopAll->isChecked())
        RequestStopAll(true);
    if (ui->pumoSpaceBarPowerOff->isChecked())
        Tick.QueueStop(QByteArray("PA0") + LineEnd + "PB0" + LineEnd);
    if (ui->pumoSpaceBarStopEngine->isChecked())
        Tick.QueueStop(QByteArray(CmdStop) + CmdStop);
}

void TTrackForm::btnEmergencyStopMouseDown()
{
    RequestStopAll(false);
}

void TTrackForm::pumoEStopClick()
{
    RequestStopAll(false);
}

void TTrackForm::pumoStopAllClick()
{
    RequestStopAll(true);
}

void TTrackForm::pumoDCCResetClick()
{
    RequestDCCReset();
}

void TTrackForm::pumoStopEngineClick()
{
    // Whichever engine button was right-clicked: the next tick stops the panel's engine.
    ui->tbarSpeed->setValue(0);
}

// ---------------------------------------------------------------------------
// Keyboard

bool TTrackForm::FormTakesKey(const QKeyEvent &event) const
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    if (key == Qt::Key_Space)
        return IsPlainSpace(event);
    if (modifiers == Qt::NoModifier)
        return key >= Qt::Key_F1 && key <= Qt::Key_F12;
    return modifiers == Qt::AltModifier && (key == Qt::Key_A || key == Qt::Key_E || key == Qt::Key_R);
}

bool TTrackForm::FormKeyActsOnRelease(const QKeyEvent &event) const
{
    // The space bar acts as it goes down; the F-keys and Alt letters as
    // they come up.
    return event.key() != Qt::Key_Space;
}

void TTrackForm::FormKeyDown(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space)
        SpaceBarAction(this);
}

void TTrackForm::FormKeyUp(QKeyEvent *event)
{
    const int key = event->key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        ToggleFunction(FunctionPanels[std::size_t(key - Qt::Key_F1 + 1)]);
    else if (key == Qt::Key_A)
        RequestStopAll(true);
    else if (key == Qt::Key_E)
        RequestStopAll(false);
    else if (key == Qt::Key_R)
        RequestDCCReset();
}

// ---------------------------------------------------------------------------
// Replies

void TTrackForm::ParseTrackStatus(const QByteArray &line)
{
    const auto status = ParseTrackStatusLine(line);
    if (!status)
        return;
    TrackAOn = status->outputA;
    TrackBOn = status->outputB;
    SetPanelColour(ui->pnPowerA, QColor(TrackAOn ? Lime : Red));
    SetPanelColour(ui->pnPowerB, QColor(TrackBOn ? Lime : Red));
    ui->pnCurrent->setText(status->CurrentCaption());
    // Either output cut out is an overload here.
    const bool overload = status->overloadA || status->overloadB;
    // "Overload Reset" offers itself while an overload stands.
    ui->pumoOverloadReset->setEnabled(overload);
    if (overload && !Overload
        && MessageDlg(QStringLiteral("Overload detected, reset ?."), MsgKind::Confirmation, MsgButtons::YesCancel)
            == MsgResult::Yes)
        SendCommand(withLineEnd(CmdOverloadReset));
    Overload = overload;
}

void TTrackForm::showReportedSpeed(int speed)
{
    SetPanelColour(ui->pnEngForward, QColor(speed > 0 ? Lime : Silver));
    SetPanelColour(ui->pnEngReverse, QColor(speed < 0 ? Lime : Silver));
    SetPanelColour(ui->pnEngStop, QColor(speed == 0 ? Red : Silver));
    // At standstill the decoder's direction says nothing the window can
    // rely on: the next move sends its direction.
    Tick.LastDirection = speed > 0 ? CmdForward[0] : speed < 0 ? CmdReverse[0] : TrackTick::NoDirection;
    ui->tbarSpeed->setValue(speed);
    // What the bar shows now was reported, not asked for: nothing goes back.
    Tick.LastSpeed = ui->tbarSpeed->value();
}

void TTrackForm::ParseEngineStatus(const QByteArray &line)
{
    const auto status = ParseEngineStatusLine(line);
    if (!status)
        return;
    // The panel takes only its own engine's status; an engine window's
    // query for another engine changes only that engine's windows.
    const bool panel = status->address == PanelAddress();
    // A status asked for before the panel's last commands went out does not
    // undo them: the panel shows what the engine does.
    const TrackTick::StaleStatus stale
        = panel ? Tick.EngineStatusArrived(status->address) : TrackTick::StaleStatus {};
    if (panel) {
        ui->pnEngControl->setEnabled(true);
        ui->tbarSpeed->setEnabled(true);
    }
    // Every engine window of the reported engine, in list order.
    const QList<TEngineForm *> windows = EngineWindows;
    for (TEngineForm *window : windows) {
        if (EngineWindows.contains(window) && window->engineAddress() == status->address)
            window->ApplyEngineStatus(*status);
    }
    if (panel) {
        const bool reported = status->speed && !stale.speed;
        const int speed = reported ? *status->speed : ui->tbarSpeed->value();
        // The range first, so a 128-step speed is not cut to 28 steps.
        ShowSpeedSteps(status->stepLetter, speed);
        if (reported)
            showReportedSpeed(speed);
        for (std::size_t group = 0; group < FunctionGroups.size(); ++group) {
            if (const auto value = status->groups[group])
                SetFunctionPanels(
                    FunctionGroups[group].first, FunctionGroups[group].last, *value, stale.functions);
        }
    }
    if (status->volume)
        Engines.SetVolume(status->address, *status->volume);
    Engines.SetEnginePot(status->address, status->pot);
    if (panel) {
        const bool onPot = status->pot != 0;
        ui->pumoDeactivateAnalogueControl->setEnabled(onPot);
        ui->tbarSpeed->setEnabled(!onPot);
        ui->pnEngFaster->setEnabled(!onPot);
        ui->pnEngSlower->setEnabled(!onPot);
    }
}

void TTrackForm::ParseAnalogSpeed(const QByteArray &line)
{
    const auto report = ParseAnalogSpeedLine(line);
    if (!report || report->address != PanelAddress())
        return;
    ShowSpeedSteps(QByteArray(1, report->stepLetter), report->speed);
    ui->tbarSpeed->setEnabled(false);
    ui->pnEngControl->setEnabled(false);
    showReportedSpeed(report->speed);
    ui->pumoDeactivateAnalogueControl->setEnabled(true);
    // The full status names the potentiometer; ask the reported engine for it.
    if (Engines.EnginePot(report->address) == 0)
        Tick.SendToEngineNow(report->address, CmdQueryEngine);
}

void TTrackForm::ShowSpeedSteps(const QByteArray &letter, int speed)
{
    ui->pumoSpeedSteps28->setChecked(letter == CmdSteps28);
    ui->pumoSpeedSteps128->setChecked(letter == CmdSteps128);
    const auto view = SpeedStepsFor(letter);
    if (!view)
        return;
    ui->tbarSpeed->setRange(-view->maximum, view->maximum);
    ui->tbarSpeed->setToolTip(SpeedStepsHint(*view, speed));
    ui->tbarSpeed->setTickInterval(view->frequency);
}

void TTrackForm::SetFunctionPanels(int first, int last, std::uint8_t group, std::uint32_t keep)
{
    for (int index = first; index <= last; ++index) {
        QLabel *panel = FunctionPanels[std::size_t(index)];
        const int function = Tag(panel) % FunctionOnFlag;
        panel->setEnabled(true);
        if (keep & (std::uint32_t(1) << function))
            continue;
        if (FunctionOn(group, function)) {
            SetTag(panel, function + FunctionOnFlag);
            SetPanelColour(panel, FunctionOnColour[std::size_t(function)]);
        } else {
            SetTag(panel, function);
            SetPanelColour(panel, QColor(Silver));
        }
    }
}

// ---------------------------------------------------------------------------
// Engine panel

void TTrackForm::ToggleFunction(QLabel *panel)
{
    // The panel changes before the command is queued: the queue may wait,
    // and a second toggle meanwhile must see the new state.
    const int function = Tag(panel) % FunctionOnFlag;
    const bool on = Tag(panel) >= FunctionOnFlag;
    SetTag(panel, on ? function : function + FunctionOnFlag);
    SetPanelColour(panel, on ? QColor(Silver) : FunctionOnColour[std::size_t(function)]);
    SendToSelectedEngine(QByteArray("F") + QByteArray::number(function) + (on ? "=0" : "=1") + LineEnd);
}

void TTrackForm::DecoderFunctionClick(QLabel *panel)
{
    ToggleFunction(panel);
}

// ---------------------------------------------------------------------------
// Engine windows

TEngineForm *TTrackForm::NewEngineWindow()
{
    auto *window = new TEngineForm(this);
    window->MaxEngineAddress = TEngineAddress(std::clamp(ComPortForm->MaxEngineAddress, 1, int(MaxLongEngineAddress)));
    window->OnSendCommand = [this](TEngineAddress Address, const QString &Command, bool WaitIfBusy) {
        return SendEngineCommand(Address, Command, WaitIfBusy);
    };
    window->OnWindowClosed = [this](TEngineForm *Sender) { RemoveEngineWindow(Sender); };
    window->OnSpaceBar = [this](TEngineForm *Sender) { SpaceBarAction(Sender); };
    window->OnModified = [this](QObject *Sender) { SetModified(Sender); };
    EngineWindows.append(window);
    return window;
}

TEngineForm *TTrackForm::CreateEngineWindow(TEngineAddress Address, const QString &Title)
{
    TEngineForm *window = NewEngineWindow();
    window->setEngineAddress(Address);
    window->setTitle(Title);
    // Its show queries the engine through the queue.
    window->ShowModeless();
    return window;
}

void TTrackForm::RemoveEngineWindow(TEngineForm *Sender)
{
    parkedWindows.removeAll(Sender);
    if (!EngineWindows.removeOne(Sender))
        MessageDlg(QStringLiteral("Error in software."), MsgKind::Error, MsgButtons::Ok);
}

void TTrackForm::SetModified(QObject *)
{
    Modified = true;
}

void TTrackForm::ParkEngineWindows()
{
    if (parkDepth++ > 0)
        return;
    for (TEngineForm *window : EngineWindows) {
        window->SavedLeft = window->x();
        window->SavedTop = window->y();
        window->move(-window->width(), -window->height());
        window->setTimerEnabled(false);
        parkedWindows.append(window);
    }
}

void TTrackForm::RestoreEngineWindows()
{
    if (parkDepth == 0 || --parkDepth > 0)
        return;
    const QList<TEngineForm *> windows = parkedWindows;
    parkedWindows.clear();
    for (TEngineForm *window : windows) {
        window->move(window->SavedLeft, window->SavedTop);
        window->setTimerEnabled(true);
    }
}

void TTrackForm::pumoNewEngineWindowClick()
{
    const int limit = ComPortForm->MaxEngineAddress;
    QString text = QString::number(EngineWindows.size() + 1);
    if (!InputQuery(QStringLiteral("Engine Address"),
            QStringLiteral("Enter Engine Address 1..") + QString::number(limit) + QStringLiteral(" :"), text))
        return;
    // Any address the decoder standard allows, also one above the controller's limit.
    const AddressEntry entry = ReadEngineAddress(text, MaxLongEngineAddress, Blanks::Refused);
    if (entry.result != AddressEntry::Result::Valid) {
        MessageDlg(QStringLiteral("Invalid engine address."), MsgKind::Error, MsgButtons::Ok);
        return;
    }
    CreateEngineWindow(TEngineAddress(entry.address), text);
    Modified = true;
}

void TTrackForm::pumoNewEngFormClick()
{
    auto *button = qobject_cast<QPushButton *>(PopupComponent);
    if (!button || !EngineButtons.contains(button) || !EngineTable::ValidAddress(Tag(button)))
        return;
    CreateEngineWindow(TEngineAddress(Tag(button)), EngineButtonLabel(button));
    Modified = true;
}

// ---------------------------------------------------------------------------
// Track power and overload

bool TTrackForm::askOverloadReset()
{
    if (MessageDlg(QStringLiteral("Reset overload detection ?."), MsgKind::Confirmation, MsgButtons::YesCancel)
        != MsgResult::Yes)
        return false;
    QueueTrackCommand(withLineEnd(CmdOverloadReset));
    return true;
}

void TTrackForm::powerClick(bool outputOn, const char *switchOn, const char *switchOff)
{
    if (Overload && !askOverloadReset())
        return;
    // The field turns only when a later status line reports the new state.
    QueueTrackCommand(withLineEnd(outputOn ? switchOff : switchOn));
}

void TTrackForm::pnPowerAClick()
{
    powerClick(TrackAOn, "PA1", "PA0");
}

void TTrackForm::pnPowerBClick()
{
    powerClick(TrackBOn, "PB1", "PB0");
}

void TTrackForm::pnCurrentClick()
{
    if (Overload)
        askOverloadReset();
}

void TTrackForm::pumoOverloadResetClick()
{
    QueueTrackCommand(withLineEnd(CmdOverloadReset));
    ui->pumoOverloadReset->setEnabled(false);
}

void TTrackForm::pumoShowCommsDiagClick()
{
    if (CommDiagForm && CommDiagForm->isVisible()) {
        MessageDlg(QStringLiteral("Controller communcation window already open."), MsgKind::Information,
            MsgButtons::Ok);
        return;
    }
    CommDiagForm->Show(this);
}

// ---------------------------------------------------------------------------
// Layout of the left panel

void TTrackForm::pnButtonsResize()
{
    QWidget *panel = ui->pnButtons;
    const int width = panel->width();
    // Aligned to the top, in order, as wide as the panel.
    int top = 0;
    for (QWidget *row : std::initializer_list<QWidget *> {
             ui->pnTitle, ui->pnEngAddress, ui->pnEngControl, ui->tbarSpeed, ui->sbFunctions}) {
        row->setGeometry(0, top, width, row->height());
        top += row->height();
    }
    ui->sbEngBtns->move(0, top);
    ui->pnTrackStatus->setGeometry(
        0, panel->height() - ui->pnTrackStatus->height(), width, ui->pnTrackStatus->height());

    // The buttons from the bottom up, 8 pixels apart; the engine buttons
    // take what is left.
    const int gap = 8;
    int next = panel->height() - ui->pnTrackStatus->height();
    for (QPushButton *button : {ui->btnLoadSettings, ui->btnSaveSettings, ui->btnLoadTrackImage, ui->btnZoomIn,
             ui->btnZoomOut, ui->btnAddEngine, ui->btnEmergencyStop}) {
        next -= button->height() + gap;
        button->move(button->x(), next);
    }
    ui->sbEngBtns->resize(width, std::max(0, ui->btnEmergencyStop->y() - ui->sbEngBtns->y() - gap));
}

// ---------------------------------------------------------------------------
// Events

bool TTrackForm::panelEvent(QObject *watched, QEvent *event)
{
    if (watched == ui->pnButtons) {
        if (event->type() == QEvent::Resize)
            pnButtonsResize();
        return false;
    }
    if (enginePanelEvent(watched, event))
        return false;
    if (watched == ui->btnEmergencyStop) {
        // Any mouse button, on each press.
        if (IsMousePress(event))
            btnEmergencyStopMouseDown();
        return false;
    }
    auto *panel = static_cast<QLabel *>(watched);
    if (!panel->isEnabled() || !isClick(panel, event))
        return false;
    if (panel == ui->pnPowerA)
        pnPowerAClick();
    else if (panel == ui->pnPowerB)
        pnPowerBClick();
    else if (panel == ui->pnCurrent)
        pnCurrentClick();
    else
        DecoderFunctionClick(panel);
    return false;
}

// ---------------------------------------------------------------------------
// Helpers

void TTrackForm::SetPanelColour(QWidget *panel, const QColor &colour)
{
    // Status lines come twice a second; an unchanged field is not redrawn.
    if (panel->autoFillBackground() && PanelColour(panel) == colour)
        return;
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
}

QColor TTrackForm::PanelColour(const QWidget *panel)
{
    return panel->palette().color(QPalette::Window);
}

int TTrackForm::Tag(const QObject *object)
{
    return object->property("Tag").toInt();
}

void TTrackForm::SetTag(QObject *object, int tag)
{
    object->setProperty("Tag", tag);
}
