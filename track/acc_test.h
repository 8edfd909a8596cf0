#pragma once

#include "form.h"

#include <memory>

namespace Ui {
class TAccessoryTestForm;
}

// The accessory test window.
class TAccessoryTestForm : public TForm
{
    Q_OBJECT

public:
    explicit TAccessoryTestForm(QWidget *parent = nullptr);
    ~TAccessoryTestForm() override;

    Ui::TAccessoryTestForm *form() const { return ui.get(); }

private:
    std::unique_ptr<Ui::TAccessoryTestForm> ui;
};

extern TAccessoryTestForm *AccessoryTestForm;
