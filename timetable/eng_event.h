#pragma once

#include "form.h"

#include <memory>

namespace Ui {
class TEngineEventForm;
}

// The engine-event editor of the timetable.
class TEngineEventForm : public TForm
{
    Q_OBJECT

public:
    explicit TEngineEventForm(QWidget *parent = nullptr);
    ~TEngineEventForm() override;

    Ui::TEngineEventForm *form() const { return ui.get(); }

private:
    std::unique_ptr<Ui::TEngineEventForm> ui;
};

extern TEngineEventForm *EngineEventForm;
