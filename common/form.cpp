#include "form.h"

#include <QGuiApplication>
#include <QScreen>

TForm::TForm(QWidget *parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
}

ModalResult TForm::ShowModal()
{
    setWindowModality(Qt::WindowModal);
    return exec() == QDialog::Accepted ? ModalResult::Ok : ModalResult::Cancel;
}

void TForm::Close(ModalResult result)
{
    if (result == ModalResult::Ok)
        accept();
    else
        reject();
}

void TForm::centreOnOwner()
{
    auto *owner = parentWidget();
    if (!owner) {
        centreOnScreen();
        return;
    }
    const QRect area = owner->frameGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void TForm::centreOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}
