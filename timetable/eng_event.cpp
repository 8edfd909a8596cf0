#include "eng_event.h"
#include "ui_eng_event.h"

#include "os_utils.h"
TEngineEventForm *EngineEventForm = nullptr;

TEngineEventForm::TEngineEventForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TEngineEventForm>())
{
    ui->setupUi(this);
    SetDefaultFont(this);
}

TEngineEventForm::~TEngineEventForm() = default;
