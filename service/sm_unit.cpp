#include "sm_unit.h"
#include "ui_sm_unit.h"

#include "clock.h"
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
#include "text_file.h"

#include <QCoreApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShowEvent>
#include <QTimer>

#include <functional>

#include <optional>

TServiceModeForm *ServiceModeForm = nullptr;

namespace {

constexpr int TimerIntervalMs = 50;
constexpr int SpeedTableRows = 28;

// The callers' time-outs, in ms.
constexpr int ReadTimeoutMs = 3200;
constexpr int LongAddressReadTimeoutMs = 3000;
constexpr int WriteTimeoutMs = 300;
constexpr int OverloadResetTimeoutMs = 100;

const QColor PoweredColour(0, 255, 0);
const QColor UnpoweredColour(255, 0, 0);

const QString ConfirmOverloadReset = QStringLiteral("Reset overload detection ?.");

// The pauses around stopping the timer before a multi-CV run, in ms.
constexpr int PauseBeforeTimerStopMs = 150;
constexpr int PauseAfterTimerStopMs = 75;

FileDialogRequest openSpeedTableRequest()
{
    return {QStringLiteral("Read Speed Table From File"),
        QStringLiteral("Speed Table Files (*.spt);;All Files (*.*)"), QStringLiteral("spt"), QString()};
}

FileDialogRequest saveSpeedTableRequest()
{
    return {QStringLiteral("Save Speed Table To File"),
        QStringLiteral("Speed Table Files (*.spt);;All Files (*.*)"), QStringLiteral("spt"), QString()};
}

FileDialogRequest saveCVRequest()
{
    return {QStringLiteral("Save Decoder CVs To File"), QStringLiteral("CV Files (*.cvs);;All Files (*.*)"),
        QStringLiteral("cvs"), QString()};
}

FileDialogRequest openCVRequest()
{
    return {QStringLiteral("Load Decoder CVs From File"), QStringLiteral("CVs File (*.cvs);;All Files (*.*)"),
        QStringLiteral("cvs"), QString()};
}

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
        if (event->type() == QEvent::MouseButtonPress) {
            onClick();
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
{
    ui->setupUi(this);
    // A fixed single border with the system menu alone.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // A work window: Escape and Enter do nothing by themselves here.
    setEscapeCloses(false);
    setDefaultButtons(false);

    Timer = new QTimer(this);
    Timer->setInterval(TimerIntervalMs);
    connect(Timer, &QTimer::timeout, this, &TServiceModeForm::TimerTimer);

    buildMenu();

    Path.send = [](const QByteArray &text) { ComPortForm->SendCommand(text); };
    Path.readLine = [] {
        QByteArray line;
        ComPortForm->ReadLine(line);
        return line;
    };
    Path.handleReply = [this](const QByteArray &line) { HandleServiceReply(line); };
    Path.timerRunning = [this] { return Timer->isActive(); };
    Path.processEvents = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };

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
    auto *clicks = new PanelClicks(this, [this] { Status_BarClick(); });
    for (QWidget *panel : {ui->Status_Bar_A, ui->Status_Bar_B, ui->Status_Bar_Current})
        panel->installEventFilter(clicks);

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
    moOverloadReset->setEnabled(false);
    MenuItem2 = muFile->addAction(QStringLiteral("Close"), this, &TServiceModeForm::MenuItem2Click);

    muDecoderReset = MainMenu->addMenu(QStringLiteral("Decoder Reset"));
    for (const DecoderReset &reset : DecoderResets) {
        QMenu *into = muDecoderReset;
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

    QTableWidget *grid = ui->sgSpeedtable;
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setRowCount(SpeedTableRows + 1);
    grid->setColumnCount(2);
    const auto fixedCell = [grid](int row, int column, const QString &text) {
        auto *item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(grid->palette().button());
        grid->setItem(row, column, item);
    };
    fixedCell(0, 0, QStringLiteral("STEP"));
    fixedCell(0, 1, QStringLiteral("VALUE"));
    for (int row = 1; row <= SpeedTableRows; ++row) {
        fixedCell(row, 0, QString::number(row));
        grid->setItem(row, 1, new QTableWidgetItem());
    }
    grid->setColumnWidth(0, 64);
    grid->setColumnWidth(1, 100);

    APOValue = QStringLiteral("40");
    Path.CommandPending = false;
    Path.ReplyReceived = false;
    TrackAOn = false;
    TrackBOn = false;
    Status_BarDrawPanel();
}

QString TServiceModeForm::SpeedTableValue(int row) const
{
    const QTableWidgetItem *item = ui->sgSpeedtable->item(row, 1);
    return item ? item->text() : QString();
}

void TServiceModeForm::SetSpeedTableValue(int row, const QString &text)
{
    if (QTableWidgetItem *item = ui->sgSpeedtable->item(row, 1))
        item->setText(text);
}

void TServiceModeForm::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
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
    return !busy();
}

void TServiceModeForm::FormClose()
{
    if (CommDiagForm && CommDiagForm->isVisible())
        CommDiagForm->Close();
    setTimerEnabled(false);
}

void TServiceModeForm::MenuItem2Click()
{
    Close();
}

void TServiceModeForm::setTimerEnabled(bool on)
{
    timerWanted = on;
    if (on)
        Timer->start();
    else
        Timer->stop();
}

void TServiceModeForm::TimerTimer()
{
    Timer->stop();
    Path.Tick();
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
    if (Path.Busy)
        return; // an outer wait is still running; it gives the controls back
    ui->cbUseTrackB->setEnabled(ComPortForm->TrackOutputs > 1);
    muFile->menuAction()->setEnabled(true);
    muDecoderReset->menuAction()->setEnabled(true);
}

void TServiceModeForm::HandleServiceReply(const QByteArray &line)
{
    const ServiceReply reply = ParseServiceReply(line);
    if (reply.dropped)
        return;

    if (reply.status) {
        TrackAOn = reply.status->trackAOn;
        TrackBOn = reply.status->trackBOn;
        ui->Status_Bar_Current->setText(reply.status->currentText);
        if (!reply.status->measured)
            moOverloadReset->setEnabled(Overload);
        Status_BarDrawPanel();
    }

    if (reply.cv) {
        const int cv = reply.cv->cv;
        const int value = reply.cv->value;
        const QString decimal = QString::number(value);
        if (cv >= 67 && cv <= 94)
            SetSpeedTableValue(cv - 66, decimal);
        if (cv == 29) {
            const CV29Bits bits = CV29BitsOf(value);
            QCheckBox *boxes[CV29BitCount] = {ui->cbCV29_Bit0, ui->cbCV29_Bit1, ui->cbCV29_Bit2,
                ui->cbCV29_Bit3, ui->cbCV29_Bit4, ui->cbCV29_Bit5};
            for (int bit = 0; bit < CV29BitCount; ++bit)
                boxes[bit]->setChecked(bits[bit]);
        }
        if (cv == ui->seCVNumber->value())
            ui->edCVValue->setText(decimal);
        if (cv == 8)
            ui->edMaker->setText(ManufacturerName(std::uint8_t(value)));
        if (cv == 7)
            ui->edModel->setText(decimal);
        Path.NoteCVReply(cv, value);
    }

    if (reply.controllerError)
        MessageDlg(
            QStringLiteral("Controller error: ") + QString::fromLatin1(line), MsgKind::Error, MsgButtons::Ok);

    if (reply.overload && !Overload) {
        if (MessageDlg(QStringLiteral("Overload detected, reset ?"), MsgKind::Warning, MsgButtons::YesCancel)
            == MsgResult::Yes)
            sendOverloadReset();
        else
            moOverloadReset->setEnabled(true);
    }
    Overload = reply.overload;
}

void TServiceModeForm::sendOverloadReset()
{
    ComPortForm->SendCommand(withLineFeed(CmdOverloadReset));
}

bool TServiceModeForm::TrackPowerOn() const
{
    return ui->cbUseTrackB->isChecked() ? TrackBOn : TrackAOn;
}

void TServiceModeForm::warn(const QString &text)
{
    MessageDlg(text, MsgKind::Warning, MsgButtons::Ok);
}

bool TServiceModeForm::CanOperate(bool isRead)
{
    bool result = true;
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
        if (MessageDlg(ConfirmOverloadReset, MsgKind::Confirmation, MsgButtons::YesCancel) != MsgResult::Yes)
            return;
        SendAndWait(CmdOverloadReset, OverloadResetTimeoutMs);
    }
    SendAndWait(onB ? "PA0" : "PA1", 0);
    SendAndWait(onB ? "PB1" : "PB0", 0);
}

void TServiceModeForm::moPowerOffClick()
{
    Operation operation(*this);
    const bool onB = ui->cbUseTrackB->isChecked() && ComPortForm->TrackOutputs >= 2;
    SendAndWait(onB ? "PB0" : "PA0", 0);
}

void TServiceModeForm::moPowerOnClick()
{
    Operation operation(*this);
    if (Overload
        && MessageDlg(ConfirmOverloadReset, MsgKind::Confirmation, MsgButtons::YesCancel) == MsgResult::Yes)
        SendAndWait(CmdOverloadReset, OverloadResetTimeoutMs);
    const bool onB = ui->cbUseTrackB->isChecked() && ComPortForm->TrackOutputs >= 2;
    SendAndWait(onB ? "PB1" : "PA1", 0);
}

void TServiceModeForm::moOverloadResetClick()
{
    sendOverloadReset();
    moOverloadReset->setEnabled(false);
}

void TServiceModeForm::Status_BarClick()
{
    if (!Overload)
        return;
    if (MessageDlg(ConfirmOverloadReset, MsgKind::Confirmation, MsgButtons::YesCancel) == MsgResult::Yes)
        sendOverloadReset();
}

void TServiceModeForm::Status_BarDrawPanel()
{
    const auto paint = [](QLabel *panel, std::optional<bool> powered, const QString &letter) {
        QPalette palette = panel->palette();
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
    const bool twoOutputs = ComPortForm && ComPortForm->TrackOutputs >= 2;
    paint(ui->Status_Bar_B, twoOutputs ? std::optional<bool>(TrackBOn) : std::nullopt, QStringLiteral("B"));
}

void TServiceModeForm::btnSetAPO1Click()
{
    if (CommDiagForm->isVisible()) {
        MessageDlg(QStringLiteral("Controller communcation window already open."), MsgKind::Information,
            MsgButtons::Ok);
        return;
    }
    CommDiagForm->Show();
}

// --- CV operations ------------------------------------------------------------

void TServiceModeForm::btnCVReadClick()
{
    if (!CanOperate(true))
        return;
    Operation operation(*this);
    ui->btnCVRead->setEnabled(false);
    ui->edCVValue->clear();
    SendAndWait(ReadCVCommand(ui->seCVNumber->value()), ReadTimeoutMs);
    ui->btnCVRead->setEnabled(true);
}

void TServiceModeForm::btnCVWriteClick()
{
    if (!CanOperate(false))
        return;
    Operation operation(*this);
    ui->btnCVWrite->setEnabled(false);
    const QString typed = ui->edCVValue->text();
    const std::optional<int> value = CVValueFromText(typed);
    const int cv = ui->seCVNumber->value();
    if (!value) {
        warn(QStringLiteral("CV value invalid ") + typed);
    } else {
        if (cv == 7 || cv == 8)
            MessageDlg(QStringLiteral("CV ") + QString::number(cv)
                    + QStringLiteral(" maybe read only.\r\nWrite attempt will be made."),
                MsgKind::Information, MsgButtons::Ok);
        SendAndWait(WriteCVCommand(cv, *value), WriteTimeoutMs);
    }
    ui->btnCVWrite->setEnabled(true);
}

void TServiceModeForm::btnReadCV29Click()
{
    if (!CanOperate(true))
        return;
    Operation operation(*this);
    ui->btnReadCV29->setEnabled(false);
    SendAndWait(ReadCVCommand(29), ReadTimeoutMs);
    ui->btnReadCV29->setEnabled(true);
}

void TServiceModeForm::btnWriteCV29Click()
{
    if (!CanOperate(false))
        return;
    Operation operation(*this);
    ui->btnWriteCV29->setEnabled(false);
    const CV29Bits bits {ui->cbCV29_Bit0->isChecked(), ui->cbCV29_Bit1->isChecked(),
        ui->cbCV29_Bit2->isChecked(), ui->cbCV29_Bit3->isChecked(), ui->cbCV29_Bit4->isChecked(),
        ui->cbCV29_Bit5->isChecked()};
    SendAndWait(WriteCVCommand(29, CV29ValueOf(bits)), WriteTimeoutMs);
    ui->btnWriteCV29->setEnabled(true);
}

void TServiceModeForm::btnReadLongAddrClick()
{
    if (!CanOperate(true))
        return;
    Operation operation(*this);
    ui->btnReadLongAddr->setEnabled(false);
    SendAndWait(ReadCVCommand(17), LongAddressReadTimeoutMs);
    if (Path.ReplyReceived) {
        const int cv17 = Path.LastCVValue;
        SendAndWait(ReadCVCommand(18), LongAddressReadTimeoutMs);
        if (Path.ReplyReceived) {
            const int cv18 = Path.LastCVValue;
            if (const std::optional<int> address = LongAddressFromCVs(cv17, cv18))
                ui->seLongAddress->setValue(*address);
            else
                warn(QStringLiteral(
                    "CV17 = %1 and CV18 = %2 hold no long address (CV17 must lie in 192 to 231).")
                         .arg(cv17)
                         .arg(cv18));
        }
    }
    ui->btnReadLongAddr->setEnabled(true);
}

void TServiceModeForm::btnWriteLongAddrClick()
{
    if (!CanOperate(false))
        return;
    Operation operation(*this);
    ui->btnWriteLongAddr->setEnabled(false);
    const LongAddressCVs cvs = LongAddressToCVs(ui->seLongAddress->value());
    SendAndWait(WriteCVCommand(17, cvs.cv17), WriteTimeoutMs);
    Path.WaitWhileCommandPending();
    SendAndWait(WriteCVCommand(18, cvs.cv18), WriteTimeoutMs);
    ui->btnWriteLongAddr->setEnabled(true);
}

void TServiceModeForm::btnReadMakerClick()
{
    if (!CanOperate(true))
        return;
    Operation operation(*this);
    ui->btnReadMaker->setEnabled(false);
    ui->edMaker->clear();
    ui->edModel->clear();
    SendAndWait(ReadCVCommand(8), ReadTimeoutMs);
    QCoreApplication::processEvents();
    SendAndWait(ReadCVCommand(7), ReadTimeoutMs);
    ui->btnReadMaker->setEnabled(true);
}

void TServiceModeForm::btnGenResetClick()
{
    if (!CanOperate(false))
        return;
    Operation operation(*this);
    ui->btnGenReset->setEnabled(false);
    SendAndWait(WriteCVCommand(8, 8), WriteTimeoutMs);
    ui->btnGenReset->setEnabled(true);
}

void TServiceModeForm::WriteDecoderReset(int cv, int value, int seconds)
{
    if (!CanOperate(false))
        return;
    Operation operation(*this);
    SendAndWait(WriteCVCommand(cv, value), WriteTimeoutMs);
    MessageDlg(DecoderResetMessage(seconds), MsgKind::Information, MsgButtons::Ok);
}

void TServiceModeForm::btnSetAPOClick()
{
    if (busy())
        return;
    QString text = APOValue;
    if (!InputQuery(QStringLiteral("Set APO"),
            QStringLiteral("Enter APO value in milli-amps (default 40mA) :"), text))
        return;
    const APOEntry entry = CheckAPO(text);
    switch (entry.check) {
    case APOCheck::NotANumber:
        MessageDlg(QStringLiteral("Invalid number: ") + text, MsgKind::Error, MsgButtons::Ok);
        return;
    case APOCheck::OutOfRange:
        MessageDlg(QStringLiteral("APO range limited to 10mA to 80mA only."), MsgKind::Error, MsgButtons::Ok);
        return;
    case APOCheck::Ok:
        break;
    }
    APOValue = text;
    ComPortForm->SendCommand(APOCommand(entry.value));
}

// --- speed table and CV transfers --------------------------------------------------

void TServiceModeForm::btnLinearFillClick()
{
    QString text = QStringLiteral("1");
    if (!InputQuery(
            QStringLiteral("Fill Step Size"), QStringLiteral("Enter step size for each value :"), text))
        return;
    const std::optional<int> step = TypedInteger(text);
    if (!step) {
        warn(QStringLiteral("Invalid value entered (not a number)"));
        return;
    }
    text = QStringLiteral("3");
    if (!InputQuery(QStringLiteral("Fill Start Value"), QStringLiteral("Enter first step value :"), text))
        return;
    const std::optional<int> start = TypedInteger(text);
    if (!start) {
        warn(QStringLiteral("Invalid start value entered (not a number)"));
        return;
    }
    const LinearFillResult fill = LinearFill(*start, *step);
    for (int row = 1; row <= fill.values.size(); ++row)
        SetSpeedTableValue(row, fill.values.at(row - 1));
    if (fill.overflow)
        warn(QStringLiteral("Invalid start value entered (not a number)"));
}

void TServiceModeForm::btnSaveSpeedTableClick()
{
    const QString fileName = SaveFileName(saveSpeedTableRequest());
    if (fileName.isEmpty())
        return;
    QStringList values;
    for (int row = 1; row <= SpeedTableSteps; ++row)
        values << SpeedTableValue(row);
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
    const SpeedTableFile file = ReadSpeedTableFile(*bytes);
    for (int row = 1; row <= file.values.size(); ++row)
        SetSpeedTableValue(row, file.values.at(row - 1));
    if (file.error)
        MessageDlg(QStringLiteral("Error in speed table file."), MsgKind::Error, MsgButtons::Ok);
}

void TServiceModeForm::btnReadSpeedTableClick()
{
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
    MultiCVForm->Grid = ui->sgSpeedtable;
    MultiCVForm->CVFileName = fileName;
    MultiCVForm->Operation = kind;
    MultiCVForm->ShowModalTo(this);
    setTimerEnabled(true);
}

bool TServiceModeForm::cvFileItemMayStart()
{
    if (!TrackPowerOn()) {
        warn(QStringLiteral("Track Power is OFF."));
        return false;
    }
    if (busy()) {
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
    const std::optional<int> firstCV = TypedInteger(first);
    const std::optional<int> lastCV = TypedInteger(last);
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
