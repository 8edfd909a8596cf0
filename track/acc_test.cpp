#include "acc_test.h"
#include "ui_acc_test.h"

TAccessoryTestForm *AccessoryTestForm = nullptr;

TAccessoryTestForm::TAccessoryTestForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TAccessoryTestForm>())
{
    ui->setupUi(this);
}

TAccessoryTestForm::~TAccessoryTestForm() = default;
