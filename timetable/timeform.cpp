#include "timeform.h"
#include "ui_timeform.h"

TTimeEditForm *TimeEditForm = nullptr;

TTimeEditForm::TTimeEditForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TTimeEditForm>())
{
    ui->setupUi(this);
}

TTimeEditForm::~TTimeEditForm() = default;
