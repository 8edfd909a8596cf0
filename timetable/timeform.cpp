#include "timeform.h"
#include "ui_timeform.h"

#include "event_editor.h"
#include "os_utils.h"

#include <QShowEvent>

using Common::LazyWindow;

LazyWindow<TTimeEditForm> TimeEditForm;

TTimeEditForm::TTimeEditForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TTimeEditForm>())
{
    ui->setupUi(this);
    setFixedSize(size());
    // Arial at 12 pixels; unlike the event editors it keeps that font.
    SetEditorFont(this);
    ConnectOkCancel(this, ui->bbOK, ui->bbCancel, [this] { ui->seTime->interpretText(); });
}

TTimeEditForm::~TTimeEditForm() = default;

void TTimeEditForm::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TTimeEditForm::FormShow()
{
    // The owner may have cleared the default of every button beneath it.
    ui->bbOK->setDefault(true);
    AlignLabel(ui->lbTime, ui->seTime);
}
