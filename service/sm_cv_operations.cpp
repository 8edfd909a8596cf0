// The service-mode window's operations on single CVs: one CV, CV29, the
// long address, maker and version, decoder resets and the acknowledge pulse
// offset. Each runs the guard first and waits through SendAndWait; the
// values read come back through HandleServiceReply.
#include "sm_unit.h"
#include "ui_sm_unit.h"

#include "commport.h"
#include "dialogs.h"
#include "sm_values.h"

#include <QCoreApplication>

using Common::MsgKind;
using Common::MsgButtons;
using Service::LongAddressCVs;
using Service::APOCheck;
using Service::APOEntry;

namespace {

// The callers' time-outs, in ms.
constexpr int ReadTimeoutMs = 3200;
// Each of the two reads of a long address gets this time-out, so a decoder that never answers
// costs up to 3000 ms before CV18 is skipped.
constexpr int LongAddressReadTimeoutMs = 3000;
// A write waits at most 300 ms for its reply, and no caller checks whether the reply came.
constexpr int WriteTimeoutMs = 300;

} // namespace

void TServiceModeForm::btnCVReadClick()
{
    // A refused guard has already warned, and the button is left as it was.
    if (!CanOperate(true))
        return;
    Operation operation(*this);
    ui->btnCVRead->setEnabled(false);
    // Cleared first, so a read that gets no reply leaves the box empty; HandleServiceReply fills
    // it when the reply's CV equals the spin box's number.
    ui->edCVValue->clear();
    SendAndWait(ReadCVCommand(ui->seCVNumber->value()), ReadTimeoutMs);
    ui->btnCVRead->setEnabled(true);
}

void TServiceModeForm::btnCVWriteClick()
{
    if (!CanOperate(false))
        return;
    Operation operation(*this);
    ui->btnCVWrite->setEnabled(false);
    const QString typed = ui->edCVValue->text();
    const std::optional<int> value = CVValueFromText(typed);
    const int cv = ui->seCVNumber->value();
    // Text that CVValueFromText rejects sends nothing; the warning shows the text as typed.
    if (!value) {
        warn(QStringLiteral("CV value invalid ") + typed);
    } else {
        // Only a notice: the write goes ahead once the box is dismissed.
        if (cv == 7 || cv == 8)
            MessageDlg(QStringLiteral("CV ") + QString::number(cv)
                    + QStringLiteral(" maybe read only.\r\nWrite attempt will be made."),
                MsgKind::Information, MsgButtons::Ok);
        SendAndWait(WriteCVCommand(cv, *value), WriteTimeoutMs);
    }
    ui->btnCVWrite->setEnabled(true);
}

void TServiceModeForm::btnReadCV29Click()
{
    if (!CanOperate(true))
        return;
    Operation operation(*this);
    ui->btnReadCV29->setEnabled(false);
    SendAndWait(ReadCVCommand(29), ReadTimeoutMs);
    ui->btnReadCV29->setEnabled(true);
}

void TServiceModeForm::btnWriteCV29Click()
{
    if (!CanOperate(false))
        return;
    Operation operation(*this);
    ui->btnWriteCV29->setEnabled(false);
    // The six boxes are handed over as bits 0 to 5, in that order.
    const CV29Bits bits {ui->cbCV29_Bit0->isChecked(), ui->cbCV29_Bit1->isChecked(),
        ui->cbCV29_Bit2->isChecked(), ui->cbCV29_Bit3->isChecked(), ui->cbCV29_Bit4->isChecked(),
        ui->cbCV29_Bit5->isChecked()};
    SendAndWait(WriteCVCommand(29, CV29ValueOf(bits)), WriteTimeoutMs);
    ui->btnWriteCV29->setEnabled(true);
}

void TServiceModeForm::btnReadLongAddrClick()
{
    if (!CanOperate(true))
        return;
    Operation operation(*this);
    ui->btnReadLongAddr->setEnabled(false);
    SendAndWait(ReadCVCommand(17), LongAddressReadTimeoutMs);
    // ReplyReceived is true only if a reply for CV17 itself came within the time-out; otherwise
    // CV18 is not read and the address box keeps its value.
    if (Path.ReplyReceived) {
        // Copied now, because the CV18 read overwrites LastCVValue.
        const int cv17 = Path.LastCVValue;
        SendAndWait(ReadCVCommand(18), LongAddressReadTimeoutMs);
        if (Path.ReplyReceived) {
            const int cv18 = Path.LastCVValue;
            // A pair that LongAddressFromCVs rejects leaves the address box unchanged and names
            // both values in the warning.
            if (const std::optional<int> address = LongAddressFromCVs(cv17, cv18))
                ui->seLongAddress->setValue(*address);
            else
                warn(QStringLiteral(
                    "CV17 = %1 and CV18 = %2 hold no long address (CV17 must lie in 192 to 231).")
                         .arg(cv17)
                         .arg(cv18));
        }
    }
    ui->btnReadLongAddr->setEnabled(true);
}

void TServiceModeForm::btnWriteLongAddrClick()
{
    if (!CanOperate(false))
        return;
    Operation operation(*this);
    ui->btnWriteLongAddr->setEnabled(false);
    const LongAddressCVs cvs = LongAddressToCVs(ui->seLongAddress->value());
    // CV18 is written whatever became of the CV17 write, because neither reply is checked.
    SendAndWait(WriteCVCommand(17, cvs.cv17), WriteTimeoutMs);
    Path.WaitWhileCommandPending();
    SendAndWait(WriteCVCommand(18, cvs.cv18), WriteTimeoutMs);
    ui->btnWriteLongAddr->setEnabled(true);
}

void TServiceModeForm::btnReadMakerClick()
{
    if (!CanOperate(true))
        return;
    Operation operation(*this);
    ui->btnReadMaker->setEnabled(false);
    ui->edMaker->clear();
    ui->edModel->clear();
    // The CV8 reply fills the maker box through ManufacturerName, and the CV7 reply fills the
    // model box with its decimal value.
    SendAndWait(ReadCVCommand(8), ReadTimeoutMs);
    QCoreApplication::processEvents();
    SendAndWait(ReadCVCommand(7), ReadTimeoutMs);
    ui->btnReadMaker->setEnabled(true);
}

void TServiceModeForm::btnGenResetClick()
{
    if (!CanOperate(false))
        return;
    Operation operation(*this);
    ui->btnGenReset->setEnabled(false);
    SendAndWait(WriteCVCommand(8, 8), WriteTimeoutMs);
    ui->btnGenReset->setEnabled(true);
}

void TServiceModeForm::WriteDecoderReset(int cv, int value, int seconds)
{
    if (!CanOperate(false))
        return;
    Operation operation(*this);
    SendAndWait(WriteCVCommand(cv, value), WriteTimeoutMs);
    // The notice appears after the write whether or not a reply came, with the seconds given by
    // the caller.
    MessageDlg(DecoderResetMessage(seconds), MsgKind::Information, MsgButtons::Ok);
}

void TServiceModeForm::btnSetAPOClick()
{
    // Only busy() is checked: the command goes straight to the port, outside the pending slot, so
    // neither power nor overload stops it.
    if (busy())
        return;
    // APOValue holds the last accepted entry (40 after FormCreate), so the dialog offers it again.
    QString text = APOValue;
    if (!InputQuery(QStringLiteral("Set APO"),
            QStringLiteral("Enter APO value in milli-amps (default 40mA) :"), text))
        return;
    const APOEntry entry = CheckAPO(text);
    switch (entry.check) {
    case APOCheck::NotANumber:
        MessageDlg(QStringLiteral("Invalid number: ") + text, MsgKind::Error, MsgButtons::Ok);
        return;
    case APOCheck::OutOfRange:
        MessageDlg(QStringLiteral("APO range limited to 10mA to 80mA only."), MsgKind::Error, MsgButtons::Ok);
        return;
    case APOCheck::Ok:
        break;
    }
    // Stored only once CheckAPO has accepted it; a refused entry keeps the previous value.
    APOValue = text;
    ComPortForm->SendCommand(APOCommand(entry.value));
}
