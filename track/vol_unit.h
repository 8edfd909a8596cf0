#pragma once

#include "form.h"

#include <memory>

namespace Ui {
class TVolumeForm;
}

// The volume window of the selected engine.
class TVolumeForm : public TForm
{
    Q_OBJECT

public:
    explicit TVolumeForm(QWidget *parent = nullptr);
    ~TVolumeForm() override;

    Ui::TVolumeForm *form() const { return ui.get(); }

private:
    std::unique_ptr<Ui::TVolumeForm> ui;
};

extern TVolumeForm *VolumeForm;
