#include "sm_unit.h"
#include "ui_sm_unit.h"

#include "os_utils.h"
TServiceModeForm *ServiceModeForm = nullptr;

TServiceModeForm::TServiceModeForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TServiceModeForm>())
{
    ui->setupUi(this);
    QFont f = font();
    f.setFamily(DefaultFontName);
    setFont(f);
}

TServiceModeForm::~TServiceModeForm() = default;
