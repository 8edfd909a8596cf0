#pragma once

#include "controller_link.h"
#include "form.h"
#include "lazy_window.h"

#include <memory>

namespace Ui {
class TComPortForm;
}

// The configuration window. It owns the one connection to the controller
// (through its link), reads the controller's version and settings, and
// keeps the controller limits that the work windows read. It lives from
// start-up to the end of the program; its destruction closes the link.
class TComPortForm : public TForm
{
    Q_OBJECT

public:
    explicit TComPortForm(QWidget *parent = nullptr);
    ~TComPortForm() override;

    Ui::TComPortForm *form() const { return ui.get(); }
    Link::ControllerLink &link() { return Link; }

    // Link operations, used by every window.
    void SendCommand(const QByteArray &Cmd) { Link.SendCommand(Cmd); }
    bool ReadLine(QByteArray &Line) { return Link.ReadLine(Line); }
    void DrainReplies() { Link.DrainReplies(); }
    void QueueCommand(const QByteArray &Cmd, int Slots, bool Wait) { Link.QueueCommand(Cmd, Slots, Wait); }
    void FlushCommandQueue() { Link.FlushCommandQueue(); }
    bool HasADC() const { return Link.HasADC; }
    // Which connection is open: a number of its own for each, from 1 on,
    // that stays while it is open; 0 while none is, also once it was lost.
    // What a window kept from one connection it drops when this changes.
    quint64 ConnectionNumber() const { return Link.IsOpen() ? connectionsClosed + 1 : 0; }

    bool CheckControllerVersion();
    bool ReadControllerStatus(bool ShowError);
    void ParseControllerSettings(const QByteArray &line);
    void SetOverloadCurrent(bool Service);

    // Handlers.
    void PageControl1Change(int index);
    void btnSerialConnect1Click();
    void btnSerialConnectClick();
    void btnWifiConnectClick();
    void bbOKClick();
    void bbTestSerialClick();

    // Controller facts and limits, read by the other windows.
    QByteArray ControllerVersion; // the version line as received
    bool Ready = false; // the configuration was accepted with OK
    int MaxEngineAddress = 0; // 10239 in long-address mode, else 127
    int MaxSpeedStep = 0; // 126 with 128 speed steps, else 28
    int TrackOutputs = 0; // 2, or 1 with "-OP1"
    char ADCType = '1'; // "1", "2" or "3"; meaningful only with HasADC
    bool HasINA219 = false; // the controller reported a current sensor
    double MaxAmps = 0.0;
    int OverloadmA = 0; // the overload current last sent
    bool DebugMode = false; // "-debug" among the command-line arguments

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    // Each time it is shown, the window stands centred on the main window.
    void centreOnMainWindow();
    // Every connect begins with it; the next connection has a new number.
    void CloseConnection()
    {
        Link.CloseConnection();
        ++connectionsClosed;
    }
    void setSettingsPagesEnabled(bool enabled);
    // The option boxes of the settings page, in a column at its right.
    void placeOptionBoxes();
    void afterConnect();

    std::unique_ptr<Ui::TComPortForm> ui;
    Link::ControllerLink Link;
    quint64 connectionsClosed = 0;
};

extern Common::LazyWindow<TComPortForm> ComPortForm;

// The error shown when the WiFi address is not dotted IPv4 (nothing is pinged then).
QString InvalidAddressMessage(const QString &address);
