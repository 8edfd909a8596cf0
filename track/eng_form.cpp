/*
 * Runs one engine window: the constructor builds the speed bar buttons, a column of function
 * buttons and the popup menu, and wires a 100 ms timer. The bar's value is the negated speed, and
 * a function button's on/off state is held only in its colour. Clicks on function buttons send at
 * once, while speed changes and the ends of momentary functions are sent by the timer tick, which
 * compares the bar with TimerTag. Each button finds its TFuncBtnInfo through its "tag" property.
 * Setting and ApplySetting turn the window into a layout section and back.
 */
#include "eng_form.h"
#include "ui_eng_form.h"

#include "clock.h"
#include "controller_replies.h"
#include "dialogs.h"
#include "eng_pictures.h"
#include "eng_section.h"
#include "engine_panel.h"
#include "ini_file.h"
#include "rounding.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

using Common::MsgKind;
using Common::MsgButtons;
using Common::IniFile;
using Link::Blanks;
using Link::EngineStatus;
using Track::AddressEntry;
using Track::EngineButtonSetting;
using Track::EngineWindowSetting;
using Track::SpeedGlyph;
using Track::ReadEngineAddress;

namespace {

// The client size at scale 1; ScaleBy changes the fixed size from these.
constexpr int ClientWidth = 131;
constexpr int ClientHeight = 143;

// Button k of the column stands at y = k * ButtonPitch + ColumnGap, so 34 - 32 leaves 2 pixels
// between buttons; for example tag 2 starts at y = 70.
constexpr int ButtonWidth = 64;
constexpr int ButtonHeight = 32;
constexpr int ButtonPitch = 34;
constexpr int ColumnGap = 2;

// Dynamic property holding the button's index in FunctionButtons.
const char *const TagProperty = "tag";

// A button counts as on exactly when its Button colour is FunctionOnColour; no other flag records
// the state.
bool isOn(const QToolButton *button)
{
    return button->palette().color(QPalette::Button) == QColor(TEngineForm::FunctionOnColour);
}

// Sets both roles: with autoFillBackground the Window role paints the background, and Button is
// the role isOn reads.
void setColour(QToolButton *button, QRgb colour)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, QColor(colour));
    palette.setColor(QPalette::Window, QColor(colour));
    button->setPalette(palette);
}

} // namespace

TEngineForm::TEngineForm(QWidget *owner)
    : TForm(owner)
    , ui(std::make_unique<Ui::TEngineForm>())
{
    ui->setupUi(this);
    // A tool window of its owner with only a close box; its size changes only through ScaleBy.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);
    // Where it stands before its layout section moves it.
    move(EngineWindowDesignLeft, EngineWindowDesignTop);
    SavedLeft = EngineWindowDesignLeft;
    SavedTop = EngineWindowDesignTop;
    // A stray Escape must not close it: a closed window is gone, with its buttons, from the
    // next saved layout, while its engine keeps running.
    setKeyPreview(true);
    setEscapeCloses(false);
    setDefaultButtons(false);

    ui->sbSpeedUp->setIcon(SpeedButtonGlyph(SpeedGlyph::Faster));
    ui->sbSlowDown->setIcon(SpeedButtonGlyph(SpeedGlyph::Slower));
    ui->sbStop->setIcon(SpeedButtonGlyph(SpeedGlyph::Stop));
    connect(ui->sbSpeedUp, &QToolButton::clicked, this, &TEngineForm::sbSpeedUpClick);
    connect(ui->sbSlowDown, &QToolButton::clicked, this, &TEngineForm::sbSlowDownClick);
    connect(ui->sbStop, &QToolButton::pressed, this, &TEngineForm::sbStopMouseDown);

    QPalette white = ui->sbFuncButtonsContents->palette();
    white.setColor(QPalette::Window, Qt::white);
    ui->sbFuncButtonsContents->setPalette(white);
    ui->sbFuncButtonsContents->installEventFilter(this);
    ui->sbFuncButtons->installEventFilter(this);

    // One tick every 100 ms; this is the granularity of both speed sends and momentary
    // switch-offs.
    Timer1.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, &TEngineForm::Timer1Timer);

    buildPopupMenu();
    // FormCreate gives every new window one latching F0 button with no icon, which ApplySetting
    // reuses as the first saved button.
    FormCreate();
}

TEngineForm::~TEngineForm() = default;

// The order gives the icon numbers 0 to 6 and must match iconItems in buildPopupMenu.
const QStringList &TEngineForm::IconNames()
{
    static const QStringList names {QStringLiteral("Horn"), QStringLiteral("Siren"), QStringLiteral("Light"),
        QStringLiteral("Whistle"), QStringLiteral("Steam"), QStringLiteral("Diesel"), QStringLiteral("Lamp")};
    return names;
}

void TEngineForm::buildPopupMenu()
{
    pumuEngForm = new QMenu(this);
    pumuEngForm->addAction(ui->pumoAddFunctionButton);
    pumuEngForm->addAction(ui->pumoRemoveFunctionButton);
    pumuEngForm->addAction(ui->pumoChangeWindowTitle);
    pumuEngForm->addAction(ui->pumoChangeEngineAddress);
    pumuEngForm->addAction(ui->pumoLargerForm);
    pumuEngForm->addAction(ui->MenuItem2);
    connect(ui->pumoAddFunctionButton, &QAction::triggered, this, &TEngineForm::pumoAddFunctionButtonClick);
    connect(ui->pumoRemoveFunctionButton, &QAction::triggered, this, &TEngineForm::pumoRemoveFunctionButtonClick);
    connect(ui->pumoChangeWindowTitle, &QAction::triggered, this, &TEngineForm::pumoChangeWindowTitleClick);
    connect(ui->pumoChangeEngineAddress, &QAction::triggered, this, &TEngineForm::pumoChangeEngineAddressClick);
    connect(ui->pumoLargerForm, &QAction::triggered, this, &TEngineForm::pumoLargerFormClick);
    connect(ui->MenuItem2, &QAction::triggered, this, &TEngineForm::MenuItem2Click);

    pumoFuncBtnValues = pumuEngForm->addMenu(QStringLiteral("Change Button Function"));
    pumoFuncBtnValues->setObjectName(QStringLiteral("pumoFuncBtnValues"));
    // 29 object names, indexed by f, so the loop requires MaxFunctionNumber to be at most 28.
    static const char *const valueItems[] = {"pumoF0", "pumoF1", "pumoF2", "pumoF3", "pumoF4", "MenuItem7",
        "MenuItem8", "MenuItem9", "MenuItem10", "MenuItem11", "MenuItem12", "MenuItem1", "MenuItem3",
        "MenuItem13", "MenuItem14", "MenuItem15", "MenuItem16", "MenuItem17", "MenuItem18", "MenuItem19",
        "MenuItem20", "MenuItem21", "MenuItem22", "MenuItem23", "MenuItem24", "MenuItem25", "MenuItem26",
        "MenuItem27", "MenuItem28"};
    for (int f = 0; f <= MaxFunctionNumber; ++f) {
        QAction *item = pumoFuncBtnValues->addAction(QStringLiteral("F%1").arg(f));
        item->setObjectName(QLatin1String(valueItems[f]));
        // The action's text ("F0" to "F28") becomes the selected button's caption, and with it the
        // function it sends.
        connect(item, &QAction::triggered, this, [this, item] { ChangeFuncBtnValue(item); });
    }

    pumoFuncBtnIcons = pumuEngForm->addMenu(QStringLiteral("Change Button Icon"));
    pumoFuncBtnIcons->setObjectName(QStringLiteral("pumoFuncBtnIcons"));
    static const char *const iconItems[] = {
        "pumoHorn", "pumoSiren", "pumoLight", "pumoWhistle", "pumoSteam", "pumoDiesel", "pumoLamp"};
    for (int i = 0; i < IconNames().size(); ++i) {
        QAction *item = pumoFuncBtnIcons->addAction(QIcon(EngineIconPicture(i)), IconNames()[i]);
        item->setObjectName(QLatin1String(iconItems[i]));
        // The icon number travels in the action's data and becomes the entry's IconIndex.
        item->setData(i);
        connect(item, &QAction::triggered, this, [this, item] { ChangeFuncBtnIcon(item); });
    }

    pumuFunctionButtonTime = pumuEngForm->addMenu(QStringLiteral("Function Button Time"));
    pumuFunctionButtonTime->setObjectName(QStringLiteral("pumuFunctionButtonTime"));
    static const char *const durationItems[][2] = {{"pumoAlwaysOnOrOff", "Always On Or Off"},
        {"pumoHalfSecondOn", "Half Second On"}, {"pumoOneSecondOn", "One Second On"},
        {"pumoTwoSecondsOn", "Two Seconds On"}, {"pumoFiveSecondsOn", "Five Seconds On"}};
    // durationItems must list its captions in the order of OnDurations, since item i carries
    // OnDurations[i] as its data; only the 0 (latching) item starts ticked.
    for (int i = 0; i < int(std::size(OnDurations)); ++i) {
        QAction *item = pumuFunctionButtonTime->addAction(QLatin1String(durationItems[i][1]));
        item->setObjectName(QLatin1String(durationItems[i][0]));
        item->setData(OnDurations[i]);
        item->setCheckable(true);
        item->setChecked(OnDurations[i] == 0);
        connect(item, &QAction::triggered, this, [this, item] { pumoDurationClick(item); });
        DurationItems.append(item);
    }
    // The three button submenus stay disabled until the pointer is over a function button.
    setButtonMenusEnabled(false);
}

void TEngineForm::FormCreate()
{
    LastDirection = QChar();
    WindowScale = 1.0;
    SelectedButton = nullptr;
    AddFunctionButton(0, -1);
}

void TEngineForm::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    // Only a show requested by the program (not one from the window system, such as a restore)
    // starts the timer and queries the controller.
    if (!event->spontaneous())
        FormShow();
}

void TEngineForm::FormShow()
{
    setTimerEnabled(true);
    // The controller answers with the engine's status, which comes back through ApplyEngineStatus.
    sendCommand(QStringLiteral("Q"), true);
}

void TEngineForm::FormClose()
{
    // Set first, so a handler still inside a waiting send sees the window as closed when that send
    // returns.
    Closed = true;
    setTimerEnabled(false);
    deleteLater();
    // Copied first: the owner may drop everything that refers to this window.
    const TEngFormClose closed = OnWindowClosed;
    if (closed)
        closed(this);
}

bool TEngineForm::FormTakesKey(const QKeyEvent &event) const
{
    // Only a space without modifiers reaches FormKeyDown; every other key is left to TForm.
    return IsPlainSpace(event);
}

void TEngineForm::FormKeyDown(QKeyEvent *)
{
    // Copied before the call, as with the other callbacks.
    const TEngFormSpaceBar spaceBar = OnSpaceBar;
    if (spaceBar)
        spaceBar(this);
}

bool TEngineForm::eventFilter(QObject *watched, QEvent *event)
{
    // Every event of the program passes here (the key preview watches the
    // whole application), once for each engine window: the rest is for
    // three kinds of event of this window's own widgets only.
    const QEvent::Type type = event->type();
    if (type != QEvent::Enter && type != QEvent::Leave && type != QEvent::Resize)
        return TForm::eventFilter(watched, event);
    // Only tool buttons in the function column count; the speed buttons give no selection.
    auto *button = qobject_cast<QToolButton *>(watched);
    if (button && button->parent() != ui->sbFuncButtonsContents)
        button = nullptr;
    if (event->type() == QEvent::Enter) {
        if (watched == ui->sbFuncButtonsContents)
            sbFuncButtonsMouseEnter();
        else if (button)
            FuncBtnEnter(button);
    } else if (event->type() == QEvent::Leave && button) {
        // The box was never left while the pointer was over one of its buttons, so the toolkit
        // gives it no enter event when the pointer comes back to its free area: the button's
        // leave is the moment, when the pointer now stands on the free area. (A menu opening over
        // the button, or the pointer going straight on to another button or out of the box,
        // leaves the selection to that button's enter.)
        if (QApplication::widgetAt(QCursor::pos()) == ui->sbFuncButtonsContents)
            sbFuncButtonsMouseEnter();
    } else if (event->type() == QEvent::Resize && watched == ui->sbFuncButtons) {
        sbFuncButtonsResize();
    }
    return TForm::eventFilter(watched, event);
}

void TEngineForm::contextMenuEvent(QContextMenuEvent *event)
{
    // Shown at the pointer; the three button submenus are enabled only if a function button is
    // selected.
    pumuEngForm->popup(event->globalPos());
    event->accept();
}

QString TEngineForm::title() const
{
    return windowTitle();
}

void TEngineForm::setTitle(const QString &title)
{
    setWindowTitle(title);
}

QAbstractButton *TEngineForm::selectedButton() const
{
    return SelectedButton;
}

bool TEngineForm::sendCommand(const QString &command, bool waitIfBusy)
{
    // Copied first: a waiting send processes events, and the window may be closed and deleted
    // before the call returns.
    const TEngFormSend send = OnSendCommand;
    // No callback means nothing is sent and false is returned.
    return send && send(EngineAddress, command, waitIfBusy);
}

void TEngineForm::setTimerEnabled(bool enabled)
{
    // After closing, TimerWanted stays false whatever is asked. While a speed step runs the QTimer
    // is not started here; the step starts it again at its end if TimerWanted still holds.
    TimerWanted = enabled && !Closed;
    if (!TimerWanted)
        Timer1.stop();
    else if (!SpeedStepRunning && !Timer1.isActive())
        Timer1.start();
}

void TEngineForm::sbSpeedUpClick()
{
    // Faster lowers the value because speed = -value: from -5 to -6 raises the speed from 5 to 6.
    ui->tbSpeed->setValue(ui->tbSpeed->value() - 1);
}

void TEngineForm::sbSlowDownClick()
{
    // Slower raises the value and can pass 0 into reverse: from 0 to 1 gives speed -1, sent with
    // '<'.
    ui->tbSpeed->setValue(ui->tbSpeed->value() + 1);
}

void TEngineForm::sbStopMouseDown()
{
    // Only moves the bar; the next tick sends the stop.
    ui->tbSpeed->setValue(0);
}

void TEngineForm::StopSpeedBar()
{
    // Disabled at once, before the tick sends "00".
    ui->sbStop->setEnabled(false);
    ui->tbSpeed->setValue(0);
}

void TEngineForm::Timer1Timer()
{
    // Detects deletion of the window during a send that waits and processes events.
    const QPointer<TEngineForm> self(this);

    // Momentary functions whose time is up go off. These sends never wait, so a full queue only
    // leaves the button on for the next tick to try again.
    const qint64 now = MonotonicMs();
    // Walks by index; hidden buttons are skipped but their entries stay.
    for (std::size_t i = 0; i < FunctionButtons.size(); ++i) {
        TFuncBtnInfo &info = *FunctionButtons[i];
        QToolButton *button = info.FuncButton;
        // Skips buttons that are hidden, off, latching (OnDuration 0 or less), or not yet due.
        if (button->isHidden() || !isOn(button) || info.OnDuration <= 0 || now < info.OffTime)
            continue;
        // A caption "F3" gives "F3=0\n".
        const bool queued = sendCommand(button->text() + QStringLiteral("=0\n"), false);
        if (!self || Closed)
            return;
        if (queued)
            setColour(button, FunctionOffColour);
    }

    // A speed change, once at a time: the stop may wait for a free slot, and the timer stays stopped
    // meanwhile. Nothing is taken as sent until the owner has queued it, so a refused send is tried
    // again on the next tick.
    const int position = ui->tbSpeed->value();
    // Nothing to do while a step runs or when the bar stands where the last queued send left it; a
    // new window has bar 0 and TimerTag 0, so its first tick sends nothing.
    if (SpeedStepRunning || position == TimerTag)
        return;
    SpeedStepRunning = true;
    Timer1.stop();
    // Example: position -12 gives speed 12 and direction '>'; if LastDirection is not '>' the
    // command is ">>S12\n", and a following move to -13 sends only "S13\n".
    const int speed = -position;
    if (speed == 0) {
        // The stop is the one speed send that waits for a free slot, so the window may be closed
        // or deleted before it returns.
        const bool queued = sendCommand(QStringLiteral("00"), true);
        if (!self)
            return;
        if (queued) {
            TimerTag = position;
            // After a stop the next non-zero speed sends its direction again.
            LastDirection = QChar();
        }
        if (!Closed)
            ui->sbStop->setEnabled(false);
    } else {
        const QChar direction = speed > 0 ? QLatin1Char('>') : QLatin1Char('<');
        QString command;
        if (LastDirection != direction)
            command = QString(2, direction);
        command += QStringLiteral("S%1\n").arg(std::abs(speed));
        const bool queued = sendCommand(command, false);
        if (!self)
            return;
        if (queued) {
            TimerTag = position;
            LastDirection = direction;
        }
        ui->sbStop->setEnabled(true);
    }
    // The timer restarts only if nobody stopped it meanwhile and the window is still open.
    SpeedStepRunning = false;
    if (TimerWanted && !Closed)
        Timer1.start();
}

void TEngineForm::ApplyEngineStatus(const EngineStatus &Status)
{
    // A status without a readable speed changes nothing.
    if (!Status.speed)
        return;
    const int reported = *Status.speed;
    // Example: a reported 100 is shown as 28 (bar -28), and TimerTag is set to -28 so the tick
    // sends nothing. A reported speed within range leaves TimerTag as it was, so if it differs the
    // next tick sends the shown speed as a bar move.
    const int speed = std::clamp(reported, SpeedBarMin, SpeedBarMax);
    ui->tbSpeed->setValue(-speed);
    // A speed the bar cannot show (128 steps) is not sent back as the bar's own.
    if (speed != reported)
        TimerTag = -speed;
    // The stop button is enabled whenever the engine is reported moving.
    ui->sbStop->setEnabled(reported != 0);
}

void TEngineForm::ResetFunctionButtons()
{
    for (const auto &info : FunctionButtons) {
        // Only colours and pending switch-offs change; nothing is sent.
        setColour(info->FuncButton, FunctionOffColour);
        info->OffTime = 0;
    }
}

TFuncBtnInfo &TEngineForm::entryOf(const QToolButton *button)
{
    // at() checks the range; tags are indices that stay valid because entries are never removed.
    return *FunctionButtons.at(button->property(TagProperty).toUInt());
}

QToolButton *TEngineForm::AddFunctionButton(int OnDuration, int IconIndex)
{
    // The column widget owns the button and deletes it with itself.
    auto *button = new QToolButton(ui->sbFuncButtonsContents);
    const int tag = int(FunctionButtons.size());
    // Placed below all earlier buttons, hidden ones included, until sbFuncButtonsResize restacks
    // the column.
    button->setGeometry(0, tag * ButtonPitch + ColumnGap, ButtonWidth, ButtonHeight);
    // The icon to the right of the caption.
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // With right-to-left layout, text-beside-icon puts the icon to the right of the caption.
    button->setLayoutDirection(Qt::RightToLeft);
    button->setAutoRaise(true);
    button->setAutoFillBackground(true);
    button->setFocusPolicy(Qt::NoFocus);
    setColour(button, FunctionOffColour);
    button->setText(QStringLiteral("F0"));
    button->setToolTip(QString());
    // The tag equals the index the entry will get in the push_back below.
    button->setProperty(TagProperty, tag);
    connect(button, &QToolButton::clicked, this, [this, button] { FuncBtnClick(button); });
    // Lets eventFilter see its enter and leave events, which drive the selection.
    button->installEventFilter(this);
    button->show();

    auto info = std::make_unique<TFuncBtnInfo>();
    info->OnDuration = OnDuration;
    info->IconIndex = IconIndex;
    info->FuncButton = button;
    FunctionButtons.push_back(std::move(info));
    updateColumnHeight();
    return button;
}

void TEngineForm::updateColumnHeight()
{
    // Example: one visible button at y 2 with height 32 gives bottom 34 and a minimum height of
    // 36.
    int bottom = 0;
    for (const auto &info : FunctionButtons)
        if (!info->FuncButton->isHidden())
            bottom = std::max(bottom, info->FuncButton->geometry().bottom() + 1);
    ui->sbFuncButtonsContents->setMinimumHeight(bottom + ColumnGap);
}

void TEngineForm::FuncBtnClick(QToolButton *button)
{
    const QPointer<TEngineForm> self(this);
    // The button's colour is changed only after the waiting send returns and only if the window is
    // still open; the send's result does not change what the colour becomes.
    TFuncBtnInfo &info = entryOf(button);
    if (isOn(button)) {
        sendCommand(button->text() + QStringLiteral("=0\n"), true);
        if (!self || Closed)
            return;
        setColour(button, FunctionOffColour);
    } else {
        sendCommand(button->text() + QStringLiteral("=1\n"), true);
        if (!self || Closed)
            return;
        setColour(button, FunctionOnColour);
        // Example: OnDuration 500 clicked at time t sets OffTime t + 500, and the first tick at or
        // after that sends "=0".
        if (info.OnDuration > 0)
            info.OffTime = MonotonicMs() + info.OnDuration;
    }
}

void TEngineForm::FuncBtnEnter(QToolButton *button)
{
    // The selection is the last button the pointer entered; the submenus act on it.
    SelectedButton = button;
    setButtonMenusEnabled(true);
    updateDurationTicks();
}

void TEngineForm::sbFuncButtonsMouseEnter()
{
    // The pointer is on the column's free area: no selection, and the button submenus are
    // disabled.
    SelectedButton = nullptr;
    setButtonMenusEnabled(false);
}

void TEngineForm::setButtonMenusEnabled(bool enabled)
{
    pumoFuncBtnValues->menuAction()->setEnabled(enabled);
    pumoFuncBtnIcons->menuAction()->setEnabled(enabled);
    pumuFunctionButtonTime->menuAction()->setEnabled(enabled);
}

void TEngineForm::updateDurationTicks()
{
    if (!SelectedButton)
        return;
    // Ticks exactly the item whose milliseconds equal the button's OnDuration; a value not in
    // OnDurations leaves none ticked.
    const int duration = entryOf(SelectedButton).OnDuration;
    for (QAction *item : DurationItems)
        item->setChecked(item->data().toInt() == duration);
}

void TEngineForm::sbFuncButtonsResize()
{
    int y = ColumnGap;
    // Restacks visible children in children() order from y = 2, closing the gap a hidden button
    // leaves; hidden ones keep their old positions.
    for (QObject *child : ui->sbFuncButtonsContents->children()) {
        auto *control = qobject_cast<QWidget *>(child);
        if (!control || control->isHidden())
            continue;
        control->move(control->x(), y);
        y += ColumnGap + control->height();
    }
    updateColumnHeight();
}

void TEngineForm::pumoAddFunctionButtonClick()
{
    AddFunctionButton(0, -1);
}

void TEngineForm::pumoRemoveFunctionButtonClick()
{
    if (!SelectedButton)
        return;
    // Only hidden: its entry and tag stay, and a function that is on stays on.
    SelectedButton->hide();
    SelectedButton = nullptr;
    setButtonMenusEnabled(false);
    sbFuncButtonsResize();
}

void TEngineForm::pumoChangeWindowTitleClick()
{
    QString text = title();
    if (InputQuery(QStringLiteral("Window Title"), QStringLiteral("Enter new title :"), text))
        setTitle(text);
}

void TEngineForm::pumoChangeEngineAddressClick()
{
    // The title follows a new address only when the title was the old address.
    const bool titleIsAddress = title() == QString::number(EngineAddress);
    QString text = QString::number(EngineAddress);
    const QString prompt = QStringLiteral("Enter address 1..%1 :").arg(MaxEngineAddress);
    if (!InputQuery(QStringLiteral("New Engine Address"), prompt, text))
        return;
    // Any address the decoder standard allows is accepted, also one above the controller's limit.
    const AddressEntry entry = ReadEngineAddress(text, MaxLongEngineAddress, Blanks::Trimmed);
    if (entry.result != AddressEntry::Result::Valid) {
        MessageDlg(QStringLiteral("Invalid engine address: ") + text, MsgKind::Error, MsgButtons::Ok);
        return;
    }
    // Only the address changes; nothing is sent.
    EngineAddress = static_cast<TEngineAddress>(entry.address);
    if (titleIsAddress)
        setTitle(text);
}

void TEngineForm::pumoLargerFormClick()
{
    // Each click multiplies the kept scale by 1.05: two clicks store 1.1025, while the widgets are
    // rounded at each step.
    WindowScale *= 1.05;
    ScaleBy(105, 100);
}

void TEngineForm::MenuItem2Click()
{
    WindowScale *= 0.95;
    ScaleBy(95, 100);
}

void TEngineForm::ChangeFuncBtnValue(QAction *item)
{
    // Choosing the caption the button already has does nothing and reports no change.
    if (!SelectedButton || SelectedButton->text() == item->text())
        return;
    // Nothing is sent; the button keeps its colour.
    SelectedButton->setText(item->text());
    if (OnModified)
        OnModified(item);
}

void TEngineForm::setIcon(QToolButton *button, int iconIndex)
{
    const QPixmap picture = EngineIconPicture(iconIndex);
    // An icon number without a picture clears both the icon and the hint.
    if (picture.isNull()) {
        button->setIcon(QIcon());
        button->setToolTip(QString());
        return;
    }
    button->setIcon(QIcon(picture));
    button->setIconSize(picture.size());
    button->setToolTip(IconNames()[iconIndex]);
}

void TEngineForm::ChangeFuncBtnIcon(QAction *item)
{
    const int iconIndex = item->data().toInt();
    // Choosing the icon the button already has does nothing.
    if (!SelectedButton || entryOf(SelectedButton).IconIndex == iconIndex)
        return;
    entryOf(SelectedButton).IconIndex = iconIndex;
    setIcon(SelectedButton, iconIndex);
    if (OnModified)
        OnModified(item);
}

void TEngineForm::pumoDurationClick(QAction *item)
{
    const int duration = item->data().toInt();
    // OnModified fires only on a real change of the selected button's time.
    if (SelectedButton && entryOf(SelectedButton).OnDuration != duration) {
        entryOf(SelectedButton).OnDuration = duration;
        if (OnModified)
            OnModified(item);
    }
    // Qt ticks an item by itself when it is chosen; the ticks show the selected button's time.
    if (SelectedButton)
        updateDurationTicks();
    else
        item->setChecked(!item->isChecked());
}

void TEngineForm::ScaleBy(int Multiplier, int Divider)
{
    if (Multiplier <= 0 || Divider <= 0)
        return;
    // Each length is rounded half to even: the width 131 at 105/100 is 137.55, giving 138.
    const auto scaled = [=](int value) { return RoundHalfEven(double(value) * Multiplier / Divider); };
    const auto scaleSize = [&](QSize size) { return QSize(scaled(size.width()), scaled(size.height())); };
    const auto scaleGeometry = [&](QWidget *widget) {
        const QRect r = widget->geometry();
        widget->setGeometry(scaled(r.x()), scaled(r.y()), scaled(r.width()), scaled(r.height()));
    };

    QFont font = this->font();
    // A point size is scaled without rounding; a pixel size is rounded and kept at least 1.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * Multiplier / Divider);
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, scaled(font.pixelSize())));
    setFont(font);

    // Both have a fixed width, which holds before the layout has placed them.
    ui->Panel1->setFixedWidth(scaled(ui->Panel1->minimumWidth()));
    ui->tbSpeed->setFixedWidth(scaled(ui->tbSpeed->minimumWidth()));
    for (QToolButton *button : {ui->sbSpeedUp, ui->sbSlowDown, ui->sbStop}) {
        scaleGeometry(button);
        button->setIconSize(scaleSize(button->iconSize()));
    }
    // Every entry, hidden ones included, is scaled.
    for (const auto &info : FunctionButtons) {
        scaleGeometry(info->FuncButton);
        info->FuncButton->setIconSize(scaleSize(info->FuncButton->iconSize()));
    }
    updateColumnHeight();
    // The window's fixed size is scaled last from its current size, so 131 x 143 becomes 138 x 150
    // at 105/100.
    setFixedSize(scaleSize(size()));
}

void TEngineForm::SaveEngineWindow(IniFile &Ini, int Index) const
{
    WriteEngineWindowSection(Ini, Index, Setting());
}

EngineWindowSetting TEngineForm::Setting() const
{
    EngineWindowSetting setting;
    setting.address = EngineAddress;
    setting.top = SavedTop;
    setting.left = SavedLeft;
    setting.title = title();
    setting.windowScale = WindowScale;
    // In the order the buttons were made; removed ones are left out and the rest renumbered.
    for (const auto &info : FunctionButtons) {
        if (info->FuncButton->isHidden())
            continue;
        setting.buttons.append({info->FuncButton->text(), info->OnDuration, info->IconIndex});
    }
    return setting;
}

bool TEngineForm::LoadEngineWindow(const IniFile &Ini, int Index)
{
    const std::optional<EngineWindowSetting> setting = ReadEngineWindowSection(Ini, Index);
    // A section that cannot be read leaves the window untouched.
    if (!setting)
        return false;
    ApplySetting(*setting);
    return true;
}

void TEngineForm::ApplySetting(const EngineWindowSetting &Setting)
{
    // The next speed send names its direction again.
    LastDirection = QChar();
    EngineAddress = Setting.address;
    setTitle(Setting.title);

    // Kept on the screen, measured with the size before any scaling.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen the window's own size is the area, so it is placed at the saved
    // position clamped to 0 and no further.
    const QSize area = screen ? screen->geometry().size() : QSize(width(), height());
    int top = std::max(Setting.top, 0);
    // Example: area height 1080, window height 143, saved top 1000 gives top 937; a window taller
    // than the area ends with a negative top.
    if (top + height() > area.height())
        top = area.height() - height();
    int left = std::max(Setting.left, 0);
    if (left + width() > area.width())
        left = area.width() - width();
    move(left, top);
    SavedTop = top;
    SavedLeft = left;

    WindowScale = Setting.windowScale;
    // The stored scale becomes a whole percentage: 1.1025 gives 110/100. The position was clamped
    // beforehand, with the unscaled size.
    if (WindowScale != 1.0)
        ScaleBy(RoundHalfEven(WindowScale * 100), 100);

    // Existing entries (at least the F0 from FormCreate) take the first saved buttons and the rest
    // are added; unused existing buttons keep their state.
    for (int k = 0; k < Setting.buttons.size(); ++k) {
        const EngineButtonSetting &saved = Setting.buttons[k];
        QToolButton *button;
        if (std::size_t(k) < FunctionButtons.size()) {
            TFuncBtnInfo &info = *FunctionButtons[k];
            info.IconIndex = saved.iconIndex;
            info.OnDuration = saved.onDuration;
            button = info.FuncButton;
        } else {
            button = AddFunctionButton(saved.onDuration, saved.iconIndex);
        }
        // The caption is set for every saved button, existing or new, so it decides which function
        // each one sends.
        button->setText(saved.caption);
        setIcon(button, saved.iconIndex);
    }
}
