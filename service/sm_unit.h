#pragma once

#include "form.h"

#include <memory>

namespace Ui {
class TServiceModeForm;
}

// The service-mode window: decoder programming on the programming track.
class TServiceModeForm : public TForm
{
    Q_OBJECT

public:
    explicit TServiceModeForm(QWidget *parent = nullptr);
    ~TServiceModeForm() override;

    Ui::TServiceModeForm *form() const { return ui.get(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TServiceModeForm> ui;
};

extern TServiceModeForm *ServiceModeForm;
