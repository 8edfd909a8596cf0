#include "multi_cv.h"
#include "ui_multi_cv.h"

#include "os_utils.h"
TMultiCVForm *MultiCVForm = nullptr;

TMultiCVForm::TMultiCVForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TMultiCVForm>())
{
    ui->setupUi(this);
    SetDefaultFont(this);
}

TMultiCVForm::~TMultiCVForm() = default;
