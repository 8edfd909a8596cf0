/*
 * Holds the multi-CV progress window and makes it the host of a MultiCVRun. Showing the window
 * schedules one run. The run reaches the link through ComPortForm and the widgets through the host
 * methods here, and the window closes itself when the run returns. The running flag ties these
 * steps together: it keeps a second run from starting during the first run's event processing, and
 * it makes FormCloseQuery refuse to close the window meanwhile.
 */
#include "multi_cv.h"
#include "ui_multi_cv.h"

#include "commport.h"
#include "os_utils.h"

#include <QCoreApplication>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>

using Common::LazyWindow;
using Service::MultiCVRun;

LazyWindow<TMultiCVForm> MultiCVForm;

TMultiCVForm::TMultiCVForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TMultiCVForm>())
{
    ui->setupUi(this);
    // No border icons: the window closes only by itself, when its run ends.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(276, 62);
    setEscapeCloses(false);
    setDefaultButtons(false);
    SetDefaultFont(this);
    connect(ui->btnStop, &QPushButton::clicked, this, &TMultiCVForm::btnStopClick);
}

TMultiCVForm::~TMultiCVForm() = default;

void TMultiCVForm::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    // Spontaneous shows, which come from the window system, start no run.
    if (event->spontaneous() || running)
        return;
    // The run starts once the modal loop is up, once per showing.
    runPending = true;
    // The zero timer fires after the show returns, inside the modal loop. runPending lets only one
    // queued call start a run, and a window hidden before the timer fires starts none.
    QTimer::singleShot(0, this, [this] {
        if (runPending && isVisible())
            FormActivate();
    });
}

void TMultiCVForm::FormActivate()
{
    if (running)
        return;
    runPending = false;
    stopRequested = false;
    running = true;
    MultiCVRun(*this).Run(Operation, FirstCV, LastCV, CVFileName);
    // running has to be false before Close, or FormCloseQuery would refuse to close the window.
    running = false;
    Close();
}

void TMultiCVForm::FormClose()
{
    // Resets the window for its next showing; only a CV save shows Stop again.
    ui->btnStop->hide();
    ui->ProgressBar->setRange(0, 100);
    ui->ProgressBar->setValue(0);
}

void TMultiCVForm::SendCommand(const QByteArray &command)
{
    ComPortForm->SendCommand(command);
}

bool TMultiCVForm::ReadLine(QByteArray &line)
{
    return ComPortForm->ReadLine(line);
}

bool TMultiCVForm::ControllerAnswers() const
{
    return ComPortForm->link().ControllerAnswers();
}

void TMultiCVForm::ProcessEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TMultiCVForm::SetCaption(const QString &caption)
{
    setWindowTitle(caption);
}

void TMultiCVForm::SetInfo(const QString &info)
{
    ui->lbInfo->setText(info);
}

void TMultiCVForm::SetProgressRange(int minimum, int maximum)
{
    ui->ProgressBar->setRange(minimum, maximum);
}

void TMultiCVForm::SetProgress(int position)
{
    ui->ProgressBar->setValue(position);
}

void TMultiCVForm::ShowStop()
{
    ui->btnStop->show();
}

QString TMultiCVForm::GridValue(int row) const
{
    return SpeedTableGridValue(Grid, row);
}

void TMultiCVForm::SetGridValue(int row, const QString &text)
{
    SetSpeedTableGridValue(Grid, row, text);
}

QString SpeedTableGridValue(const QTableWidget *grid, int step)
{
    // Step 1 is row 0, column 1; a missing grid or missing item gives an empty text, and the
    // setter then does nothing.
    const QTableWidgetItem *item = grid ? grid->item(step - 1, 1) : nullptr;
    return item ? item->text() : QString();
}

void SetSpeedTableGridValue(QTableWidget *grid, int step, const QString &text)
{
    if (QTableWidgetItem *item = grid ? grid->item(step - 1, 1) : nullptr)
        item->setText(text);
}
