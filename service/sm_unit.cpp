// The service-mode window itself: its components, the command path wiring,
// the timer, the reply handling, the guard, the outputs, power and overload.
// Its operations on single CVs are in sm_cv_operations.cpp, the speed table
// and CV transfers in sm_transfers.cpp.
#include "sm_unit.h"
#include "ui_sm_unit.h"

#include "commdiag.h"
#include "commport.h"
#include "dcc_types.h"
#include "dialogs.h"
#include "multi_cv.h"
#include "os_utils.h"
#include "protocol.h"
#include "sm_replies.h"
#include "sm_values.h"
#include "speed_table.h"

#include <QCoreApplication>
#include <QEvent>
#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>
#include <QTimer>

#include <functional>
#include <optional>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Common::LazyWindow;
using Service::ServiceReply;
using Service::DecoderReset;

// The window's single instance, reached through LazyWindow.
LazyWindow<TServiceModeForm> ServiceModeForm;

namespace {

// A tick every 50 ms makes a status query about every 400 ms, plus the time each tick takes.
constexpr int TimerIntervalMs = 50;

// The overload reset before switching outputs or powering on waits this long, in ms.
constexpr int OverloadResetTimeoutMs = 100;

const QColor PoweredColour(0, 255, 0);
const QColor UnpoweredColour(255, 0, 0);

// Shared by the output switch, power-on and the status bar click.
const QString ConfirmOverloadReset = QStringLiteral("Reset overload detection ?.");

// Used only for commands sent straight to the port; commands that go through the path get their
// line feed from QueueServiceCommand.
QByteArray withLineFeed(const char *command)
{
    return QByteArray(command) + '\n';
}

// Turns a press on any panel of the status bar into its click handler.
class PanelClicks final : public QObject
{
public:
    PanelClicks(QObject *parent, std::function<void()> onClick)
        : QObject(parent)
        , onClick(std::move(onClick))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (IsMousePress(event)) {
            onClick();
            // The press is consumed, so the panel itself never sees it.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClick;
};

} // namespace

TServiceModeForm::TServiceModeForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TServiceModeForm>())
    , errorBox([] { return ComPortForm->ConnectionNumber(); })
{
    ui->setupUi(this);
    // A fixed single border with the system menu alone.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // A work window: Escape and Enter do nothing by themselves here.
    setEscapeCloses(false);
    setDefaultButtons(false);

    // Owned by the window as its Qt parent; started and stopped only through setTimerEnabled.
    Timer = new QTimer(this);
    Timer->setInterval(TimerIntervalMs);
    connect(Timer, &QTimer::timeout, this, &TServiceModeForm::TimerTimer);

    buildMenu();

    Path.send = [](const QByteArray &text) { ComPortForm->SendCommand(text); };
    Path.readLine = [](QByteArray &line) { return ComPortForm->ReadLine(line); };
    Path.handleReply = [this](const QByteArray &line) { HandleServiceReply(line); };
    // TimerTimer stops the timer for the length of a tick, so a wait begun from a reply handler
    // sees it stopped and ends at once instead of waiting for a tick that cannot come.
    Path.timerRunning = [this] { return Timer->isActive(); };
    Path.processEvents = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };

    // clicked is not emitted by setChecked, so FormShow's changes to the box never reach the
    // operator path.
    connect(ui->cbUseTrackB, &QCheckBox::clicked, this, [this] { cbUseTrackBClick(true); });
    connect(ui->btnSetAPO1, &QPushButton::clicked, this, &TServiceModeForm::btnSetAPO1Click);
    connect(ui->btnCVRead, &QPushButton::clicked, this, &TServiceModeForm::btnCVReadClick);
    connect(ui->btnCVWrite, &QPushButton::clicked, this, &TServiceModeForm::btnCVWriteClick);
    connect(ui->btnReadCV29, &QPushButton::clicked, this, &TServiceModeForm::btnReadCV29Click);
    connect(ui->btnWriteCV29, &QPushButton::clicked, this, &TServiceModeForm::btnWriteCV29Click);
    connect(ui->btnReadLongAddr, &QPushButton::clicked, this, &TServiceModeForm::btnReadLongAddrClick);
    connect(ui->btnWriteLongAddr, &QPushButton::clicked, this, &TServiceModeForm::btnWriteLongAddrClick);
    connect(ui->btnReadMaker, &QPushButton::clicked, this, &TServiceModeForm::btnReadMakerClick);
    connect(ui->btnGenReset, &QPushButton::clicked, this, &TServiceModeForm::btnGenResetClick);
    connect(ui->btnSetAPO, &QPushButton::clicked, this, &TServiceModeForm::btnSetAPOClick);
    connect(ui->btnLinearFill, &QPushButton::clicked, this, &TServiceModeForm::btnLinearFillClick);
    connect(ui->btnSaveSpeedTable, &QPushButton::clicked, this, &TServiceModeForm::btnSaveSpeedTableClick);
    connect(ui->btnLoadSpeedTable, &QPushButton::clicked, this, &TServiceModeForm::btnLoadSpeedTableClick);
    connect(ui->btnReadSpeedTable, &QPushButton::clicked, this, &TServiceModeForm::btnReadSpeedTableClick);
    connect(ui->btnWriteSpeedTable, &QPushButton::clicked, this, &TServiceModeForm::btnWriteSpeedTableClick);
    // One filter serves all three panels, and the window owns it.
    auto *clicks = new PanelClicks(this, [this] { Status_BarClick(); });
    for (QWidget *panel : {ui->Status_Bar_A, ui->Status_Bar_B, ui->Status_Bar_Current})
        panel->installEventFilter(clicks);

    // Runs last, once the timer, menu and path hooks exist, because FormCreate ends by drawing the
    // panels.
    FormCreate();
}

TServiceModeForm::~TServiceModeForm() = default;

void TServiceModeForm::buildMenu()
{
    MainMenu = new QMenuBar(this);
    layout()->setMenuBar(MainMenu);

    muFile = MainMenu->addMenu(QStringLiteral("File"));
    moPowerOff
        = muFile->addAction(QStringLiteral("Track Power Off"), this, &TServiceModeForm::moPowerOffClick);
    moPowerOn = muFile->addAction(QStringLiteral("Track Power On"), this, &TServiceModeForm::moPowerOnClick);
    moSaveCVs
        = muFile->addAction(QStringLiteral("Save All CVs To File"), this, &TServiceModeForm::moSaveCVsClick);
    moSaveCVRange = muFile->addAction(
        QStringLiteral("Save CV Range To File"), this, &TServiceModeForm::moSaveCVRangeClick);
    moLoadCVs = muFile->addAction(
        QStringLiteral("Load All CVs From File"), this, &TServiceModeForm::moLoadCVsClick);
    moOverloadReset
        = muFile->addAction(QStringLiteral("Overload Reset"), this, &TServiceModeForm::moOverloadResetClick);
    // Enabled later when an overload reset is declined, or from a status line without a
    // measurement while Overload is set.
    moOverloadReset->setEnabled(false);
    MenuItem2 = muFile->addAction(QStringLiteral("Close"), this, &TServiceModeForm::MenuItem2Click);

    muDecoderReset = MainMenu->addMenu(QStringLiteral("Decoder Reset"));
    for (const DecoderReset &reset : DecoderResets) {
        QMenu *into = muDecoderReset;
        // Every entry with a submenu goes into the one submenu MenuItem1, which is created at the
        // first such entry and takes that entry's caption; later entries' submenu text is not
        // read.
        if (reset.submenu) {
            if (!MenuItem1)
                MenuItem1 = muDecoderReset->addMenu(QString::fromLatin1(reset.submenu));
            into = MenuItem1;
        }
        QAction *item = into->addAction(QString::fromLatin1(reset.caption));
        connect(item, &QAction::triggered, this,
            [this, &reset] { WriteDecoderReset(reset.cv, reset.value, reset.seconds); });
        ResetItems.append(item);
    }
}

void TServiceModeForm::FormCreate()
{
    SetDefaultFont(this);

    // The header row is the grid's own header and the steps a column that
    // cannot be edited: both stay in view while the rows scroll.
    QTableWidget *grid = ui->sgSpeedtable;
    grid->verticalHeader()->hide();
    grid->setRowCount(SpeedTableSteps);
    grid->setColumnCount(2);
    grid->setHorizontalHeaderLabels({QStringLiteral("STEP"), QStringLiteral("VALUE")});
    grid->horizontalHeader()->show();
    grid->horizontalHeader()->setSectionsClickable(false);
    grid->horizontalHeader()->setHighlightSections(false);
    for (int step = 1; step <= SpeedTableSteps; ++step) {
        auto *stepCell = new QTableWidgetItem(QString::number(step));
        // The step cells carry only ItemIsEnabled, so they can be neither edited nor selected.
        stepCell->setFlags(Qt::ItemIsEnabled);
        stepCell->setBackground(grid->palette().button());
        grid->setItem(step - 1, 0, stepCell);
        grid->setItem(step - 1, 1, new QTableWidgetItem());
    }
    grid->setColumnWidth(0, 64);
    grid->setColumnWidth(1, 100);
    // The editor's text reaches the cell first; the check runs once the
    // editor has closed, so its warning never stands over an open editor.
    connect(grid->itemDelegate(), &QAbstractItemDelegate::commitData, this, [this, grid](QWidget *editor) {
        // The row is taken from the editor's centre and made 1-based; a position outside the grid
        // gives row 0 and no check.
        const int row = grid->indexAt(editor->geometry().center()).row() + 1;
        if (row >= 1 && row <= SpeedTableSteps)
            QMetaObject::invokeMethod(this, [this, row] { sgSpeedtableEdited(row); }, Qt::QueuedConnection);
    });

    APOValue = QStringLiteral("40");
    // Both flags start cleared, so the first tick sends nothing but the status query.
    Path.CommandPending = false;
    Path.ReplyReceived = false;
    TrackAOn = false;
    TrackBOn = false;
    Status_BarDrawPanel();
}

QString TServiceModeForm::SpeedTableValue(int row) const
{
    return SpeedTableGridValue(ui->sgSpeedtable, row);
}

void TServiceModeForm::SetSpeedTableValue(int row, const QString &text)
{
    SetSpeedTableGridValue(ui->sgSpeedtable, row, text);
}

void TServiceModeForm::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    // A spontaneous show, such as a restore by the system, does not re-run FormShow or send the
    // mode commands again.
    if (!event->spontaneous())
        FormShow();
}

void TServiceModeForm::FormShow()
{
    centreOnScreen();
    ComPortForm->SendCommand(CmdModeService);
    ComPortForm->SendCommand(CmdModeService);
    const bool twoOutputs = ComPortForm->TrackOutputs > 1;
    ui->cbUseTrackB->setEnabled(twoOutputs);
    // With one output, B is unchecked without a click signal. With two, the current choice goes
    // out at once, before the timer starts.
    if (!twoOutputs)
        ui->cbUseTrackB->setChecked(false);
    else
        cbUseTrackBClick(false);
    setTimerEnabled(true);
    Status_BarDrawPanel();
    setWindowTitle(QStringLiteral("Service Mode - ") + QString::fromLatin1(ComPortForm->ControllerVersion));
}

bool TServiceModeForm::FormCloseQuery()
{
    // Closing is refused while an operation holds the window busy.
    return !busy();
}

void TServiceModeForm::FormClose()
{
    if (CommDiagForm && CommDiagForm->isVisible())
        CommDiagForm->Close();
    // Stopping here also clears timerWanted, so a tick that runs into the close does not restart
    // the timer.
    setTimerEnabled(false);
    // An error line the quiet kept back was this showing's: the next one
    // does not begin with it.
    errorBox.Drop();
}

void TServiceModeForm::MenuItem2Click()
{
    Close();
}

void TServiceModeForm::setTimerEnabled(bool on)
{
    // Records the wish apart from the timer's state, because TimerTimer stops the timer during
    // every tick.
    timerWanted = on;
    if (on)
        Timer->start();
    else
        Timer->stop();
}

void TServiceModeForm::TimerTimer()
{
    // Stopped first, so a box opened from a reply cannot start a second tick inside this one while
    // its events are processed.
    Timer->stop();
    Path.Tick();
    // An error line kept back by the quiet after the last box is shown once
    // the quiet is over, whether or not another line comes: here it may be
    // the operator's only word that a command was refused.
    errorBox.ShowHeld();
    // A box opened from the reply, or anything run meanwhile, may have
    // stopped the timer for good (the window closed, a transfer took over).
    if (timerWanted)
        Timer->start();
}

void TServiceModeForm::SendAndWait(const QByteArray &cmd, int timeoutMs)
{
    ui->cbUseTrackB->setEnabled(false);
    muFile->menuAction()->setEnabled(false);
    muDecoderReset->menuAction()->setEnabled(false);
    Path.SendAndWait(cmd, timeoutMs);
    // A SendAndWait started inside another one returns here with Busy still true, so the controls
    // stay disabled until the outer one ends.
    if (Path.Busy)
        return; // an outer wait is still running; it gives the controls back
    // Track B stays unavailable with one output, as in FormShow.
    ui->cbUseTrackB->setEnabled(ComPortForm->TrackOutputs > 1);
    muFile->menuAction()->setEnabled(true);
    muDecoderReset->menuAction()->setEnabled(true);
}

void TServiceModeForm::HandleServiceReply(const QByteArray &line)
{
    const ServiceReply reply = ParseServiceReply(line);
    // A dropped line changes nothing, Overload included.
    if (reply.dropped)
        return;

    if (reply.status) {
        TrackAOn = reply.status->outputA;
        TrackBOn = reply.status->outputB;
        ui->Status_Bar_Current->setText(reply.status->CurrentCaption());
        // For a status without a measurement, the reset item follows Overload as it stood before
        // this line.
        if (!reply.status->measured())
            moOverloadReset->setEnabled(Overload);
        Status_BarDrawPanel();
    }

    if (reply.cv) {
        const int cv = reply.cv->cv;
        const int value = reply.cv->value;
        const QString decimal = QString::number(value);
        // CV67 to CV94 are steps 1 to 28: CV67 goes to row 1, CV80 to row 14, CV94 to row 28.
        if (cv >= 67 && cv <= 94)
            SetSpeedTableValue(cv - 66, decimal);
        if (cv == 29) {
            const CV29Bits bits = CV29BitsOf(value);
            QCheckBox *boxes[CV29BitCount] = {ui->cbCV29_Bit0, ui->cbCV29_Bit1, ui->cbCV29_Bit2,
                ui->cbCV29_Bit3, ui->cbCV29_Bit4, ui->cbCV29_Bit5};
            for (int bit = 0; bit < CV29BitCount; ++bit)
                boxes[bit]->setChecked(bits[bit]);
        }
        // Filled for any reply whose CV equals the spin box, including CV29 or the maker reads.
        if (cv == ui->seCVNumber->value())
            ui->edCVValue->setText(decimal);
        if (cv == 8)
            ui->edMaker->setText(ManufacturerName(std::uint8_t(value)));
        if (cv == 7)
            ui->edModel->setText(decimal);
        // Called for every CV line; it counts as the awaited reply only when the CV equals
        // AwaitedCV.
        Path.NoteCVReply(cv, value);
    }

    if (reply.controllerError)
        errorBox.Show(line);

    // Asks only on the change into overload, so repeated overload lines do not open the box again;
    // a decline leaves the menu item as the way to reset.
    if (reply.overload && !Overload) {
        if (MessageDlg(QStringLiteral("Overload detected, reset ?"), MsgKind::Warning, MsgButtons::YesCancel)
            == MsgResult::Yes)
            sendOverloadReset();
        else
            moOverloadReset->setEnabled(true);
    }
    // Set from every line that is not dropped, so any line other than a status line with both
    // marks sets it false.
    Overload = reply.overload;
}

void TServiceModeForm::sendOverloadReset()
{
    ComPortForm->SendCommand(withLineFeed(CmdOverloadReset));
}

bool TServiceModeForm::TrackPowerOn() const
{
    // The power state of whichever output the checkbox selects.
    return ui->cbUseTrackB->isChecked() ? TrackBOn : TrackAOn;
}

void TServiceModeForm::warn(const QString &text)
{
    MessageDlg(text, MsgKind::Warning, MsgButtons::Ok);
}

bool TServiceModeForm::CanOperate(bool isRead)
{
    bool result = true;
    // Overload and power both warn on their own, so two boxes can show; the later checks run only
    // while nothing has failed.
    if (Overload) {
        warn(QStringLiteral("Overload detected, reset overload."));
        result = false;
    }
    if (!TrackPowerOn()) {
        warn(QStringLiteral("Track Power is OFF."));
        result = false;
    }
    if (result && busy()) {
        warn(QStringLiteral("Previous Read/Write not yet complete."));
        result = false;
    }
    const QString status = ui->Status_Bar_Current->text();
    // Compared with the status bar's caption text; only reads need the sensor.
    if (result && isRead && status == QStringLiteral("NO-INA219")) {
        warn(QStringLiteral("Cannot perform read operations without INA219."));
        result = false;
    }
    if (result && status == QStringLiteral("TS ERROR")) {
        warn(QStringLiteral("Cannot perform operations with track status error."));
        result = false;
    }
    return result;
}

void TServiceModeForm::cbUseTrackBClick(bool byOperator)
{
    const bool onB = ui->cbUseTrackB->isChecked();
    if (!byOperator) {
        // At show the timer is not yet running: the pair goes out at once.
        ComPortForm->SendCommand(onB ? "PA0\n" : "PA1\n");
        ComPortForm->SendCommand(onB ? "PB1\n" : "PB0\n");
        return;
    }
    Operation operation(*this);
    if (Overload) {
        // Declining the reset cancels the switch altogether.
        if (MessageDlg(ConfirmOverloadReset, MsgKind::Confirmation, MsgButtons::YesCancel) != MsgResult::Yes)
            return;
        SendAndWait(CmdOverloadReset, OverloadResetTimeoutMs);
    }
    // A time-out of 0 waits only until the timer has sent the command.
    SendAndWait(onB ? "PA0" : "PA1", 0);
    SendAndWait(onB ? "PB1" : "PB0", 0);
}

void TServiceModeForm::moPowerOffClick()
{
    Operation operation(*this);
    // B is used only when it is checked and the controller has at least two outputs.
    const bool onB = ui->cbUseTrackB->isChecked() && ComPortForm->TrackOutputs >= 2;
    SendAndWait(onB ? "PB0" : "PA0", 0);
}

void TServiceModeForm::moPowerOnClick()
{
    Operation operation(*this);
    // Unlike the output switch, declining the reset still sends the power-on.
    if (Overload
        && MessageDlg(ConfirmOverloadReset, MsgKind::Confirmation, MsgButtons::YesCancel) == MsgResult::Yes)
        SendAndWait(CmdOverloadReset, OverloadResetTimeoutMs);
    const bool onB = ui->cbUseTrackB->isChecked() && ComPortForm->TrackOutputs >= 2;
    SendAndWait(onB ? "PB1" : "PA1", 0);
}

void TServiceModeForm::moOverloadResetClick()
{
    sendOverloadReset();
    // Disabled until a declined overload box or a status line enables it again.
    moOverloadReset->setEnabled(false);
}

void TServiceModeForm::Status_BarClick()
{
    // A click does nothing unless an overload is standing.
    if (!Overload)
        return;
    if (MessageDlg(ConfirmOverloadReset, MsgKind::Confirmation, MsgButtons::YesCancel) == MsgResult::Yes)
        sendOverloadReset();
}

void TServiceModeForm::Status_BarDrawPanel()
{
    const auto paint = [](QLabel *panel, std::optional<bool> powered, const QString &letter) {
        QPalette palette = panel->palette();
        // No value means no output: the panel takes its parent's colour and shows no letter.
        if (powered) {
            palette.setColor(QPalette::Window, *powered ? PoweredColour : UnpoweredColour);
            panel->setText(letter);
        } else {
            palette.setColor(QPalette::Window, panel->parentWidget()->palette().color(QPalette::Window));
            panel->setText(QString());
        }
        panel->setPalette(palette);
    };
    paint(ui->Status_Bar_A, TrackAOn, QStringLiteral("A"));
    // A null ComPortForm counts as one output, so panel B is blanked.
    const bool twoOutputs = ComPortForm && ComPortForm->TrackOutputs >= 2;
    paint(ui->Status_Bar_B, twoOutputs ? std::optional<bool>(TrackBOn) : std::nullopt, QStringLiteral("B"));
}

void TServiceModeForm::btnSetAPO1Click()
{
    // Only one communication window is opened; a visible one is reported instead of shown again.
    if (CommDiagForm && CommDiagForm->isVisible()) {
        MessageDlg(QStringLiteral("Controller communcation window already open."), MsgKind::Information,
            MsgButtons::Ok);
        return;
    }
    CommDiagForm->Show(this);
}
