#pragma once

#include "form.h"

#include <memory>

namespace Ui {
class TTimeTableForm;
}

// The timetable window: the event grid and the play loop.
class TTimeTableForm : public TForm
{
    Q_OBJECT

public:
    explicit TTimeTableForm(QWidget *parent = nullptr);
    ~TTimeTableForm() override;

    Ui::TTimeTableForm *form() const { return ui.get(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TTimeTableForm> ui;
};

extern TTimeTableForm *TimeTableForm;
