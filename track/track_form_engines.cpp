// The operating window's engine panel, its popup menus and the engine
// buttons: selecting an engine, the speed tiles, functions with their
// labels and on colours, speed steps, potentiometers and the volume window.

#include "track_form.h"
#include "ui_track_form.h"

#include "commport.h"
#include "engine_panel.h"
#include "protocol.h"
#include "vol_unit.h"

#include <QFontMetrics>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Common::ModalResult;
using Link::Blanks;
using Track::SpeedTilesLook;
using Track::ButtonPlace;
using Track::AddressEntry;
using Track::TrackTick;
using Track::EngineTable;
using Track::SpeedTilesFor;
using Track::FittedFunctionWidth;
using Track::TileSpans;
using Track::RowLefts;
using Track::StackButtons;
using Track::ReadEngineAddress;

namespace {

constexpr char LineEnd = '\n';

bool isLeftClick(QWidget *panel, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    return mouse->button() == Qt::LeftButton && panel->rect().contains(mouse->position().toPoint());
}

void setBold(QWidget *widget, bool bold)
{
    QFont font = widget->font();
    if (font.bold() == bold)
        return;
    font.setBold(bold);
    widget->setFont(font);
}

// The height of an engine button: one line of text, whatever its label (a
// label holds no line break), taken from a button of one letter in the same
// font and style. The button's own size hint would lay the whole label out,
// and a label may be as long as the operator can type: five hundred such
// buttons took seconds to load.
int oneLineHeight(const QPushButton *button)
{
    static QHash<QString, int> heights;
    const QString key = button->font().key() + QLatin1Char('/') + button->style()->name()
        + QLatin1Char(button->autoDefault() ? 'a' : '-') + QLatin1Char(button->isDefault() ? 'd' : '-')
        + QLatin1Char(button->isFlat() ? 'f' : '-');
    const auto found = heights.constFind(key);
    if (found != heights.constEnd())
        return *found;
    QPushButton probe(QStringLiteral("X"));
    probe.setFont(button->font());
    probe.setStyle(button->style());
    probe.setAutoDefault(button->autoDefault());
    probe.setDefault(button->isDefault());
    probe.setFlat(button->isFlat());
    const int height = probe.sizeHint().height();
    heights.insert(key, height);
    return height;
}

} // namespace

void TTrackForm::wireEnginePanel()
{
    connect(ui->udEngAddress, &TUpDown::Stepped, this, &TTrackForm::udEngAddressClick);
    connect(ui->udEngAddress, &QSpinBox::valueChanged, this, &TTrackForm::udEngAddressChange);
    connect(ui->tbarSpeed, &QSlider::valueChanged, this, &TTrackForm::tbarSpeedChange);
    connect(ui->pumuEngine, &QMenu::aboutToShow, this, &TTrackForm::pumuEnginePopup);
    // The step items act when chosen, not when code ticks them.
    connect(ui->pumoSpeedSteps28, &QAction::triggered, this, &TTrackForm::pumoSpeedSteps28Click);
    connect(ui->pumoSpeedSteps128, &QAction::triggered, this, &TTrackForm::pumoSpeedSteps128Click);
    connect(ui->pumoSetVolume, &QAction::triggered, this, &TTrackForm::pumoSetVolumeClick);
    for (QAction *pot : {ui->pumoPOT1, ui->pumoPOT2, ui->pumoPOT3, ui->pumoPOT4, ui->pumoPOT5, ui->pumoPOT6,
             ui->pumoPOT7, ui->pumoPOT8})
        connect(pot, &QAction::triggered, this, [this, pot] { pumoPOT_N_Click(pot); });
    connect(ui->pumoDeactivateAnalogueControl, &QAction::triggered, this,
        &TTrackForm::pumoDeactivateAnalogueControlClick);
    connect(ui->MenuItem2, &QAction::triggered, this, &TTrackForm::MenuItem2Click);
    connect(ui->MenuItem3, &QAction::triggered, this, &TTrackForm::MenuItem3Click);
    connect(ui->MenuItem4, &QAction::triggered, this, &TTrackForm::MenuItem4Click);
    connect(ui->pumoHideEnginePanel, &QAction::triggered, this, &TTrackForm::pumoHideEnginePanelClick);
    connect(ui->btnAddEngine, &QPushButton::clicked, this, &TTrackForm::btnAddEngineClick);
    connect(ui->pumoEngineAddress, &QAction::triggered, this, &TTrackForm::pumoEngineAddressClick);
    connect(ui->pumoRemoveEngine, &QAction::triggered, this, &TTrackForm::pumoRemoveEngineClick);

    for (QWidget *watched : std::initializer_list<QWidget *> {ui->pnEngAddress, ui->pnEngControl,
             ui->pnEngStop, ui->pnEngFaster, ui->pnEngSlower, ui->sbFunctions, ui->sbEngBtns})
        watched->installEventFilter(panelEvents);
}

bool TTrackForm::enginePanelEvent(QObject *watched, QEvent *event)
{
    const bool resize = event->type() == QEvent::Resize;
    if (watched == ui->pnEngAddress) {
        if (resize)
            pnEngAddressResize();
    } else if (watched == ui->pnEngControl) {
        if (resize)
            pnEngControlResize();
    } else if (watched == ui->sbFunctions) {
        if (resize)
            sbFunctionsResize();
    } else if (watched == ui->sbEngBtns) {
        if (resize)
            sbEngBtnsResize();
    } else if (watched == ui->pnEngStop) {
        // Any mouse button, on each press; also while the tile is disabled.
        if (IsMousePress(event))
            pnEngStopMouseDown();
    } else if (watched == ui->pnEngFaster) {
        if (isLeftClick(ui->pnEngFaster, event))
            pnEngFasterClick();
    } else if (watched == ui->pnEngSlower) {
        if (isLeftClick(ui->pnEngSlower, event))
            pnEngSlowerClick();
    } else {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Selection

bool TTrackForm::drivable(int address) const
{
    return address >= 1 && address <= ui->udEngAddress->maximum() && EngineTable::ValidAddress(address);
}

void TTrackForm::showPanelEngine(int address)
{
    SetTag(ui->pnEngAddress, address);
    ui->pnEngAddress->setText(QString::number(address));
    ui->udEngAddress->setValue(address);
    // Nothing of the previous engine's functions may stay: every flag off,
    // until the new engine's status says what is on.
    for (int function = 0; function < FunctionCount; ++function) {
        QLabel *panel = FunctionPanels[std::size_t(function)];
        panel->setText(Engines.FunctionLabel(address, function));
        SetTag(panel, function);
        SetPanelColour(panel, QColor(Silver));
        panel->setEnabled(false);
    }
    ui->pnEngControl->setEnabled(false);
    ui->tbarSpeed->setEnabled(false);
    Tick.SelectedEngine = 0;
}

void TTrackForm::SelectEngineButton(QPushButton *button)
{
    if (!button || !drivable(Tag(button)))
        return;
    showPanelEngine(Tag(button));
    for (QPushButton *other : std::as_const(EngineButtons))
        setBold(other, other == button);
}

void TTrackForm::udEngAddressChange(int address)
{
    // The panel shows the engine that the tick selects, whatever changed the
    // control: a lower limit set when the window is shown clamps it too.
    if (address == Tag(ui->pnEngAddress))
        return;
    showPanelEngine(address);
    for (QPushButton *button : std::as_const(EngineButtons))
        setBold(button, Tag(button) == address);
}

void TTrackForm::udEngAddressClick()
{
    const int address = ui->udEngAddress->value();
    showPanelEngine(address);
    if (EngineButtons.isEmpty())
        return;
    ui->udEngAddress->setFocus();
    for (QPushButton *button : std::as_const(EngineButtons)) {
        const bool panelEngine = Tag(button) == address;
        setBold(button, panelEngine);
        if (panelEngine)
            button->setFocus();
    }
}

// ---------------------------------------------------------------------------
// Speed tiles

void TTrackForm::tbarSpeedChange()
{
    const SpeedTilesLook look = SpeedTilesFor(ui->tbarSpeed->value());
    SetPanelColour(ui->pnEngReverse, QColor(look.reverse));
    SetPanelColour(ui->pnEngStop, QColor(look.stop));
    SetPanelColour(ui->pnEngForward, QColor(look.forward));
    ui->pnEngFaster->setToolTip(look.fasterHint);
    ui->pnEngSlower->setToolTip(look.slowerHint);
}

void TTrackForm::pnEngFasterClick()
{
    // Not while the status is awaited nor while a potentiometer drives the engine.
    if (ui->pnEngFaster->isEnabled())
        ui->tbarSpeed->setValue(ui->tbarSpeed->value() + 1);
}

void TTrackForm::pnEngSlowerClick()
{
    if (ui->pnEngSlower->isEnabled())
        ui->tbarSpeed->setValue(ui->tbarSpeed->value() - 1);
}

void TTrackForm::pnEngStopMouseDown()
{
    // A stop is never held back: not while the engine's status is awaited,
    // and not when the bar already stands at 0 (the engine's real speed may
    // not be known yet). The next tick sends it to the panel's engine.
    ui->tbarSpeed->setValue(0);
    Tick.LastSpeed = TrackTick::SpeedUnknown;
}

// ---------------------------------------------------------------------------
// The engine buttons' popup

QPushButton *TTrackForm::popupEngineButton() const
{
    auto *button = qobject_cast<QPushButton *>(PopupComponent);
    return button && EngineButtons.contains(button) ? button : nullptr;
}

void TTrackForm::showPotTicks(int address)
{
    const int pot = Engines.EnginePot(address);
    for (QAction *item : {ui->pumoPOT1, ui->pumoPOT2, ui->pumoPOT3, ui->pumoPOT4, ui->pumoPOT5, ui->pumoPOT6,
             ui->pumoPOT7, ui->pumoPOT8})
        item->setChecked(Tag(item) == pot);
    ui->pumoDeactivateAnalogueControl->setEnabled(pot != 0);
}

void TTrackForm::pumuEnginePopup()
{
    QPushButton *button = popupEngineButton();
    if (!button)
        return;
    SelectEngineButton(button);
    showPotTicks(Tag(button));
}

void TTrackForm::setSpeedSteps(char mode)
{
    QPushButton *button = popupEngineButton();
    // The mode letter goes to the engine the controller has selected, so it
    // must be this button's engine.
    if (!button || !drivable(Tag(button)))
        return;
    Engines.SetSpeedStepMode(Tag(button), mode);
    ui->pumoSpeedSteps28->setChecked(mode == EngineTable::Steps28);
    ui->pumoSpeedSteps128->setChecked(mode == EngineTable::Steps128);
    QueueTrackCommand(QByteArray(1, mode) + CmdQueryEngine);
}

void TTrackForm::pumoSpeedSteps28Click()
{
    setSpeedSteps(EngineTable::Steps28);
}

void TTrackForm::pumoSpeedSteps128Click()
{
    setSpeedSteps(EngineTable::Steps128);
}

void TTrackForm::pumoSetVolumeClick()
{
    const int address = ui->udEngAddress->value();
    SetTimerEnabled(false);
    // "FV=" acts on the engine the controller has selected: that must be
    // the panel's, also when no tick has sent the popup's selection yet,
    // and again after an engine window has selected its own engine.
    Tick.SelectNow(address);
    VolumeForm->SetVolume(Engines.Volume(address));
    VolumeForm->OnSendVolume
        = [this, address](const QByteArray &command) { Tick.SendToEngineNow(address, command); };
    // The space bar there does what it does here; a stop goes out at once.
    VolumeForm->OnSpaceBar = [this] { SpaceBarAction(this); };
    const ModalResult result = VolumeForm->ShowModalTo(this);
    VolumeForm->OnSpaceBar = nullptr;
    VolumeForm->OnSendVolume = nullptr;
    // Only "Close" stores; the stored volume is the one the engine got.
    if (result == ModalResult::Ok && VolumeForm->LastSent() >= 0)
        Engines.SetVolume(address, VolumeForm->LastSent());
    SetTimerEnabled(true);
}

void TTrackForm::AssignPot(int address, int pot)
{
    if (!EngineTable::ValidAddress(address) || pot < 1 || pot > EngineTable::PotCount)
        return;
    QueueTrackCommand(QByteArray("P") + QByteArray::number(pot) + "EA=" + QByteArray::number(address)
        + LineEnd + CmdQueryEngine);
    Engines.SetEnginePot(address, pot);
}

void TTrackForm::pumoPOT_N_Click(QAction *item)
{
    QPushButton *button = popupEngineButton();
    if (!button || !drivable(Tag(button)))
        return;
    AssignPot(Tag(button), Tag(item));
    showPotTicks(Tag(button));
}

void TTrackForm::pumoDeactivateAnalogueControlClick()
{
    QPushButton *button = popupEngineButton();
    if (!button)
        return;
    const int pot = Engines.EnginePot(Tag(button));
    if (pot == 0)
        return;
    QueueTrackCommand(QByteArray("P") + QByteArray::number(pot) + "EA=0" + LineEnd + CmdQueryEngine);
    Engines.SetEnginePot(Tag(button), 0);
    showPotTicks(Tag(button));
}

// ---------------------------------------------------------------------------
// The function panels' popup

QLabel *TTrackForm::popupFunctionPanel() const
{
    auto *panel = qobject_cast<QLabel *>(PopupComponent);
    return panel && std::find(FunctionPanels.begin(), FunctionPanels.end(), panel) != FunctionPanels.end()
        ? panel
        : nullptr;
}

void TTrackForm::changeFunctionLabel(bool allEngines)
{
    QLabel *panel = popupFunctionPanel();
    if (!panel)
        return;
    const int function = Tag(panel) % FunctionOnFlag;
    QString label = panel->text();
    if (!InputQuery(QStringLiteral("Function Label"), QStringLiteral("Enter function button label :"), label))
        return;
    const int clientWidth = panel->contentsRect().width();
    const auto fitted
        = FittedFunctionWidth(QFontMetrics(panel->font()).horizontalAdvance(label), clientWidth);
    if (fitted
        && MessageDlg(QStringLiteral("Resize function panel to fit label ?"), MsgKind::Confirmation,
               MsgButtons::YesNo)
            == MsgResult::Yes) {
        // Every panel the same width, the frame around the client area kept.
        for (QLabel *each : FunctionPanels)
            each->resize(*fitted + each->width() - each->contentsRect().width(), each->height());
        sbFunctionsResize();
    }
    panel->setText(label);
    if (allEngines)
        Engines.SetFunctionLabelForAll(function, label);
    else
        Engines.SetFunctionLabel(Tag(ui->pnEngAddress), function, label);
    // Labels are saved with the layout.
    Modified = true;
}

void TTrackForm::MenuItem3Click()
{
    changeFunctionLabel(false);
}

void TTrackForm::MenuItem4Click()
{
    changeFunctionLabel(true);
}

void TTrackForm::MenuItem2Click()
{
    QLabel *panel = popupFunctionPanel();
    if (!panel)
        return;
    // The light's on colour too: it is shown, saved and loaded like the others.
    const int function = Tag(panel) % FunctionOnFlag;
    QColor colour = FunctionOnColour[std::size_t(function)];
    if (!SelectColor(ColorDialogTitle, colour))
        return;
    FunctionOnColour[std::size_t(function)] = colour;
    if (Tag(panel) >= FunctionOnFlag)
        SetPanelColour(panel, colour);
    Modified = true;
}

// ---------------------------------------------------------------------------
// The left panel

void TTrackForm::pumoHideEnginePanelClick()
{
    QAction *item = ui->pumoHideEnginePanel;
    if (Tag(item) == 0) {
        ui->pnButtons->hide();
        item->setText(QStringLiteral("Show Engine Panel"));
        SetTag(item, 1);
    } else {
        ui->pnButtons->show();
        item->setText(QStringLiteral("Hide Engine Panel"));
        SetTag(item, 0);
    }
}

void TTrackForm::pnEngAddressResize()
{
    const QRect client = ui->pnEngAddress->contentsRect();
    QWidget *upDown = ui->udEngAddress;
    upDown->setGeometry(client.right() + 1 - upDown->width(), client.top(), upDown->width(),
        std::max(0, client.height() - 1));
}

void TTrackForm::pnEngControlResize()
{
    const QRect client = ui->pnEngControl->contentsRect();
    const auto spans = TileSpans(client.width());
    const std::array<QLabel *, 5> tiles {
        ui->pnEngReverse, ui->pnEngSlower, ui->pnEngStop, ui->pnEngFaster, ui->pnEngForward};
    for (std::size_t i = 0; i < tiles.size(); ++i)
        tiles[i]->setGeometry(
            client.left() + spans[i].left, tiles[i]->y(), spans[i].width, tiles[i]->height());
}

void TTrackForm::sbFunctionsResize()
{
    std::vector<int> widths;
    for (QLabel *panel : FunctionPanels)
        widths.push_back(panel->width());
    const std::vector<int> lefts = RowLefts(widths);
    int right = 0;
    for (std::size_t i = 0; i < FunctionPanels.size(); ++i) {
        QLabel *panel = FunctionPanels[i];
        panel->move(lefts[i], panel->y());
        right = lefts[i] + panel->width();
    }
    QWidget *row = ui->sbFunctionsContents;
    row->resize(right + 2, row->height());
}

// ---------------------------------------------------------------------------
// Engine buttons

QString TTrackForm::EngineButtonLabel(const QPushButton *button)
{
    const QVariant label = button->property("Label");
    return label.isValid() ? label.toString() : button->text();
}

void TTrackForm::SetEngineButtonLabel(QPushButton *button, const QString &label)
{
    button->setProperty("Label", label);
    // A push button reads "&" as a mnemonic; the operator's text shows as typed.
    button->setText(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

QPushButton *TTrackForm::CreateEngineButton(const QString &label, int address)
{
    auto *button = new QPushButton(ui->sbEngBtnsContents);
    // Enter presses no button of this window.
    button->setAutoDefault(false);
    button->setDefault(false);
    SetEngineButtonLabel(button, label);
    SetTag(button, address);
    button->setToolTip(QStringLiteral("Address ") + QString::number(address));
    attachPopup(button, ui->pumuEngine);
    connect(button, &QPushButton::clicked, this, [this, button] { SelectEngineButton(button); });
    button->resize(button->width(), oneLineHeight(button));
    button->show();
    EngineButtons.append(button);
    return button;
}

void TTrackForm::ArrangeEngineButtons()
{
    // The buttons' heights come from their fonts (oneLineHeight), so nothing
    // needs the event loop here, and the list cannot change under the walk.
    if (EngineButtons.isEmpty())
        return;
    QScrollArea *box = ui->sbEngBtns;
    std::vector<int> heights;
    int bottom = 2;
    for (QPushButton *button : std::as_const(EngineButtons)) {
        heights.push_back(oneLineHeight(button));
        bottom += heights.back() + 2;
    }
    // The client width: less the vertical scroll bar when the buttons need it.
    const QSize full = box->maximumViewportSize();
    const int clientWidth
        = full.width() - (bottom > full.height() ? box->verticalScrollBar()->sizeHint().width() : 0);
    const std::vector<ButtonPlace> places = StackButtons(heights, clientWidth);
    for (qsizetype i = 0; i < EngineButtons.size(); ++i) {
        const ButtonPlace &place = places[std::size_t(i)];
        EngineButtons[i]->setGeometry(place.left, place.top, place.width, heights[std::size_t(i)]);
    }
    ui->sbEngBtnsContents->resize(clientWidth, bottom);
}

void TTrackForm::sbEngBtnsResize()
{
    ArrangeEngineButtons();
}

void TTrackForm::btnAddEngineClick()
{
    QString label;
    if (!InputQuery(QStringLiteral("Engine Label"), QStringLiteral("Enter Engine Label :"), label))
        return;
    // The new button's address is its place in the list; the operator gives
    // it the real one with "Change Address".
    CreateEngineButton(label, int(EngineButtons.size()) + 1);
    ArrangeEngineButtons();
    Modified = true;
}

void TTrackForm::pumoEngineAddressClick()
{
    QPushButton *button = popupEngineButton();
    if (!button)
        return;
    const int limit = std::max(1, ComPortForm->MaxEngineAddress);
    QString text = QString::number(Tag(button));
    if (!InputQuery(EngineButtonLabel(button),
            QStringLiteral("Enter Engine Address (1..") + QString::number(limit) + QStringLiteral(") :"),
            text))
        return;
    const AddressEntry entry = ReadEngineAddress(text, limit, Blanks::Refused);
    if (entry.result != AddressEntry::Result::Valid) {
        MessageDlg(entry.message, MsgKind::Error, MsgButtons::Ok);
        return;
    }
    SetTag(button, entry.address);
    button->setToolTip(QStringLiteral("Address ") + QString::number(entry.address));
    // The new address is the panel's engine, shown and selected as any other.
    SelectEngineButton(button);
    Modified = true;
}

void TTrackForm::pumoRemoveEngineClick()
{
    QPushButton *button = popupEngineButton();
    if (!button)
        return;
    EngineButtons.removeOne(button);
    PopupComponent = nullptr;
    // Its own popup is still on the call stack: it goes once that is done.
    button->hide();
    button->deleteLater();
    Modified = true;
    ArrangeEngineButtons();
}
