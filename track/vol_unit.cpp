#include "vol_unit.h"
#include "ui_vol_unit.h"

TVolumeForm *VolumeForm = nullptr;

TVolumeForm::TVolumeForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TVolumeForm>())
{
    ui->setupUi(this);
}

TVolumeForm::~TVolumeForm() = default;
