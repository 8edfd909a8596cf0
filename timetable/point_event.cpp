/*
 * Builds and drives the point-event editor. The constructor adds radio buttons for the values 0 to
 * 7 in one button group, wires the address list's context menu to the rename action and the OK and
 * Cancel buttons, and sizes the list to whole rows. FormCreate fills the list with PointCount
 * default names, which SetNames later replaces. Each show the program triggers restores the saved
 * address selection, and OK stores it back. A rename that changes an entry emits NamesChanged.
 */
#include "point_event.h"
#include "ui_point_event.h"

#include "event_editor.h"
#include "os_utils.h"
#include "timetable_events.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QShowEvent>

using Common::LazyWindow;

LazyWindow<TPointEventForm> PointEventForm;

TPointEventForm::TPointEventForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TPointEventForm>())
{
    ui->setupUi(this);
    setFixedSize(size());

    // The eight values in two columns, "0" to "3" and "4" to "7".
    directionGroup = new QButtonGroup(this);
    auto *grid = new QGridLayout(ui->rgPointDirection);
    for (int value = 0; value <= 7; ++value) {
        auto *button = new QRadioButton(QString::number(value), ui->rgPointDirection);
        button->setObjectName(QStringLiteral("rbValue%1").arg(value));
        // Each button's id equals its value, so checkedId() gives the value directly, or -1 when
        // none is checked.
        directionGroup->addButton(button, value);
        // value % 4 is the row and value / 4 the column; for example, 6 goes to row 2, column 1.
        grid->addWidget(button, value % 4, value / 4);
    }

    pumuPoints = new QMenu(this);
    pumoNamePointsForAddress = pumuPoints->addAction(QStringLiteral("Name Points For Address"));
    connect(
        pumoNamePointsForAddress, &QAction::triggered, this, &TPointEventForm::pumoNamePointsForAddressClick);
    connect(ui->lbPointAddress, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &at) { pumuPoints->popup(ui->lbPointAddress->viewport()->mapToGlobal(at)); });

    ConnectOkCancel(this, ui->bbOK, ui->bbCancel, [this] { bbOKClick(); });
    KeepLabelAligned(ui->lbComment, ui->edComment);
    KeepLabelAligned(ui->lbTime, ui->seTime);
    FormCreate();
    // bottom is the list's present foot, so its height is rounded down to whole rows.
    ShowWholeRows(ui->lbPointAddress, ui->lbPointAddress->y() + ui->lbPointAddress->height());
}

TPointEventForm::~TPointEventForm() = default;

void TPointEventForm::FormCreate()
{
    SetEditorFont(this);
    SetDefaultFont(this);
    ui->lbPointAddress->addItems(DefaultNames(PointCount));
    // The editor starts with value 0 checked.
    SetPointDirection(0);
    SelectedIndex = 0;
}

QStringList TPointEventForm::Names() const
{
    return EntryTexts(ui->lbPointAddress);
}

void TPointEventForm::SetNames(const QStringList &names)
{
    SetEntryTexts(ui->lbPointAddress, names);
}

int TPointEventForm::PointDirection() const
{
    return directionGroup->checkedId();
}

void TPointEventForm::SetPointDirection(int index)
{
    // button() returns null for ids outside 0 to 7, such as -1, which falls through to unchecking
    // all.
    if (QAbstractButton *button = directionGroup->button(index)) {
        button->setChecked(true);
        return;
    }
    // No value chosen: an exclusive group cannot uncheck its last button.
    directionGroup->setExclusive(false);
    for (QAbstractButton *button : directionGroup->buttons())
        button->setChecked(false);
    // Exclusivity comes back straight away, so the operator can still check only one value.
    directionGroup->setExclusive(true);
}

void TPointEventForm::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    // Spontaneous shows, which come from the window system, keep the operator's selection.
    if (!event->spontaneous())
        FormShow();
}

void TPointEventForm::FormShow()
{
    // The owner may have cleared the default of every button beneath it.
    ui->bbOK->setDefault(true);
    SelectEntry(ui->lbPointAddress, SelectedIndex);
}

void TPointEventForm::bbOKClick()
{
    // Takes in time text typed but not yet committed before the caller reads it.
    ui->seTime->interpretText();
    // -1 when no point is selected; the next FormShow then selects none.
    SelectedIndex = SelectedEntry(ui->lbPointAddress);
}

void TPointEventForm::pumoNamePointsForAddressClick()
{
    // A rename that leaves the text unchanged, is cancelled or is refused emits nothing.
    if (RenameSelectedEntry(ui->lbPointAddress))
        emit NamesChanged();
}
