// The operating window's layout settings file: what a save collects from
// the window and what a load rebuilds. The file's text is layout_file's.

#include "track_form.h"
#include "ui_track_form.h"

#include "commport.h"
#include "eng_form.h"
#include "ini_file.h"
#include "text_file.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <optional>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Common::IniFile;
using Track::TrackControl;
using Track::EngineTable;
using Track::EngineWindowSetting;
using Track::LayoutEngineButton;
using Track::LayoutPointControl;
using Track::LayoutPacketControl;
using Track::LayoutFunctionLabel;
using Track::LayoutSettings;
using Track::LayoutReadReport;
using Track::TrackPicture::LoadedZoom;
using Track::TrackPicture::ScaledPosition;
using Track::ToLayoutColour;
using Track::FromLayoutColour;

namespace {

// Nothing shorter than this for a function panel, whatever a file says.
constexpr int MinFunctionPanelWidth = 8;

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

// One line for each thing a load changed of the file or left out of it.
QStringList loadNotes(const LayoutSettings &layout, const std::optional<LoadedZoom> &zoom,
    const LayoutReadReport &report)
{
    QStringList notes;
    if (zoom && zoom->reduced)
        notes << QStringLiteral("The track picture was saved at %1, larger than it may be shown: its zoom "
                                "was reduced to %2, and its controls moved with it.")
                     .arg(sizeText(QSize(layout.imageWidth, layout.imageHeight)), sizeText(zoom->size));
    if (report.textsCut == 1)
        notes << QStringLiteral("1 text of the settings file was longer than %1 characters and was cut to "
                                "that length.")
                     .arg(MaxLayoutTextLength);
    else if (report.textsCut > 1)
        notes << QStringLiteral("%1 texts of the settings file were longer than %2 characters and were cut "
                                "to that length.")
                     .arg(report.textsCut)
                     .arg(MaxLayoutTextLength);
    const int windows = report.engineWindowsNotOpened;
    if (windows > 0)
        notes << QStringLiteral("%1 of the settings file %2 not opened (at most %3 open from one file, "
                                "each for an engine address of 1 to %4), and a save will not keep %5.")
                     .arg(windows == 1 ? QStringLiteral("1 engine window")
                                       : QStringLiteral("%1 engine windows").arg(windows))
                     .arg(windows == 1 ? QStringLiteral("was") : QStringLiteral("were"))
                     .arg(MaxEngineWindows)
                     .arg(MaxLongEngineAddress)
                     .arg(windows == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    return notes;
}

} // namespace

LayoutSettings TTrackForm::CurrentLayout() const
{
    LayoutSettings layout;
    layout.width = width();
    layout.height = height();
    layout.top = y();
    layout.left = x();

    layout.image = TrackImageFile;
    layout.imageWidth = ui->imTrack->width();
    layout.imageHeight = ui->imTrack->height();

    for (const QPushButton *button : EngineButtons)
        layout.engines.append(
            {LayoutSteps(Engines.SpeedStepMode(Tag(button))), EngineButtonLabel(button), Tag(button)});
    for (const TrackControl *point : PointControls)
        layout.points.append({point->hint(), point->Tag, point->caption(), point->x(), point->y()});
    for (const TrackControl *packet : PacketControls)
        layout.packets.append(
            {packet->caption(), packet->hint(), packet->x(), packet->y(), ToLayoutColour(packet->colour())});

    layout.panelSize = ui->pnF1->width();
    for (int function = 0; function < FunctionCount; ++function)
        layout.onColours[std::size_t(function)] = ToLayoutColour(FunctionOnColour[std::size_t(function)]);
    for (const EngineTable::Label &label : Engines.ChangedLabels())
        layout.labels.append({label.address, label.function, label.label});

    for (const TEngineForm *window : EngineWindows)
        layout.engineWindows.append(window->Setting());
    layout.engineWindowCount = int(layout.engineWindows.size());
    return layout;
}

void TTrackForm::btnSaveSettingsClick()
{
    if (layoutBusy)
        return;
    layoutBusy = true;
    saveLayout();
    layoutBusy = false;
}

void TTrackForm::btnLoadSettingsClick()
{
    if (layoutBusy)
        return;
    layoutBusy = true;
    loadLayout();
    layoutBusy = false;
}

void TTrackForm::saveLayout()
{
    SetTimerEnabled(false);
    ParkEngineWindows();
    const QString fileName = SaveFileName(SaveDialog);
    if (!fileName.isEmpty()) {
        IniFile ini;
        WriteLayout(ini, CurrentLayout());
        // A file the load would refuse is not written: the old one stays.
        // Its size is counted, not built: one label set for all engines is
        // held once but written for each of them, hundreds of megabytes.
        const qint64 size = ini.textSize();
        if (size > MaxReadFileSize)
            MessageDlg(QStringLiteral("The layout was not saved to %1: its settings file would take %2 bytes, "
                                      "more than the %3 a settings file may have. Shorter or fewer labels "
                                      "make it smaller.")
                           .arg(fileName)
                           .arg(size)
                           .arg(MaxReadFileSize),
                MsgKind::Error, MsgButtons::Ok);
        // Written whole beside the old file and renamed over it.
        else if (WriteTextFile(fileName, ini.toText()))
            Modified = false;
        else
            MessageDlg(QStringLiteral("Cannot write settings file: ") + fileName, MsgKind::Error, MsgButtons::Ok);
    }
    RestoreEngineWindows();
    SetTimerEnabled(true);
}

void TTrackForm::clearLayoutControls()
{
    // Ends a move before any control goes.
    trackBoard->ClearControls();
    qDeleteAll(EngineButtons);
    EngineButtons.clear();
    closeEngineWindows();
}

std::optional<LoadedZoom> TTrackForm::applyTrackPicture(const LayoutSettings &layout)
{
    if (layout.image.isEmpty())
        return std::nullopt;
    if (!QFileInfo::exists(layout.image)) {
        MessageDlg(QStringLiteral("Cannot find track image file: ") + layout.image, MsgKind::Warning, MsgButtons::Ok);
        return std::nullopt;
    }
    if (!trackBoard->LoadPicture(layout.image)) {
        MessageDlg(QStringLiteral("Cannot read track image file: ") + layout.image, MsgKind::Warning, MsgButtons::Ok);
        return std::nullopt;
    }
    TrackImageFile = layout.image;
    // Stretched to the size it had when saved, which is its zoom.
    return trackBoard->ShowPictureAt(QSize(layout.imageWidth, layout.imageHeight));
}

void TTrackForm::createLoadedTrackControls(const LayoutSettings &layout, const std::optional<LoadedZoom> &zoom)
{
    // A zoom taken down to the bound takes the controls with it, each to its
    // spot on the picture.
    const QSize saved(layout.imageWidth, layout.imageHeight);
    const auto place = [&](int x, int y) {
        return zoom && zoom->reduced ? ScaledPosition(QPoint(x, y), saved, zoom->size) : QPoint(x, y);
    };

    for (const LayoutPointControl &point : layout.points) {
        TrackControl *control = CreatePointControl();
        PointControls.append(control);
        control->setHint(point.label);
        control->Tag = point.address;
        control->setCaption(point.value);
        control->move(place(point.x, point.y));
    }
    for (const LayoutPacketControl &packet : layout.packets) {
        TrackControl *control = CreatePacketControl();
        PacketControls.append(control);
        control->setCaption(packet.label);
        control->setHint(packet.packet);
        control->move(place(packet.x, packet.y));
        control->setColour(FromLayoutColour(packet.colour));
    }
    trackBoard->UpdateScrollRange();
}

void TTrackForm::createLoadedEngineButtons(const LayoutSettings &layout, QString &outOfRange)
{
    const int limit = ComPortForm->MaxEngineAddress;
    for (const LayoutEngineButton &engine : layout.engines) {
        CreateEngineButton(engine.label, engine.address);
        // A number the controller cannot address is loaded all the same and
        // listed in one warning.
        if (engine.address > limit || engine.address < 1)
            outOfRange += engine.label + QLatin1Char(' ');
        // The per-engine tables cover 1 to 10239 only.
        if (EngineTable::ValidAddress(engine.address))
            Engines.SetSpeedStepMode(engine.address, LayoutStepMode(engine.steps));
    }
    ArrangeEngineButtons();
}

void TTrackForm::applyFunctionPanels(const LayoutSettings &layout)
{
    for (int function = 0; function < FunctionCount; ++function) {
        const std::size_t f = std::size_t(function);
        FunctionOnColour[f] = FromLayoutColour(layout.onColours[f]);
        // A panel of a function now on takes its new colour at once.
        if (Tag(FunctionPanels[f]) >= FunctionOnFlag)
            SetPanelColour(FunctionPanels[f], FunctionOnColour[f]);
    }
    const int panelWidth = std::clamp(layout.panelSize, MinFunctionPanelWidth, 4 * ui->pnButtons->width());
    const int shown = Tag(ui->pnEngAddress);
    for (int function = 0; function < FunctionCount; ++function) {
        QLabel *panel = FunctionPanels[std::size_t(function)];
        panel->setText(Engines.FunctionLabel(shown, function));
        panel->resize(panelWidth, panel->height());
    }
    sbFunctionsResize();
}

void TTrackForm::loadLayout()
{
    QString outOfRange;
    SetTimerEnabled(false);

    if (Modified
        && MessageDlg(QStringLiteral("Save current settings before loading ?"), MsgKind::Confirmation,
               MsgButtons::YesNo)
            == MsgResult::Yes) {
        saveLayout();
        // The save starts the tick again; the layout is rebuilt without it.
        SetTimerEnabled(false);
    }

    ParkEngineWindows();
    const QString fileName = OpenFileName(OpenDialog);
    if (fileName.isEmpty()) {
        RestoreEngineWindows();
        SetTimerEnabled(true);
        return;
    }
    // Read and checked whole before anything is taken down: a file that
    // cannot be read, or is no layout file, leaves the layout on the screen
    // as it was.
    const IniFile ini(fileName);
    QString refusal;
    if (ini.readFailed() || !IsRegularFile(fileName))
        refusal = QStringLiteral("Cannot read settings file: ");
    else if (!HoldsLayout(ini))
        refusal = QStringLiteral("Not a settings file: ");
    if (!refusal.isEmpty()) {
        MessageDlg(refusal + fileName, MsgKind::Error, MsgButtons::Ok);
        RestoreEngineWindows();
        SetTimerEnabled(true);
        return;
    }
    LayoutReadReport report;
    const LayoutSettings layout = ReadLayout(ini, CurrentLayout(), &report);

    // The picture and its controls are taken down and made again out of
    // sight, then shown whole: shown one by one, each control would be
    // painted for itself, looking at every other, which grows with the
    // square of their number.
    ui->ScrollBox1Contents->hide();
    clearLayoutControls();
    // The windows parked above are closed; nothing is left to restore.
    RestoreEngineWindows();

    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize area = screen ? screen->geometry().size() : QSize(layout.width, layout.height);
    if (layout.width > area.width() || layout.height > area.height()) {
        move(0, 0);
        resize(area);
    } else {
        move(layout.left, layout.top);
        resize(layout.width, layout.height);
    }

    const std::optional<LoadedZoom> zoom = applyTrackPicture(layout);
    createLoadedTrackControls(layout, zoom);
    ui->ScrollBox1Contents->show();

    // Volume, speed-step mode and labels of every address start over; which
    // potentiometer drives an engine is the controller's to say and stays.
    std::vector<std::uint8_t> pots(std::size_t(MaxLongEngineAddress) + 1, 0);
    for (int address = 1; address <= MaxLongEngineAddress; ++address)
        pots[std::size_t(address)] = Engines.EnginePot(address);
    Engines.Reset();
    for (int address = 1; address <= MaxLongEngineAddress; ++address) {
        if (pots[std::size_t(address)] != 0)
            Engines.SetEnginePot(address, pots[std::size_t(address)]);
    }
    for (const LayoutFunctionLabel &label : layout.labels)
        Engines.SetFunctionLabel(label.address, label.function, label.label);

    createLoadedEngineButtons(layout, outOfRange);
    applyFunctionPanels(layout);

    // Each engine window queries its engine as it shows. With the tick
    // stopped the queries go out at once, in order, rather than two a tick:
    // a hundred windows would otherwise hold the load for 2.5 s. Their
    // sections were read with the rest (ReadLayout keeps only the usable
    // ones the file holds).
    for (const EngineWindowSetting &setting : layout.engineWindows) {
        TEngineForm *window = NewEngineWindow();
        window->ApplySetting(setting);
        window->ShowModeless();
    }

    outOfRange = outOfRange.trimmed();
    if (!outOfRange.isEmpty())
        MessageDlg((ComPortForm->MaxEngineAddress == MaxShortEngineAddress
                           ? QStringLiteral("The controller is set for 7 bit addressing.")
                           : QStringLiteral("The controller is set for 14 bit addressing."))
                + QStringLiteral("\r\nThere are addresses loaded outside this range:\r\n") + outOfRange,
            MsgKind::Warning, MsgButtons::Ok);
    // What the load had to change or leave out, said once.
    const QStringList notes = loadNotes(layout, zoom, report);
    if (!notes.isEmpty())
        MessageDlg(notes.join(QLatin1Char('\n')), MsgKind::Warning, MsgButtons::Ok);

    Modified = false;
    SetTimerEnabled(true);
}
