#include "commport.h"
#include "ui_commport.h"

#include "clock.h"
#include "controller_settings.h"
#include "dialogs.h"
#include "hardware_test.h"
#include "protocol.h"
#include "protocol_fields.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLocale>

#include <algorithm>
#include <array>

using Common::MsgKind;
using Common::MsgButtons;
using Common::ModalResult;
using Common::LazyWindow;
using Link::ControllerSettings;

LazyWindow<TComPortForm> ComPortForm;

namespace {

// The overload inputs never go below this.
constexpr double MinimumAmps = 0.1;

// The version and settings waits: five tries of 500 ms after a first 500 ms.
constexpr int ReplyTries = 5;
constexpr int ReplyPauseMs = 500;
// What those tries take when nothing arrives. Lines that are not the awaited
// reply do not count as tries, so without this bound a controller that
// never stops sending would keep the window waiting as long as it sends.
constexpr qint64 ReplyWaitMs = ReplyPauseMs * (ReplyTries + 1);

bool typesNonAddressCharacter(QChar c)
{
    const char16_t code = c.unicode();
    const bool control = code < 32 || code == 127;
    return !control && code != u'.' && !IsDigit(c);
}

} // namespace

TComPortForm::TComPortForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TComPortForm>())
{
    ui->setupUi(this);
    setFixedSize(414, 168);
    ui->fseOverloadAmpsOP->setLocale(QLocale::c());
    ui->fseOverloadAmpsSM->setLocale(QLocale::c());

    connect(ui->PageControl1, &QTabWidget::currentChanged, this, &TComPortForm::PageControl1Change);
    connect(ui->btnSerialConnect1, &QPushButton::clicked, this, &TComPortForm::btnSerialConnect1Click);
    connect(ui->btnSerialConnect, &QPushButton::clicked, this, &TComPortForm::btnSerialConnectClick);
    connect(ui->btnWifiConnect, &QPushButton::clicked, this, &TComPortForm::btnWifiConnectClick);
    connect(ui->bbOK, &QPushButton::clicked, this, [this] {
        bbOKClick();
        Close(ModalResult::Ok);
    });
    connect(ui->bbCancel, &QPushButton::clicked, this, [this] { Close(ModalResult::Cancel); });
    connect(ui->bbTestSerial, &QPushButton::clicked, this, &TComPortForm::bbTestSerialClick);
    ui->edIPAddress->installEventFilter(this);
    ui->seAccessoryRepeats->installEventFilter(this);
    ui->tsSettings->installEventFilter(this);

    FormCreate();
}

TComPortForm::~TComPortForm()
{
    // Nothing is sent at the end; the device or socket is just closed.
    CloseConnection();
}

void TComPortForm::FormCreate()
{
    SetDefaultFont(this);
    QFont bold = ui->lbWifiRemember->font();
    bold.setBold(true);
    ui->lbWifiRemember->setFont(bold);
    setSettingsPagesEnabled(false);
}

void TComPortForm::setSettingsPagesEnabled(bool enabled)
{
    // The pages stay selectable; only their controls grey out.
    ui->tsSettings->setEnabled(enabled);
    ui->tsOverload->setEnabled(enabled);
}

void TComPortForm::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    if (!event->spontaneous()) {
        centreOnMainWindow();
        FormShow();
    }
}

void TComPortForm::centreOnMainWindow()
{
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner)
        return;
    // The toolkit would stand a dialog a guessed frame's width left of and
    // above the centre; the window's own frame is what is centred. Before it
    // was first shown its frame is not known yet: the owner's frame stands in
    // for it, as the same window manager draws both.
    QSize frame = frameGeometry().size();
    if (frame == size())
        frame += owner->frameGeometry().size() - owner->size();
    const QRect area = owner->frameGeometry();
    move(area.left() + (area.width() - frame.width()) / 2, area.top() + (area.height() - frame.height()) / 2);
}

void TComPortForm::FormShow()
{
    if (ui->cbComPort->count() == 0)
        btnSerialConnect1Click();
    ui->bbTestSerial->setEnabled(false);
    if (Link.IsOpen())
        ReadControllerStatus(false);
    for (const QString &argument : CommandLineArguments()) {
        if (argument == QLatin1String("-test"))
            ui->bbTestSerial->setVisible(true);
        else if (argument == QLatin1String("-debug"))
            DebugMode = true;
    }
}

void TComPortForm::PageControl1Change(int index)
{
    if (index >= 2 && !Link.IsOpen())
        MessageDlg(QStringLiteral("You must connect before changing controller settings."),
            MsgKind::Information, MsgButtons::Ok);
}

bool TComPortForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->edIPAddress && event->type() == QEvent::KeyPress) {
        // Only what an address is made of can be typed. Keys that type no
        // character (arrows, Delete) and control characters (backspace, Tab,
        // Enter, Escape, Ctrl shortcuts) put nothing into the field, so they
        // keep their usual work: editing, moving the focus, the default
        // button. One key may type several characters: each counts.
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (std::any_of(text.cbegin(), text.cend(), typesNonAddressCharacter)) {
            NoBeep(1);
            return true;
        }
    } else if (event->type() == QEvent::Resize) {
        if (watched == ui->edIPAddress) {
            ui->btnWifiConnect->setGeometry(ui->btnWifiConnect->x(), ui->edIPAddress->y(),
                ui->btnWifiConnect->width(), ui->edIPAddress->height());
        } else if (watched == ui->seAccessoryRepeats) {
            AlignLabel(ui->lbAccRepeats, ui->seAccessoryRepeats);
            AlignLabel(ui->lbFuncRepeats, ui->cbFuncRepeats);
        } else if (watched == ui->tsSettings) {
            placeOptionBoxes();
        }
    }
    return TForm::eventFilter(watched, event);
}

void TComPortForm::placeOptionBoxes()
{
    // As wide as the longest caption needs in the window's font, with the
    // margin of the page's left column on the right as well: a caption
    // never runs to the window's edge.
    constexpr int Margin = 8;
    const std::array<QCheckBox *, 4> boxes {
        ui->cbEnableEngineLocks, ui->cbEnableAccessoryLocks, ui->cbLongAddressMode, ui->cb128SpeedSteps};
    int width = 0;
    for (const QCheckBox *box : boxes)
        width = std::max(width, box->sizeHint().width());
    const int left = ui->tsSettings->width() - Margin - width;
    for (QCheckBox *box : boxes)
        box->setGeometry(left, box->y(), width, box->height());
}

void TComPortForm::btnSerialConnect1Click()
{
    QStringList ports;
    ListSerialPorts(ports);
    ui->cbComPort->clear();
    ui->cbComPort->addItems(ports);
    ui->cbComPort->setCurrentIndex(-1);
}

void TComPortForm::afterConnect()
{
    if (CheckControllerVersion()) {
        ui->bbOK->setEnabled(true);
        if (ReadControllerStatus(true))
            setSettingsPagesEnabled(true);
    }
}

void TComPortForm::btnSerialConnectClick()
{
    CloseConnection();
    ui->bbOK->setEnabled(false);
    setSettingsPagesEnabled(false);

    if (ui->cbComPort->currentIndex() < 0) {
        MessageDlg(QStringLiteral("Select a serial port from the list above."), MsgKind::Information,
            MsgButtons::Ok);
    } else {
        QString path = ui->cbComPort->currentText();
        const qsizetype dash = path.indexOf(QLatin1String(" - "));
        if (dash >= 0)
            path.truncate(dash);
        int openError = 0;
        Link.SerialHandle = OpenSerialPort(path, &openError);
        if (Link.SerialHandle == InvalidHandle) {
            MessageDlg(QStringLiteral("Cannot open ") + path + QStringLiteral(": ")
                    + DeviceOpenFailureText(path, openError),
                MsgKind::Warning, MsgButtons::Ok);
        } else {
            Link.IsWifi = false;
            afterConnect();
        }
    }
    ui->bbTestSerial->setEnabled(ui->bbOK->isEnabled());
}

QString InvalidAddressMessage(const QString &address)
{
    return address
        + QStringLiteral(" is not a valid IPv4 address. Type four numbers from 0 to 255, without leading "
                         "zeros, separated by points.");
}

void TComPortForm::btnWifiConnectClick()
{
    CloseConnection();
    ui->bbOK->setEnabled(false);
    setSettingsPagesEnabled(false);

    const QString address = ui->edIPAddress->text();
    if (!IsDottedIPv4(address)) {
        // Nothing was pinged: say what is wrong with the text instead.
        MessageDlg(InvalidAddressMessage(address), MsgKind::Error, MsgButtons::Ok);
    } else if (!PingHost(address)) {
        MessageDlg(QStringLiteral("Cannot ping ") + address + QStringLiteral(" check IP and Wifi."),
            MsgKind::Error, MsgButtons::Ok);
    } else if ((Link.WifiSocket = SocketCreate()) == InvalidHandle) {
        MessageDlg(QStringLiteral("Could not create connection to Vorlok controller."), MsgKind::Error,
            MsgButtons::Ok);
    } else {
        SetSocketTimeouts(Link.WifiSocket);
        // The work windows write a command in several small pieces (the
        // direction pair, then the speed); each must leave at once.
        SetSocketNoDelay(Link.WifiSocket);
        if (SocketConnect(Link.WifiSocket, address, ControllerTcpPort) != 0) {
            // The socket stays open, unconnected, until the next connect or the end.
            const int error = LastSocketError();
            MessageDlg(
                QStringLiteral("Connect error: ") + ErrorNumberText(error), MsgKind::Error, MsgButtons::Ok);
        } else {
            Link.IsWifi = true;
            afterConnect();
        }
    }
    ui->bbTestSerial->setEnabled(ui->bbOK->isEnabled());
}

bool TComPortForm::CheckControllerVersion()
{
    if (!Link.IsWifi) {
        SendCommand(CmdWake);
        SendCommand(CmdWake);
    }
    SendCommand(QByteArray(CmdModeIdle) + CmdModeIdle + CmdReadVersion);
    const qint64 start = MonotonicMs();
    Sleep(ReplyPauseMs);

    Link.HasADC = false;
    ADCType = '1';
    TrackOutputs = 2;

    bool success = false;
    int tries = 0;
    while (tries < ReplyTries && MonotonicMs() - start < ReplyWaitMs) {
        QByteArray line;
        ReadLine(line);
        if (line.isEmpty()) {
            SendCommand(CmdReadVersion);
            Sleep(ReplyPauseMs);
            ++tries;
        } else if (line.startsWith(ReplyVersion)) {
            ControllerVersion = line;
            if (!line.contains(VersionMarkerProtocol)) {
                MessageDlg(QStringLiteral("DCC Controller Protocol Interface not compatible."),
                    MsgKind::Warning, MsgButtons::Ok);
                break;
            }
            const qsizetype adc = line.indexOf(VersionMarkerADC);
            Link.HasADC = adc >= 0;
            const qsizetype kind = adc + qsizetype(sizeof VersionMarkerADC - 1);
            if (adc >= 0 && kind < line.size())
                ADCType = line.at(kind);
            if (line.contains(VersionMarkerOneOutput))
                TrackOutputs = 1;
            success = true;
            break;
        }
    }
    if (!success)
        MessageDlg(QStringLiteral("Failed to read DCC Controller version."), MsgKind::Error, MsgButtons::Ok);
    return success;
}

bool TComPortForm::ReadControllerStatus(bool ShowError)
{
    SendCommand(CmdReadSettings);
    const qint64 start = MonotonicMs();
    Sleep(ReplyPauseMs);
    int tries = 0;
    while (tries < ReplyTries && MonotonicMs() - start < ReplyWaitMs) {
        QByteArray line;
        ReadLine(line);
        if (line.isEmpty()) {
            SendCommand(CmdReadSettings);
            Sleep(ReplyPauseMs);
            ++tries;
        } else if (line.startsWith(ReplySettings)) {
            ParseControllerSettings(line);
            return true;
        }
    }
    if (ShowError)
        MessageDlg(QStringLiteral("Cannot read controller status."), MsgKind::Warning, MsgButtons::Ok);
    return false;
}

void TComPortForm::ParseControllerSettings(const QByteArray &line)
{
    const ControllerSettings settings = ParseSettingsLine(line);

    for (QWidget *box : {static_cast<QWidget *>(ui->cbLongAddressMode),
             static_cast<QWidget *>(ui->cb128SpeedSteps), static_cast<QWidget *>(ui->cbEnableEngineLocks),
             static_cast<QWidget *>(ui->cbEnableAccessoryLocks)})
        box->setEnabled(!settings.optionsLocked);
    if (settings.speedSteps)
        ui->cb128SpeedSteps->setChecked(*settings.speedSteps == 128);
    ui->cbLongAddressMode->setChecked(settings.longAddressMode);
    if (settings.functionRepeats)
        ui->cbFuncRepeats->setCurrentIndex(*settings.functionRepeats);
    if (settings.accessoryRepeats)
        ui->seAccessoryRepeats->setValue(*settings.accessoryRepeats);
    ui->cbEnableEngineLocks->setChecked(settings.engineLocks);
    ui->cbEnableAccessoryLocks->setChecked(settings.accessoryLocks);

    HasINA219 = settings.hasCurrentSensor();
    ui->lbNoINAWarning->setVisible(!HasINA219);
    MaxAmps = settings.maxAmps;

    // A maximum below the inputs' minimum would drag the minimum down with
    // it, and keep it there for every later settings line; with such a
    // controller the inputs stay at their minimum instead.
    const double inputMaximum = std::max(MaxAmps, MinimumAmps);
    if (ui->fseOverloadAmpsOP->value() > MaxAmps)
        ui->fseOverloadAmpsOP->setValue(MaxAmps);
    ui->fseOverloadAmpsOP->setMaximum(inputMaximum);
    if (ui->fseOverloadAmpsSM->value() > MaxAmps)
        ui->fseOverloadAmpsSM->setValue(0.5);
    ui->fseOverloadAmpsSM->setMaximum(inputMaximum);
    ui->fseOverloadAmpsOP->setValue(settings.overloadmA * 0.001);

    ui->fseOverloadAmpsOP->setEnabled(HasINA219);
    ui->fseOverloadAmpsSM->setEnabled(HasINA219);
    ui->fseOverloadAmpsOP->setToolTip(
        HasINA219 ? QStringLiteral("Enter OPERATIONAL overload current in amps") : QString());
    ui->fseOverloadAmpsSM->setToolTip(
        HasINA219 ? QStringLiteral("Enter SERVICE MODE overload current in amps") : QString());
}

void TComPortForm::bbOKClick()
{
    MaxEngineAddress = ui->cbLongAddressMode->isChecked() ? 10239 : 127;
    MaxSpeedStep = ui->cb128SpeedSteps->isChecked() ? 126 : 28;
    SendCommand("AR=" + QByteArray::number(ui->seAccessoryRepeats->value()) + '\n');
    SendCommand("FR=" + QByteArray::number(ui->cbFuncRepeats->currentIndex()) + '\n');
    // The boxes' own state counts, not the page's: the page is greyed when
    // the settings could not be read.
    if (ui->cbLongAddressMode->isEnabledTo(ui->tsSettings))
        SendCommand(ui->cbLongAddressMode->isChecked() ? "LAM=1\n" : "LAM=0\n");
    if (ui->cb128SpeedSteps->isEnabledTo(ui->tsSettings))
        SendCommand(ui->cb128SpeedSteps->isChecked() ? "NSS=128\n" : "NSS=28\n");
    SendCommand(ui->cbEnableEngineLocks->isChecked() ? "ENLK=1\n" : "ENLK=0\n");
    SendCommand(ui->cbEnableAccessoryLocks->isChecked() ? "ACLK=1\n" : "ACLK=0\n");
    SetOverloadCurrent(false);
    Ready = true;
}

void TComPortForm::SetOverloadCurrent(bool Service)
{
    if (!HasINA219)
        return;
    const double amps = Service ? ui->fseOverloadAmpsSM->value() : ui->fseOverloadAmpsOP->value();
    OverloadmA = AmpsToMilliamps(amps);
    SendCommand("OLC=" + QByteArray::number(OverloadmA) + '\n');
}

void TComPortForm::bbTestSerialClick()
{
    RunHardwareTest(*this);
}
