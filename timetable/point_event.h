#pragma once

#include "form.h"

#include <memory>

namespace Ui {
class TPointEventForm;
}

// The point-event editor of the timetable.
class TPointEventForm : public TForm
{
    Q_OBJECT

public:
    explicit TPointEventForm(QWidget *parent = nullptr);
    ~TPointEventForm() override;

    Ui::TPointEventForm *form() const { return ui.get(); }

private:
    std::unique_ptr<Ui::TPointEventForm> ui;
};

extern TPointEventForm *PointEventForm;
