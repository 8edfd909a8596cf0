#pragma once

#include "engine_panel.h"
#include "form.h"
#include "lazy_window.h"

#include <QTimer>

#include <functional>
#include <memory>

class QKeyEvent;

namespace Ui {
class TVolumeForm;
}

// The volume window of the panel's engine: a tool window of the operating
// window, modal to it, without border icons. While it shows, its own 200 ms
// timer sends the slider's position ("FV=" and the volume) at once, through
// OnSendVolume, whenever it changed; the operating window's timer is
// stopped for that time, so the two never run together.
class TVolumeForm : public TForm
{
    Q_OBJECT

public:
    explicit TVolumeForm(QWidget *parent = nullptr);
    ~TVolumeForm() override;

    Ui::TVolumeForm *form() const { return ui.get(); }

    int Volume() const;
    void SetVolume(int volume);
    // The last volume sent while the window showed, -1 for none.
    int LastSent() const { return Sender.LastSent(); }

    // Every 200 ms while the window shows; tests may lengthen its interval
    // and call TimerTimer.
    QTimer Timer;
    void TimerTimer();

    // The space bar pressed in this window: the operating window's
    // space-bar action, which must act although its own timer is stopped.
    std::function<void()> OnSpaceBar;
    // Sends one "FV=" command to the panel's engine straight to the link
    // (selecting that engine first when the controller has another one
    // selected); set by the operating window while the window shows.
    std::function<void(const QByteArray &command)> OnSendVolume;

protected:
    void showEvent(QShowEvent *event) override;
    void FormClose() override;
    bool FormTakesKey(const QKeyEvent &event) const override;
    void FormKeyDown(QKeyEvent *event) override;

private:
    void FormShow();
    void btnCloseClick();
    void send(int volume);

    std::unique_ptr<Ui::TVolumeForm> ui;
    Track::VolumeSender Sender;
};

extern Common::LazyWindow<TVolumeForm> VolumeForm;
