#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TMainForm;
}

// The program's version: shown with one decimal ("2.2") and compared in
// single precision by the update check.
inline constexpr float ProgramVersion = 2.2f;

// The launcher. It holds no controller state of its own: what it knows of
// the controller it reads from the configuration window.
class TMainForm : public QWidget
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    Ui::TMainForm *form() const { return ui.get(); }

    void btnConfigurationClick();
    void btnOperationalClick();
    void btnServiceModeClick();
    void btnTimeTableClick();
    void btnCheckUpdatesClick();
    void btnExitClick();
    void Image2DblClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void DrawPictures();
    void SendIdleMode();

    std::unique_ptr<Ui::TMainForm> ui;
};

extern TMainForm *MainForm;
