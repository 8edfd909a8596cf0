#include "vol_unit.h"
#include "ui_vol_unit.h"

#include <QKeyEvent>
#include <QShowEvent>

using Common::ModalResult;
using Common::LazyWindow;

LazyWindow<TVolumeForm> VolumeForm;

TVolumeForm::TVolumeForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TVolumeForm>())
{
    ui->setupUi(this);
    // A tool window with a title and no border icons.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setKeyPreview(true);
    Timer.setInterval(200);
    connect(&Timer, &QTimer::timeout, this, &TVolumeForm::TimerTimer);
    connect(ui->btnClose, &QPushButton::clicked, this, &TVolumeForm::btnCloseClick);
}

TVolumeForm::~TVolumeForm() = default;

int TVolumeForm::Volume() const
{
    return ui->tbVolume->value();
}

void TVolumeForm::SetVolume(int volume)
{
    ui->tbVolume->setValue(volume);
}

void TVolumeForm::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TVolumeForm::FormShow()
{
    // The first tick sends the volume shown, whatever it is.
    Sender.Start();
    Timer.start();
}

void TVolumeForm::FormClose()
{
    Timer.stop();
}

void TVolumeForm::TimerTimer()
{
    if (const auto volume = Sender.Tick(Volume()))
        send(*volume);
}

void TVolumeForm::btnCloseClick()
{
    // The position the operator leaves is the one stored, so it must have
    // reached the engine: send it now if the timer has not yet.
    if (const auto volume = Sender.Finish(Volume()))
        send(*volume);
    Close(ModalResult::Ok);
}

void TVolumeForm::send(int volume)
{
    if (OnSendVolume)
        OnSendVolume(QByteArray("FV=") + QByteArray::number(volume) + '\n');
}

bool TVolumeForm::FormTakesKey(const QKeyEvent &event) const
{
    return event.key() == Qt::Key_Space && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void TVolumeForm::FormKeyDown(QKeyEvent *)
{
    if (OnSpaceBar)
        OnSpaceBar();
}
