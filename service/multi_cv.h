#pragma once

#include "form.h"
#include "lazy_window.h"
#include "multi_cv_run.h"

#include <QString>

#include <memory>

class QTableWidget;

namespace Ui {
class TMultiCVForm;
}

// The progress window of multi-CV transfers. The service-mode window fills
// the fields and shows it modally to itself; once shown it runs the one
// transfer named by Operation and closes itself. It has no close box, and
// nothing closes it while its run goes on.
class TMultiCVForm : public TForm, private Service::MultiCVHost
{
    Q_OBJECT

public:
    explicit TMultiCVForm(QWidget *parent = nullptr);
    ~TMultiCVForm() override;

    Ui::TMultiCVForm *form() const { return ui.get(); }

    // Written by the service-mode window before it shows this one.
    int FirstCV = 0;
    int LastCV = 0;
    TOperation Operation = TOperation::read_cvs;
    QString CVFileName;
    QTableWidget *Grid = nullptr; // the service window's speed table; not owned

    bool Running() const { return running; }

    void FormActivate();
    void btnStopClick() { stopRequested = true; }

    bool FormCloseQuery() override { return !running; }
    void FormClose() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // What a run needs of the window.
    void SendCommand(const QByteArray &command) override;
    bool ReadLine(QByteArray &line) override;
    void ProcessEvents() override;
    bool StopRequested() const override { return stopRequested; }
    bool ControllerAnswers() const override;
    void SetCaption(const QString &caption) override;
    void SetInfo(const QString &info) override;
    void SetProgressRange(int minimum, int maximum) override;
    void SetProgress(int position) override;
    void ShowStop() override;
    QString GridValue(int row) const override;
    void SetGridValue(int row, const QString &text) override;

    std::unique_ptr<Ui::TMultiCVForm> ui;
    bool stopRequested = false;
    bool running = false;
    bool runPending = false; // shown, its run not yet started
};

extern Common::LazyWindow<TMultiCVForm> MultiCVForm;

// The VALUE cell of step 1 to 28 in the service window's speed-table grid,
// whose header row is the grid's own header (so step r is in row r - 1).
// An empty text for a grid without such a row.
QString SpeedTableGridValue(const QTableWidget *grid, int step);
void SetSpeedTableGridValue(QTableWidget *grid, int step, const QString &text);
