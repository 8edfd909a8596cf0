#pragma once

#include "controller_error_box.h"
#include "form.h"
#include "lazy_window.h"
#include "multi_cv_run.h"
#include "sm_command_path.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class QTimer;

namespace Ui {
class TServiceModeForm;
}

// The service-mode window: decoder programming on track output A or B. It
// reaches the controller only through its command path (one pending command
// that its 50 ms timer sends) and reads one reply line per tick.
//
// While an operation runs, the window cannot be closed by any road: the
// close guard refuses while a wait is in progress or an operation has not
// reached its last step.
class TServiceModeForm : public TForm
{
    Q_OBJECT

public:
    explicit TServiceModeForm(QWidget *parent = nullptr);
    ~TServiceModeForm() override;

    Ui::TServiceModeForm *form() const { return ui.get(); }

    // Operations the CV and speed-table operations build on.
    bool TrackPowerOn() const;
    bool CanOperate(bool isRead);
    // cmd without line feed; timeout in ms (the callers' 3.2 s, 3.0 s, 0.3 s,
    // 0.1 s and 0 s).
    void SendAndWait(const QByteArray &cmd, int timeoutMs);
    void QueueServiceCommand(const QByteArray &cmd) { Path.QueueServiceCommand(cmd); }
    void HandleServiceReply(const QByteArray &line);

    // Handlers.
    void TimerTimer();
    void cbUseTrackBClick(bool byOperator);
    void moPowerOffClick();
    void moPowerOnClick();
    void moOverloadResetClick();
    void Status_BarClick();
    void Status_BarDrawPanel();
    void btnSetAPO1Click();
    void MenuItem2Click();

    void btnCVReadClick();
    void btnCVWriteClick();
    void btnReadCV29Click();
    void btnWriteCV29Click();
    void btnReadLongAddrClick();
    void btnWriteLongAddrClick();
    void btnReadMakerClick();
    void btnGenResetClick();
    void btnSetAPOClick();
    void WriteDecoderReset(int cv, int value, int seconds);

    void btnLinearFillClick();
    void btnSaveSpeedTableClick();
    void btnLoadSpeedTableClick();
    void btnReadSpeedTableClick();
    void btnWriteSpeedTableClick();
    // The operator finished editing the VALUE cell of row 1 to 28.
    void sgSpeedtableEdited(int row);
    void moSaveCVsClick();
    void moSaveCVRangeClick();
    void moLoadCVsClick();

    bool FormCloseQuery() override;
    void FormClose() override;

    // The speed table's VALUE cell of row 1 to 28.
    QString SpeedTableValue(int row) const;
    void SetSpeedTableValue(int row, const QString &text);

    // State read by the operations and the tests.
    QString APOValue = QStringLiteral("40");
    bool TrackAOn = false;
    bool TrackBOn = false;
    bool Overload = false;
    Service::ServiceCommandPath Path;
    // An operation is between its first and its last step.
    bool OperationInProgress() const { return operationDepth > 0; }

    // Components built in code: the timer and the main menu.
    QTimer *Timer = nullptr;
    QMenuBar *MainMenu = nullptr;
    QMenu *muFile = nullptr;
    QAction *moPowerOff = nullptr;
    QAction *moPowerOn = nullptr;
    QAction *moSaveCVs = nullptr;
    QAction *moSaveCVRange = nullptr;
    QAction *moLoadCVs = nullptr;
    QAction *moOverloadReset = nullptr;
    QAction *MenuItem2 = nullptr;
    QMenu *muDecoderReset = nullptr;
    QMenu *MenuItem1 = nullptr; // the submenu of one maker's decoder
    QList<QAction *> ResetItems; // in menu order, one per row of the reset table

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Held by an operation from its first to its last step.
    class Operation
    {
    public:
        explicit Operation(TServiceModeForm &form)
            : form(form)
        {
            ++form.operationDepth;
        }
        ~Operation() { --form.operationDepth; }
        Operation(const Operation &) = delete;
        Operation &operator=(const Operation &) = delete;

    private:
        TServiceModeForm &form;
    };

    void FormCreate();
    void FormShow();
    void buildMenu();
    void setTimerEnabled(bool on);
    bool busy() const { return Path.Busy || operationDepth > 0; }
    void warn(const QString &text);
    // Sends the overload reset now, not through the pending command.
    void sendOverloadReset();
    // Stops the timer, hands the run to the multi-CV window, shows it modally
    // and starts the timer again.
    void RunMultiCV(TOperation kind, const QString &fileName, int firstCV, int lastCV);
    // The first two tests of the CV-file items: power, then a wait in progress.
    bool cvFileItemMayStart();
    // One warning naming the steps whose values a CV cannot hold, if any.
    void warnStepsOutOfRange(const QList<int> &steps);
    QStringList speedTableValues() const;

    std::unique_ptr<Ui::TServiceModeForm> ui;
    bool timerWanted = false; // the timer is enabled outside its own ticks
    int operationDepth = 0;
    Link::ControllerErrorBox errorBox;
};

extern Common::LazyWindow<TServiceModeForm> ServiceModeForm;
