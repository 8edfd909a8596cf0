#include "acc_test.h"
#include "ui_acc_test.h"

#include "clock.h"
#include "commport.h"
#include "dialogs.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QShowEvent>

#include <stdexcept>

using Common::MsgKind;
using Common::MsgButtons;
using Common::ModalResult;
using Common::LazyWindow;

LazyWindow<TAccessoryTestForm> AccessoryTestForm;

namespace {

// A spin edit's value as the operator left it; an empty or unfinished text
// is not a value to run a test with.
int spinValue(QSpinBox *edit)
{
    if (!edit->hasAcceptableInput())
        throw std::runtime_error("no value");
    edit->interpretText();
    return edit->value();
}

} // namespace

TAccessoryTestForm::TAccessoryTestForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TAccessoryTestForm>())
{
    ui->setupUi(this);
    // A fixed border with the system menu only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    // Escape is the Cancel button's key, and does nothing while Cancel is
    // disabled.
    setKeyPreview(true);
    setEscapeCloses(false);
    ui->bbStart->setDefault(true);

    connect(ui->bbStart, &QPushButton::clicked, this, &TAccessoryTestForm::bbStartClick);
    connect(ui->bbCancel, &QPushButton::clicked, this, &TAccessoryTestForm::bbCancelClick);
    connect(ui->bbClose, &QPushButton::clicked, this, [this] { Close(ModalResult::Cancel); });
}

TAccessoryTestForm::~TAccessoryTestForm() = default;

void TAccessoryTestForm::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    // The owner may have cleared the default of every button beneath it.
    ui->bbStart->setDefault(true);
}

bool TAccessoryTestForm::Running() const
{
    return ui->bbCancel->isEnabled();
}

void TAccessoryTestForm::setRunning(bool running)
{
    ui->bbStart->setEnabled(!running);
    ui->bbClose->setEnabled(!running);
    ui->bbCancel->setEnabled(running);
}

void TAccessoryTestForm::bbStartClick()
{
    // Enter reaches the default button even while it is disabled by a run.
    if (Running())
        return;
    if (ui->rbOnOff->isChecked()) {
        setRunning(true);
        RunOnOffTest();
    } else if (ui->rbAllValues->isChecked()) {
        setRunning(true);
        RunAllValuesTest();
    }
    setRunning(false);
}

void TAccessoryTestForm::bbCancelClick()
{
    ui->bbCancel->setEnabled(false);
}

bool TAccessoryTestForm::FormCloseQuery()
{
    return ui->bbClose->isEnabled();
}

bool TAccessoryTestForm::FormTakesKey(const QKeyEvent &event) const
{
    return event.key() == Qt::Key_Escape && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void TAccessoryTestForm::FormKeyDown(QKeyEvent *)
{
    if (ui->bbCancel->isEnabled())
        bbCancelClick();
}

void TAccessoryTestForm::RunOnOffTest()
{
    runTest("01");
}

void TAccessoryTestForm::RunAllValuesTest()
{
    runTest("01234567");
}

void TAccessoryTestForm::runTest(const QByteArray &values)
{
    try {
        // Read once: changes made during the run do not affect it.
        const int first = spinValue(ui->seStartAddr);
        const int last = spinValue(ui->seEndAddr);
        const int delay = spinValue(ui->seDelayTime);
        if (!ComPortForm)
            throw std::runtime_error("no link");

        ComPortForm->SendCommand("!!!");
        for (int address = first; address <= last; ++address) {
            for (const char value : values) {
                // A lost link takes nothing more: the test ends with the
                // link's box, not after every address of the range.
                if (ComPortForm->link().ConnectionLost)
                    return;
                ComPortForm->SendCommand(QByteArray("AC") + QByteArray::number(address) + '=' + value + '\n');
                if (WaitOrCancel(delay))
                    return;
            }
        }
    } catch (const std::exception &) {
        MessageDlg(QStringLiteral("Setup error."), MsgKind::Error, MsgButtons::Ok);
    }
}

bool TAccessoryTestForm::WaitOrCancel(int delayMs)
{
    for (int n = SliceCount(delayMs); n > 0; --n) {
        QCoreApplication::processEvents();
        if (!ui->bbCancel->isEnabled())
            return true;
        Sleep(SliceMs);
    }
    return false;
}
