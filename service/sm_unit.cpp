#include "sm_unit.h"
#include "ui_sm_unit.h"

#include "commport.h"
#include "os_utils.h"

#include <QShowEvent>

TServiceModeForm *ServiceModeForm = nullptr;

TServiceModeForm::TServiceModeForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TServiceModeForm>())
{
    ui->setupUi(this);
    SetDefaultFont(this);
}

TServiceModeForm::~TServiceModeForm() = default;

void TServiceModeForm::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    if (event->spontaneous())
        return;
    // The caption names the controller this window drives.
    setWindowTitle(QStringLiteral("Service Mode - ") + QString::fromLatin1(ComPortForm->ControllerVersion));
}
