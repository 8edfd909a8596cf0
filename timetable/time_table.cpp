#include "time_table.h"
#include "ui_time_table.h"

#include "commport.h"
#include "os_utils.h"

#include <QShowEvent>

TTimeTableForm *TimeTableForm = nullptr;

TTimeTableForm::TTimeTableForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TTimeTableForm>())
{
    ui->setupUi(this);
    SetDefaultFont(this);
}

TTimeTableForm::~TTimeTableForm() = default;

void TTimeTableForm::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    if (event->spontaneous())
        return;
    // The caption names the controller this window drives.
    setWindowTitle(QStringLiteral("Time Table - ") + QString::fromLatin1(ComPortForm->ControllerVersion));
}
