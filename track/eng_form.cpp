#include "eng_form.h"
#include "ui_eng_form.h"

#include "ini_file.h"

#include <QToolButton>

TEngineForm::TEngineForm(QWidget *owner)
    : TForm(owner)
    , ui(std::make_unique<Ui::TEngineForm>())
{
    ui->setupUi(this);
    Timer1.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, &TEngineForm::Timer1Timer);
}

TEngineForm::~TEngineForm() = default;

const QStringList &TEngineForm::IconNames()
{
    static const QStringList names {QStringLiteral("Horn"), QStringLiteral("Siren"), QStringLiteral("Light"),
        QStringLiteral("Whistle"), QStringLiteral("Steam"), QStringLiteral("Diesel"), QStringLiteral("Lamp")};
    return names;
}

QString TEngineForm::title() const
{
    return windowTitle();
}

void TEngineForm::setTitle(const QString &title)
{
    setWindowTitle(title);
}

void TEngineForm::ApplyEngineStatus(const QStringList &) { }

void TEngineForm::ResetFunctionButtons() { }

void TEngineForm::StopSpeedBar() { }

void TEngineForm::setTimerEnabled(bool enabled)
{
    TimerWanted = enabled;
}

void TEngineForm::ScaleBy(int, int) { }

QToolButton *TEngineForm::AddFunctionButton(int, int)
{
    return nullptr;
}

void TEngineForm::SaveEngineWindow(IniFile &, int) const { }

bool TEngineForm::LoadEngineWindow(const IniFile &, int)
{
    return true;
}

QAbstractButton *TEngineForm::selectedButton() const
{
    return SelectedButton;
}

void TEngineForm::Timer1Timer() { }
