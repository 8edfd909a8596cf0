#pragma once

#include "form.h"
#include "lazy_window.h"

#include <memory>

namespace Ui {
class TTimeEditForm;
}

// The time editor of the timetable: one time, under a caption its caller sets.
class TTimeEditForm : public TForm
{
    Q_OBJECT

public:
    explicit TTimeEditForm(QWidget *parent = nullptr);
    ~TTimeEditForm() override;

    Ui::TTimeEditForm *form() const { return ui.get(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();

    std::unique_ptr<Ui::TTimeEditForm> ui;
};

extern Common::LazyWindow<TTimeEditForm> TimeEditForm;
