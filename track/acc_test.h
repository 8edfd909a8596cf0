#pragma once

#include "form.h"
#include "lazy_window.h"

#include <QByteArray>

#include <memory>

namespace Ui {
class TAccessoryTestForm;
}

// The accessory test window: sends every output value of a test to each
// accessory address of a range in turn, waiting after each, so that the
// operator can watch the decoders answer. The operating window opens it
// modally with its own timer stopped, so the window writes to the link
// alone and reads nothing.
//
// Its components are its state: a test runs while Cancel is enabled, and
// disabling Cancel is the request to stop. While a test runs the window
// refuses to close, whichever way it is asked.
class TAccessoryTestForm : public TForm
{
    Q_OBJECT

public:
    explicit TAccessoryTestForm(QWidget *parent = nullptr);
    ~TAccessoryTestForm() override;

    Ui::TAccessoryTestForm *form() const { return ui.get(); }

    // The wait after each command is taken in slices of this length, events
    // served between them, so Cancel acts within one slice.
    static constexpr int SliceMs = 20;
    // The slices a delay is waited in: the delay taken up to whole slices.
    static constexpr int SliceCount(int delayMs) { return (delayMs + SliceMs - 1) / SliceMs; }

    bool Running() const;

    void bbStartClick();
    void bbCancelClick();

protected:
    bool FormCloseQuery() override;
    bool FormTakesKey(const QKeyEvent &event) const override;
    void FormKeyDown(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The test with the given output values, in ascending order.
    void runTest(const QByteArray &values);
    void RunOnOffTest();
    void RunAllValuesTest();
    // True when the test was cancelled during the wait.
    bool WaitOrCancel(int delayMs);
    void setRunning(bool running);

    std::unique_ptr<Ui::TAccessoryTestForm> ui;
};

extern Common::LazyWindow<TAccessoryTestForm> AccessoryTestForm;
