#include "brakmor_start.h"
#include "ui_brakmor_start.h"

#include "commdiag.h"
#include "commport.h"
#include "focus_return.h"
#include "form.h"
#include "os_utils.h"
#include "pictures.h"
#include "protocol.h"
#include "sm_unit.h"
#include "time_table.h"
#include "track_form.h"
#include "update_check.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>

using Common::ModalResult;

TMainForm *MainForm = nullptr;

TMainForm::TMainForm(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TMainForm>())
{
    ui->setupUi(this);
    // A fixed single border with the system menu alone: no minimise, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(439, 323);
    // The button panel is black through its palette: a style sheet would
    // keep the window's font from reaching the panel and its buttons.
    QPalette black = ui->pnButtons->palette();
    black.setColor(ui->pnButtons->backgroundRole(), Qt::black);
    ui->pnButtons->setPalette(black);
    // "Check Updates" greys its whole panel out while it asks the server.
    Common::ReturnFocusAfterDisable(this);

    connect(ui->btnConfiguration, &QPushButton::clicked, this, &TMainForm::btnConfigurationClick);
    connect(ui->btnOperational, &QPushButton::clicked, this, &TMainForm::btnOperationalClick);
    connect(ui->btnServiceMode, &QPushButton::clicked, this, &TMainForm::btnServiceModeClick);
    connect(ui->btnTimeTable, &QPushButton::clicked, this, &TMainForm::btnTimeTableClick);
    connect(ui->btnCheckUpdates, &QPushButton::clicked, this, &TMainForm::btnCheckUpdatesClick);
    connect(ui->btnExit, &QPushButton::clicked, this, &TMainForm::btnExitClick);
    ui->Image1->installEventFilter(this);
    ui->Image2->installEventFilter(this);

    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate()
{
    SetDefaultFont(this);
    setWindowTitle(QStringLiteral("Vorlok ") + QString::number(double(ProgramVersion), 'f', 1));

    // The pictures are drawn when the window is first painted (DrawPictures).
    ui->Image1->setToolTip(PictureCredits());
    ui->Image2->setToolTip(PictureCredits());
    CentreOnScreen(this);
}

void TMainForm::DrawPictures()
{
    // The first text the program draws starts the font system (tens of
    // milliseconds on a small board). Drawn in the first paint rather than
    // before the window is shown, the pictures are in the window's first
    // frame all the same, and the window itself comes that much sooner.
    if (!ui->Image1->pixmap().isNull())
        return;
    ui->Image1->setPixmap(MainPicture(ui->Image1->size()));
    ui->Image2->setPixmap(SmallPicture(QSize(51, 51)));
}

void TMainForm::SendIdleMode()
{
    ComPortForm->SendCommand(CmdModeIdle);
    ComPortForm->SendCommand(CmdModeIdle);
}

void TMainForm::btnConfigurationClick()
{
    if (ComPortForm->ShowModal() != ModalResult::Ok)
        return;
    ui->btnServiceMode->setEnabled(ComPortForm->Ready);
    ui->btnOperational->setEnabled(ComPortForm->Ready);
    ui->btnTimeTable->setEnabled(ComPortForm->Ready);
}

void TMainForm::btnOperationalClick()
{
    TrackForm->ShowModal();
    SendIdleMode();
}

void TMainForm::btnTimeTableClick()
{
    TimeTableForm->ShowModal();
    SendIdleMode();
}

void TMainForm::btnServiceModeClick()
{
    ComPortForm->SetOverloadCurrent(true);
    ServiceModeForm->ShowModal();
    SendIdleMode();
    ComPortForm->SetOverloadCurrent(false);
}

void TMainForm::btnCheckUpdatesClick()
{
    RunUpdateCheck(ui->pnButtons);
}

void TMainForm::btnExitClick()
{
    close();
}

void TMainForm::Image2DblClick()
{
    CommDiagForm->Show(this);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Closing the main window ends the program, whatever else is showing.
    event->accept();
    QCoreApplication::quit();
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == ui->Image1 || watched == ui->Image2) && event->type() == QEvent::Paint)
        DrawPictures();
    if (watched == ui->Image2 && event->type() == QEvent::MouseButtonDblClick) {
        Image2DblClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
