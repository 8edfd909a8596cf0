#pragma once

#include "form.h"

#include <memory>

namespace Ui {
class TTrackForm;
}

// The operating window: track picture, point and packet controls, the engine panel.
class TTrackForm : public TForm
{
    Q_OBJECT

public:
    explicit TTrackForm(QWidget *parent = nullptr);
    ~TTrackForm() override;

    Ui::TTrackForm *form() const { return ui.get(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TTrackForm> ui;
};

extern TTrackForm *TrackForm;
