#include "brakmor_pkt.h"
#include "ui_brakmor_pkt.h"

TBrakmorPacketForm *BrakmorPacketForm = nullptr;

TBrakmorPacketForm::TBrakmorPacketForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TBrakmorPacketForm>())
{
    ui->setupUi(this);
}

TBrakmorPacketForm::~TBrakmorPacketForm() = default;
