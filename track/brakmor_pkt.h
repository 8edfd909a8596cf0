#pragma once

#include "form.h"

#include <memory>

namespace Ui {
class TBrakmorPacketForm;
}

// The control-packet editor.
class TBrakmorPacketForm : public TForm
{
    Q_OBJECT

public:
    explicit TBrakmorPacketForm(QWidget *parent = nullptr);
    ~TBrakmorPacketForm() override;

    Ui::TBrakmorPacketForm *form() const { return ui.get(); }

private:
    std::unique_ptr<Ui::TBrakmorPacketForm> ui;
};

extern TBrakmorPacketForm *BrakmorPacketForm;
