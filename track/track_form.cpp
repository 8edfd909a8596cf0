#include "track_form.h"
#include "ui_track_form.h"

#include "commport.h"
#include "os_utils.h"

#include <QShowEvent>

TTrackForm *TrackForm = nullptr;

TTrackForm::TTrackForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TTrackForm>())
{
    ui->setupUi(this);
    SetDefaultFont(this);
}

TTrackForm::~TTrackForm() = default;

void TTrackForm::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    if (event->spontaneous())
        return;
    // The caption names the controller this window drives.
    setWindowTitle(QStringLiteral("Track Control - ") + QString::fromLatin1(ComPortForm->ControllerVersion));
}
