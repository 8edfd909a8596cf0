#pragma once

#include "form.h"

#include <memory>

namespace Ui {
class TMultiCVForm;
}

// The progress window of multi-CV transfers.
class TMultiCVForm : public TForm
{
    Q_OBJECT

public:
    explicit TMultiCVForm(QWidget *parent = nullptr);
    ~TMultiCVForm() override;

    Ui::TMultiCVForm *form() const { return ui.get(); }

private:
    std::unique_ptr<Ui::TMultiCVForm> ui;
};

extern TMultiCVForm *MultiCVForm;
