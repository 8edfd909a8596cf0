/*
 * Builds and drives the engine-event editor. The constructor lays out the generated form, fills
 * the command list, wires a context menu on the address list to the rename action and the OK and
 * Cancel buttons, then sizes both lists to whole rows. Each show the program itself triggers
 * refills an empty address list with default names and restores the saved address and command
 * selections. OK reads back the spin boxes and stores the chosen indices for the next opening. A
 * rename that changes an entry emits NamesChanged.
 */
#include "eng_event.h"
#include "ui_eng_event.h"

#include "event_editor.h"
#include "os_utils.h"
#include "timetable_events.h"

#include <QListWidget>
#include <QMenu>
#include <QShowEvent>

using Common::LazyWindow;

LazyWindow<TEngineEventForm> EngineEventForm;

namespace {

// Between the foot of the lists and the panel below them.
constexpr int ListGap = 4;

} // namespace

TEngineEventForm::TEngineEventForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TEngineEventForm>())
{
    ui->setupUi(this);
    // Freezes the window at the size the generated form gave it, before the list heights below are
    // worked out from Panel1's position.
    setFixedSize(size());
    ui->lbEngCmd->addItems(EngineCommandNames());

    pumuEngine = new QMenu(this);
    pumoNameEngineForAddress = pumuEngine->addAction(QStringLiteral("Name Engine For Address"));
    connect(pumoNameEngineForAddress, &QAction::triggered, this,
        &TEngineEventForm::pumoNameEngineForAddressClick);
    connect(ui->lbEngAddress, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &at) { pumuEngine->popup(ui->lbEngAddress->viewport()->mapToGlobal(at)); });

    ConnectOkCancel(this, ui->bbOK, ui->bbCancel, [this] { bbOKClick(); });
    KeepLabelAligned(ui->lbComment, ui->edComment);
    KeepLabelAligned(ui->lbTime, ui->seTime);
    FormCreate();
    // Titled, and ending a few pixels above the panel below.
    for (QListWidget *list : {ui->lbEngAddress, ui->lbEngCmd})
        ShowWholeRows(list, ui->Panel1->y() - ListGap);
}

TEngineEventForm::~TEngineEventForm() = default;

void TEngineEventForm::FormCreate()
{
    SetEditorFont(this);
    SetDefaultFont(this);
    SelectedIndex = 0;
}

QStringList TEngineEventForm::Names() const
{
    return EntryTexts(ui->lbEngAddress);
}

void TEngineEventForm::FillEngineList()
{
    if (ui->lbEngAddress->count() == 0)
        ui->lbEngAddress->addItems(DefaultNames(MaxEngineAddress));
}

void TEngineEventForm::SetNames(const QStringList &names)
{
    SetEntryTexts(ui->lbEngAddress, names);
}

void TEngineEventForm::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    // Only shows the program triggers refresh the lists; a spontaneous show, one that comes from
    // the window system, leaves the operator's current selection alone.
    if (!event->spontaneous())
        FormShow();
}

void TEngineEventForm::FormShow()
{
    // The owner may have cleared the default of every button beneath it.
    ui->bbOK->setDefault(true);
    // Runs before SelectEntry so that a first showing has entries for SelectedIndex to select; an
    // index past the end selects none.
    FillEngineList();
    SelectEntry(ui->lbEngAddress, SelectedIndex);
    SelectEntry(ui->lbEngCmd, CommandIndex);
}

void TEngineEventForm::bbOKClick()
{
    // interpretText takes in text typed but not yet committed in the spin boxes, so the values
    // read after OK include it.
    ui->seTime->interpretText();
    ui->seSpeed->interpretText();
    // -1 when nothing is selected, which the next FormShow turns into no selection.
    SelectedIndex = SelectedEntry(ui->lbEngAddress);
    CommandIndex = SelectedEntry(ui->lbEngCmd);
}

void TEngineEventForm::pumoNameEngineForAddressClick()
{
    if (RenameSelectedEntry(ui->lbEngAddress))
        emit NamesChanged();
}
