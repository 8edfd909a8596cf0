#include "track_form.h"
#include "ui_track_form.h"

#include "os_utils.h"
TTrackForm *TrackForm = nullptr;

TTrackForm::TTrackForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TTrackForm>())
{
    ui->setupUi(this);
    QFont f = font();
    f.setFamily(DefaultFontName);
    setFont(f);
}

TTrackForm::~TTrackForm() = default;
