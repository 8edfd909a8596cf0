#pragma once

#include "controller_error_box.h"
#include "controller_link.h"
#include "dialogs.h"
#include "engine_table.h"
#include "form.h"
#include "layout_file.h"
#include "lazy_window.h"
#include "track_board.h"
#include "track_tick.h"

#include <QColor>
#include <QList>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QPushButton;
class TEngineForm;

namespace Track {
class TrackPanelEvents;
} // namespace Track

namespace Ui {
class TTrackForm;
}

// The operating window: the engine panel and its engine buttons on the
// left, the track picture with its point and packet controls on the right,
// the track power and current at the bottom left. The program creates it
// once; the main window shows it modally, and it stays usable with the
// communications window and the engine windows beside it.
//
// The window writes to the controller only from its 50 ms tick (TrackTick),
// apart from the operating mode sent when it is shown and the few replies
// that the tick's reply handlers send at once. Everything else it and its
// engine windows do is queued there or left as state for the next tick.
class TTrackForm : public TForm, public Track::TrackPictureState, private Track::TrackTickHost
{
    Q_OBJECT

public:
    explicit TTrackForm(QWidget *parent = nullptr);
    ~TTrackForm() override;

    Ui::TTrackForm *form() const { return ui.get(); }

    // Colours of state.
    static constexpr QRgb Lime = 0x00FF00;
    static constexpr QRgb Red = 0xFF0000;
    static constexpr QRgb Silver = 0xC0C0C0;
    static constexpr QRgb White = 0xFFFFFF;
    // Added to a function panel's tag while its function is on.
    static constexpr int FunctionOnFlag = 32;
    static constexpr int FunctionCount = Track::EngineTable::FunctionCount;

    // --- What the window's parts share ---
    // The track picture's fields (PointControls, PacketControls,
    // MovingControl, LastMouseX, LastMouseY, TrackImageFile) come with
    // TrackPictureState.
    QList<QPushButton *> EngineButtons; // in sbEngBtns, in order of making
    std::array<QColor, FunctionCount> FunctionOnColour; // a function panel's colour while on
    std::array<QLabel *, FunctionCount> FunctionPanels {}; // pnFL, pnF1 ... pnF28
    // The open engine windows, in order of creation. Each deletes itself
    // when it closes and is taken out of the list through RemoveEngineWindow.
    QList<TEngineForm *> EngineWindows;
    // The layout changed since the window was last shown, loaded or saved.
    bool Modified = false;
    bool TrackAOn = false; // as the last status line reported
    bool TrackBOn = false;
    bool Overload = false; // changed by status lines only
    Track::EngineTable Engines; // labels, volume, speed steps and potentiometer of every address
    Track::TrackTick Tick; // the tick's state cells and the two-slot queue
    // The tick, every 50 ms while the window shows. Start and stop it with
    // SetTimerEnabled; tests may lengthen its interval and call TimerTimer.
    QTimer Timer;
    // The control whose popup menu opened last (the items act on it).
    QWidget *PopupComponent = nullptr;
    // The window's file and colour dialogs, as the dialog seam takes them.
    Common::FileDialogRequest OpenPictureDialog;
    Common::FileDialogRequest SaveDialog;
    Common::FileDialogRequest OpenDialog;
    QString ColorDialogTitle;

    // --- Commands ---
    void QueueTrackCommand(const QByteArray &text) { Tick.QueueTrackCommand(text); }
    void SendToSelectedEngine(const QByteArray &text) { Tick.SendToSelectedEngine(text); }
    // The engine windows' send callback.
    bool SendEngineCommand(TEngineAddress Address, const QString &Command, bool WaitIfBusy);
    // True: stop all engines; false: emergency stop of all engines.
    void RequestStopAll(bool StopAll);
    void RequestDCCReset();
    // The chosen space-bar option; also the engine windows' space-bar callback.
    void SpaceBarAction(QObject *Sender = nullptr);

    // --- The tick ---
    void TimerTimer();
    void SetTimerEnabled(bool enabled);
    bool TimerEnabled() const { return timerWanted; }

    // --- Replies, run inside the tick ---
    void ParseTrackStatus(const QByteArray &line);
    void ParseEngineStatus(const QByteArray &line);
    void ParseAnalogSpeed(const QByteArray &line);
    void ShowSpeedSteps(const QByteArray &letter, int speed);
    // The function panels first to last as the group's bits say, except
    // those in keep (bit f for function f), which stay as they show.
    void SetFunctionPanels(int first, int last, std::uint8_t group, std::uint32_t keep = 0);

    // --- Engine panel ---
    void ToggleFunction(QLabel *panel);
    void DecoderFunctionClick(QLabel *panel);
    // Makes the button's engine the panel's engine; sends nothing (the next
    // tick selects and queries it). A button whose address the controller
    // cannot drive leaves the panel as it is.
    void SelectEngineButton(QPushButton *button);
    // Hands the engine to potentiometer pot (1 to 8).
    void AssignPot(int address, int pot);
    void udEngAddressClick();
    // Any change of the address control's value, a clamp of its range included.
    void udEngAddressChange(int address);
    void tbarSpeedChange();
    void pnEngFasterClick();
    void pnEngSlowerClick();
    void pnEngStopMouseDown();
    void pumuEnginePopup();
    void pumoSpeedSteps28Click();
    void pumoSpeedSteps128Click();
    void pumoSetVolumeClick();
    void pumoPOT_N_Click(QAction *item);
    void pumoDeactivateAnalogueControlClick();
    void MenuItem2Click();
    void MenuItem3Click();
    void MenuItem4Click();
    void pumoHideEnginePanelClick();
    void pnEngAddressResize();
    void pnEngControlResize();
    void sbFunctionsResize();

    // --- Engine buttons ---
    // A new engine button in sbEngBtns with its label, address, hint, popup
    // and click wired, appended to EngineButtons; not yet arranged.
    QPushButton *CreateEngineButton(const QString &label, int address);
    // An engine button's label, shown as plain text.
    static QString EngineButtonLabel(const QPushButton *button);
    static void SetEngineButtonLabel(QPushButton *button, const QString &label);
    void ArrangeEngineButtons();
    void btnAddEngineClick();
    void pumoEngineAddressClick();
    void pumoRemoveEngineClick();
    void sbEngBtnsResize();

    // --- Track picture ---
    // The picture with its point and packet controls and their handlers.
    Track::TrackBoard *board() const { return trackBoard; }
    // A new control, neither listed nor placed (the layout file sets it up).
    Track::TrackControl *CreatePointControl() { return trackBoard->CreatePointControl(); }
    Track::TrackControl *CreatePacketControl() { return trackBoard->CreatePacketControl(); }
    void PromptPointAddress(Track::TrackControl *control) { trackBoard->PromptPointAddress(control); }

    // --- Engine windows ---
    // Makes an engine window owned by this window, wired to its callbacks
    // and listed, but not shown: the layout file loads its section first.
    TEngineForm *NewEngineWindow();
    // A new engine window for the address, with the title as caption, shown.
    TEngineForm *CreateEngineWindow(TEngineAddress Address, const QString &Title);
    // The engine windows' close callback: the window leaves the list.
    void RemoveEngineWindow(TEngineForm *Sender);
    // The engine windows' change callback.
    void SetModified(QObject *Sender = nullptr);
    // Moves every engine window off the screen and stops its timer, so none
    // covers or acts during a dialog of this window; RestoreEngineWindows
    // undoes it. The calls nest: only the outermost park records where the
    // windows stood and moves them, only the matching restore brings them
    // back, so SavedLeft and SavedTop always hold the real positions. The
    // close of this window parks until its next show restores.
    void ParkEngineWindows();
    void RestoreEngineWindows();
    bool EngineWindowsParked() const { return parkDepth > 0; }
    void pumoNewEngineWindowClick();
    void pumoNewEngFormClick();

    // --- Handlers ---
    void btnEmergencyStopMouseDown();
    void pumoEStopClick();
    void pumoStopAllClick();
    void pumoDCCResetClick();
    void pumoStopEngineClick();
    void pnPowerAClick();
    void pnPowerBClick();
    void pnCurrentClick();
    void pumoOverloadResetClick();
    void pumoShowCommsDiagClick();
    void pnButtonsResize();
    // Saves the whole layout to a settings file chosen in the save dialog;
    // the close question and the load's question call it too.
    void btnSaveSettingsClick();
    // Replaces the whole layout by a settings file chosen in the open dialog.
    void btnLoadSettingsClick();
    // The layout as the settings file holds it.
    Track::LayoutSettings CurrentLayout() const;
    bool LayoutFileBusy() const { return layoutBusy; }

    // Makes menu the right-click menu of control; opening it records the
    // control as PopupComponent first.
    void attachPopup(QWidget *control, QMenu *menu);

    // A panel's colour and a component's tag (a small state cell, as a
    // dynamic property "Tag").
    static void SetPanelColour(QWidget *panel, const QColor &colour);
    static QColor PanelColour(const QWidget *panel);
    static int Tag(const QObject *object);
    static void SetTag(QObject *object, int tag);

protected:
    void showEvent(QShowEvent *event) override;
    bool FormTakesKey(const QKeyEvent &event) const override;
    bool FormKeyActsOnRelease(const QKeyEvent &event) const override;
    void FormKeyDown(QKeyEvent *event) override;
    void FormKeyUp(QKeyEvent *event) override;
    void FormClose() override;

private:
    friend class Track::TrackPanelEvents;
    bool panelEvent(QObject *watched, QEvent *event);

    void FormCreate();
    void FormShow();
    void wireHandlers();
    void wirePopups();
    void wirePicture();

    // TrackTickHost
    void SendCommand(const QByteArray &text) override;
    bool ReadLine(QByteArray &line) override;
    int SpeedPosition() const override;
    void SetSpeedPosition(int position) override;
    int SpeedMaximum() const override;
    void SetSpeedHint(const QString &hint) override;
    int PanelAddress() const override;
    void TrackStatusLine(const QByteArray &line) override { ParseTrackStatus(line); }
    void EngineStatusLine(const QByteArray &line) override { ParseEngineStatus(line); }
    void AnalogSpeedLine(const QByteArray &line) override { ParseAnalogSpeed(line); }
    void ControllerError(const QByteArray &line) override;
    void RepliesRead() override;
    void QueuedOtherThanAccessory() override;
    bool TimerRunning() const override { return Timer.isActive(); }
    bool WindowShown() const override { return isVisible(); }
    void WaitForEvents() override;

    void wireEnginePanel();
    // Resizes and clicks of the engine panel's parts; true when watched is one.
    bool enginePanelEvent(QObject *watched, QEvent *event);
    // The panel shows the address with its labels, every function off and
    // disabled, the controls disabled, until its status arrives.
    void showPanelEngine(int address);
    // The right-clicked engine button, if the popup came from one.
    QPushButton *popupEngineButton() const;
    QLabel *popupFunctionPanel() const;
    // The controller can be told to select the address.
    bool drivable(int address) const;
    void changeFunctionLabel(bool allEngines);
    void setSpeedSteps(char mode);
    void showPotTicks(int address);

    void powerClick(bool outputOn, const char *switchOn, const char *switchOff);
    bool askOverloadReset();
    // The engine panel shows a reported speed: direction tiles, bar, last speed.
    void showReportedSpeed(int speed);
    void closeEngineWindows();
    // The save and load themselves; the handlers above keep a second one
    // from starting inside the first.
    void saveLayout();
    void loadLayout();
    // The picture a layout names, shown at its saved zoom (or the largest
    // within the bound); none when the layout names none that loads.
    std::optional<Track::TrackPicture::LoadedZoom> applyTrackPicture(const Track::LayoutSettings &layout);
    void createLoadedTrackControls(
        const Track::LayoutSettings &layout, const std::optional<Track::TrackPicture::LoadedZoom> &zoom);
    void clearLayoutControls();
    void createLoadedEngineButtons(const Track::LayoutSettings &layout, QString &outOfRange);
    void applyFunctionPanels(const Track::LayoutSettings &layout);

    std::unique_ptr<Ui::TTrackForm> ui;
    std::unique_ptr<Track::TrackBoardHost> boardHost;
    Track::TrackBoard *trackBoard = nullptr;
    QObject *panelEvents = nullptr;
    // While the window shows: should the link go, what its queue holds goes
    // out before the box about the loss (a tick's box holds the next tick).
    std::optional<Link::ControllerLink::LossDuty> queueOnLoss;
    bool timerWanted = false;
    bool shownBefore = false;
    bool layoutBusy = false;
    Link::ControllerErrorBox errorBox;
    int parkDepth = 0;
    // The engine windows the outermost park moved away.
    QList<TEngineForm *> parkedWindows;
};

extern Common::LazyWindow<TTrackForm> TrackForm;
