#include "timeform.h"
#include "ui_timeform.h"

#include "event_editor.h"
#include "os_utils.h"

#include <QShowEvent>

TTimeEditForm *TimeEditForm = nullptr;

TTimeEditForm::TTimeEditForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TTimeEditForm>())
{
    ui->setupUi(this);
    setFixedSize(size());
    // Arial at 12 pixels; unlike the event editors it keeps that font.
    SetEditorFont(this);
    ui->bbOK->setDefault(true);
    connect(ui->bbOK, &QPushButton::clicked, this, [this] {
        ui->seTime->interpretText();
        Close(ModalResult::Ok);
    });
    connect(ui->bbCancel, &QPushButton::clicked, this, [this] { Close(ModalResult::Cancel); });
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
