/*
 * Runs the control-packet editor window. The constructor numbers each radio group's items by
 * position, builds the function check boxes, narrows the tabs to fit and wires the controls. OK
 * turns the fields of the current page into packet text through the Dcc functions. The
 * multi-function page keeps broadcast and long address exclusive, and relabels its boxes whenever
 * another group is chosen. Resize events from the bottom panel and its editors, caught by the
 * event filter, re-align the labels beside them.
 */
#include "brakmor_pkt.h"
#include "ui_brakmor_pkt.h"

#include "dcc_packet.h"
#include "dialogs.h"
#include "os_utils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QProxyStyle>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

using Common::MsgKind;
using Common::MsgButtons;
using Common::ModalResult;
using Common::LazyWindow;
namespace Dcc = Track::Dcc;

LazyWindow<TBrakmorPacketForm> BrakmorPacketForm;

namespace {

// The function boxes sit in a grid two columns wide with 68 by 24 pixel cells, each box 4 pixels
// narrower and 2 lower than its cell; box 5 lands in column 1, row 2, so at x 8 + 68 = 76 and y 20
// + 48 = 68.
constexpr int BoxColumns = 2;
constexpr int BoxWidth = 68;
constexpr int BoxHeight = 24;

// Items of a radio group carry the id of their position, so the chosen item
// reads as 0, 1, 2 ... and never as one of Qt's negative automatic ids.
QButtonGroup *GroupByPosition(QGroupBox *box, QObject *owner)
{
    auto *group = new QButtonGroup(owner);
    // Only direct children of the box are numbered, in the order findChildren returns them, and
    // that order ties an id to a value elsewhere in the form.
    const QList<QRadioButton *> items = box->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < items.size(); ++i)
        group->addButton(items.at(i), i);
    return group;
}

// The room the style leaves around each tab's caption, narrowed where the
// captions would otherwise fill the editor's width to its very edge.
class SnugTabs final : public QProxyStyle
{
public:
    explicit SnugTabs(int space)
        : space(space)
    {
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_TabBarTabHSpace)
            return space;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    int space;
};

// Free room to the right of the last tab, and the least room around a caption.
constexpr int TabBarMargin = 8;
constexpr int LeastTabSpace = 8;

// Shares the bar's excess width out over its tabs, rounded up: with 392 pixels of room, a bar
// wanting 420 and four tabs, each tab's space shrinks by (28 + 3) / 4 = 7, but never below
// LeastTabSpace, so past that floor the bar stays wider than its room.
void FitTabs(QTabWidget *pages, QObject *owner)
{
    QTabBar *bar = pages->tabBar();
    const int room = pages->width() - TabBarMargin;
    const int excess = bar->sizeHint().width() - room;
    // Returning when there are no tabs also keeps the division below from dividing by zero.
    if (excess <= 0 || bar->count() == 0)
        return;
    const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
    auto *style = new SnugTabs(std::max(LeastTabSpace, space - (excess + bar->count() - 1) / bar->count()));
    // Made after the pages, so deleted after them.
    style->setParent(owner);
    // QWidget::setStyle leaves ownership with the caller, hence the parent set above.
    bar->setStyle(style);
}

} // namespace

TBrakmorPacketForm::TBrakmorPacketForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TBrakmorPacketForm>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(size());
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(12);
    setFont(arial);
    // Run after setFont so the tab bar's size hint is measured in the font the captions will show
    // in.
    FitTabs(ui->PageControl1, this);

    // With ids by position, bbOKClick passes the chosen value and activate items straight to the
    // packet builder, and a group with nothing checked reads as -1.
    rg_BA_Value = GroupByPosition(ui->rg_BA_Value, this);
    rg_BA_Activate = GroupByPosition(ui->rg_BA_Activate, this);
    rgAddressCoding = GroupByPosition(ui->rgAddressCoding, this);
    rg_MF_Group = GroupByPosition(ui->rg_MF_Group, this);
    rgMiscPackets = GroupByPosition(ui->rgMiscPackets, this);

    // Eight boxes, as many names as the largest entries of Dcc::FunctionGroups have.
    for (int i = 0; i < 8; ++i) {
        auto *box = new QCheckBox(ui->cg_MF_Value);
        box->setObjectName(QStringLiteral("cg_MF_Value_%1").arg(i));
        box->setGeometry(
            8 + (i % BoxColumns) * BoxWidth, 20 + (i / BoxColumns) * BoxHeight, BoxWidth - 4, BoxHeight - 2);
        cg_MF_Value.append(box);
    }
    // Labels and shows the boxes for the starting group; with no group checked every box is
    // hidden.
    rg_MF_GroupSelectionChanged();

    ui->edColor->setDialogTitle(QStringLiteral("Select Packet Button Colour"));

    // bbOKClick runs before Close so packet() is already set when the caller resumes.
    connect(ui->bbOK, &QPushButton::clicked, this, [this] {
        bbOKClick();
        Close(ModalResult::Ok);
    });
    connect(ui->bbCancel, &QPushButton::clicked, this, [this] { Close(ModalResult::Cancel); });
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, &TBrakmorPacketForm::PageControl1Change);
    connect(ui->se_EA_Value, &QSpinBox::valueChanged, this, &TBrakmorPacketForm::se_EA_ValueChange);
    // idToggled fires for the item being unchecked as well as the one being checked; acting only
    // on the checked one runs the handler once per change.
    connect(rgAddressCoding, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            rgAddressCodingClick();
    });
    connect(ui->cb_MF_Use_Broadcast, &QCheckBox::toggled, this, &TBrakmorPacketForm::cb_MF_Use_BroadcastChange);
    connect(ui->cb_MF_Use_Long_Address, &QCheckBox::toggled, this,
        &TBrakmorPacketForm::cb_MF_Use_Long_AddressChange);
    connect(rg_MF_Group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            rg_MF_GroupSelectionChanged();
    });

    // These filters route the widgets' resize events to the realigning methods below.
    ui->pnButtons->installEventFilter(this);
    ui->edLabel->installEventFilter(this);
    ui->sePacketSendRepeats->installEventFilter(this);
    ui->edColor->installEventFilter(this);
    pnButtonsResize();
}

TBrakmorPacketForm::~TBrakmorPacketForm() = default;

QList<QCheckBox *> TBrakmorPacketForm::functionBoxes() const
{
    const int id = rg_MF_Group->checkedId();
    if (id < 0)
        return {};
    // A group with N names takes the first N boxes, so box i stands for bit i in FunctionBits.
    return cg_MF_Value.mid(0, Dcc::FunctionGroups().at(static_cast<std::size_t>(id)).boxes.size());
}

bool TBrakmorPacketForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == ui->pnButtons)
            pnButtonsResize();
        else if (watched == ui->edLabel || watched == ui->edColor)
            edLabelResize();
        else if (watched == ui->sePacketSendRepeats)
            sePacketSendRepeatsResize();
    }
    // The event is always passed on, so the filter watches resizes without consuming them.
    return TForm::eventFilter(watched, event);
}

void TBrakmorPacketForm::bbOKClick()
{
    // Cleared first so a page or choice that builds nothing leaves packet() empty rather than
    // holding the previous packet.
    Packet.clear();
    QWidget *page = ui->PageControl1->currentWidget();
    if (page == ui->tbBasic) {
        // The operator's addresses count from 1 and the packet functions from 0, so an entered 1
        // is sent as 0; the extended page does the same.
        Packet = Dcc::BasicAccessoryPacket(static_cast<std::uint16_t>(ui->se_BA_Address->value() - 1),
            rg_BA_Value->checkedId(), rg_BA_Activate->checkedId(), ui->cbBasicAccPktBroadcast->isChecked());
    } else if (page == ui->tbExtended) {
        Packet = ExtendedAccessoryPacket(static_cast<std::uint16_t>(ui->se_EA_Address->value() - 1),
            static_cast<std::uint8_t>(ui->se_EA_Value->value()), ui->cbExtendedAccPktBroadcast->isChecked());
    } else if (page == ui->tbMultiFunction) {
        // On an invalid address the message shows and Packet stays empty; the OK handler still
        // closes the window with Ok afterwards.
        if (MultiFunctionAddressValid()) {
            const int id = rg_MF_Group->checkedId();
            if (id >= 0) {
                const Dcc::FunctionGroup &group = Dcc::FunctionGroups().at(static_cast<std::size_t>(id));
                // Unlike the accessory pages, this address goes in as entered.
                const auto address = static_cast<std::uint16_t>(ui->se_MF_Address->value());
                Packet = group.expansion ? FunctionExpansionPacket(address, group.instruction)
                                         : FunctionGroupPacket(address, group.instruction);
            }
        } else {
            MessageDlg(QStringLiteral("Invalid address."), MsgKind::Error, MsgButtons::Ok);
        }
    }
    // Repeats are added before the miscellaneous texts replace Packet, so those never carry a
    // count; an empty Packet comes back unchanged.
    Packet = Dcc::WithRepeats(Packet, ui->sePacketSendRepeats->value());
    if (page == ui->tbMiscallaneous) {
        // With no item checked, Packet stays empty.
        switch (rgMiscPackets->checkedId()) {
        case 0:
            Packet = QStringLiteral("H");
            break;
        case 1:
            Packet = QStringLiteral("!");
            break;
        case 2:
            Packet = QStringLiteral("X");
            break;
        default:
            break;
        }
    }
}

void TBrakmorPacketForm::PageControl1Change()
{
    // The miscellaneous texts replace any repeat count, so the field is disabled on that page.
    ui->sePacketSendRepeats->setEnabled(ui->PageControl1->currentWidget() != ui->tbMiscallaneous);
}

void TBrakmorPacketForm::se_EA_ValueChange()
{
    ui->lbWarn->setVisible(ui->se_EA_Value->value() > 31);
}

void TBrakmorPacketForm::rgAddressCodingClick()
{
    // The first method would put the highest address on the broadcast.
    const auto coding = rgAddressCoding->checkedId() == 1 ? Dcc::AddressCoding::Method2 : Dcc::AddressCoding::Method1;
    // Any coding choice other than the second item gets Method1's limit, 2043 against 2044;
    // QSpinBox::setMaximum pulls a larger current value down to the new limit.
    ui->se_EA_Address->setMaximum(Dcc::MaxExtendedAccessoryAddress(coding));
}

void TBrakmorPacketForm::cb_MF_Use_BroadcastChange()
{
    // Ticking one of the two boxes unticks the other; the handler of the box being unticked does
    // nothing, so the pair cannot loop.
    if (ui->cb_MF_Use_Broadcast->isChecked())
        ui->cb_MF_Use_Long_Address->setChecked(false);
}

void TBrakmorPacketForm::cb_MF_Use_Long_AddressChange()
{
    if (ui->cb_MF_Use_Long_Address->isChecked())
        ui->cb_MF_Use_Broadcast->setChecked(false);
}

void TBrakmorPacketForm::rg_MF_GroupSelectionChanged()
{
    const int id = rg_MF_Group->checkedId();
    // With no group checked the name list is empty, so every box is hidden.
    const QStringList names
        = id < 0 ? QStringList() : Dcc::FunctionGroups().at(static_cast<std::size_t>(id)).boxes;
    // A new group starts with new boxes, none ticked.
    for (int i = 0; i < cg_MF_Value.size(); ++i) {
        QCheckBox *box = cg_MF_Value.at(i);
        box->setChecked(false);
        box->setText(names.value(i));
        box->setVisible(i < names.size());
    }
}

void TBrakmorPacketForm::edLabelResize()
{
    AlignLabel(ui->lbLabel, ui->edLabel);
    AlignLabel(ui->lbColour, ui->edColor);
}

void TBrakmorPacketForm::pnButtonsResize()
{
    // The editors are aligned to the panel first, and only then are their labels aligned to the
    // editors.
    AlignLabel(ui->sePacketSendRepeats, ui->pnButtons);
    AlignLabel(ui->edLabel, ui->pnButtons);
    AlignLabel(ui->edColor, ui->pnButtons);
    edLabelResize();
    sePacketSendRepeatsResize();
}

void TBrakmorPacketForm::sePacketSendRepeatsResize()
{
    AlignLabel(ui->lbRepeats, ui->sePacketSendRepeats);
}

QString TBrakmorPacketForm::ExtendedAccessoryPacket(std::uint16_t address, std::uint8_t value, bool broadcast) const
{
    Dcc::AddressCoding coding;
    // With no coding chosen only a broadcast is built, whose bytes do not depend on the coding;
    // otherwise the result is empty.
    switch (rgAddressCoding->checkedId()) {
    case 0:
        coding = Dcc::AddressCoding::Method1;
        break;
    case 1:
        coding = Dcc::AddressCoding::Method2;
        break;
    default:
        return broadcast ? Dcc::ExtendedAccessoryPacket(address, value, true, Dcc::AddressCoding::Method1)
                         : QString();
    }
    return Dcc::ExtendedAccessoryPacket(address, value, broadcast, coding);
}

QString TBrakmorPacketForm::FunctionGroupPacket(std::uint16_t address, std::uint8_t instruction) const
{
    return Dcc::FunctionGroupPacket(address, instruction, FunctionBits(), ui->cb_MF_Use_Broadcast->isChecked(),
        ui->cb_MF_Use_Long_Address->isChecked());
}

QString TBrakmorPacketForm::FunctionExpansionPacket(std::uint16_t address, std::uint8_t instruction) const
{
    return Dcc::FunctionExpansionPacket(address, instruction, FunctionBits(), ui->cb_MF_Use_Broadcast->isChecked(),
        ui->cb_MF_Use_Long_Address->isChecked());
}

bool TBrakmorPacketForm::MultiFunctionAddressValid() const
{
    // Broadcast or a long address accepts any address; a short one must be at most 127.
    return Dcc::MultiFunctionAddressValid(ui->cb_MF_Use_Broadcast->isChecked(), ui->se_MF_Address->value(),
        ui->cb_MF_Use_Long_Address->isChecked());
}

std::uint8_t TBrakmorPacketForm::FunctionBits() const
{
    QList<bool> ticked;
    // Only the chosen group's boxes count, box i giving bit i.
    for (const QCheckBox *box : functionBoxes())
        ticked.append(box->isChecked());
    return Dcc::FunctionBits(ticked);
}
