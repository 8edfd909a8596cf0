#include "time_table.h"
#include "ui_time_table.h"

#include "os_utils.h"
TTimeTableForm *TimeTableForm = nullptr;

TTimeTableForm::TTimeTableForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TTimeTableForm>())
{
    ui->setupUi(this);
    QFont f = font();
    f.setFamily(DefaultFontName);
    setFont(f);
}

TTimeTableForm::~TTimeTableForm() = default;
