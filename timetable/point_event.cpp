#include "point_event.h"
#include "ui_point_event.h"

#include "os_utils.h"
TPointEventForm *PointEventForm = nullptr;

TPointEventForm::TPointEventForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TPointEventForm>())
{
    ui->setupUi(this);
    SetDefaultFont(this);
}

TPointEventForm::~TPointEventForm() = default;
