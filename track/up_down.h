#pragma once

#include <QLineEdit>
#include <QSpinBox>

// An up-down counter: two arrows that step a value, with no text of its own
// to show or type into (whatever shows the value stands beside it). It takes
// steps only, from its arrows, the up, down and page keys and the wheel;
// typed digits, pasted text and input methods never change it. The Stepped
// signal comes only when the operator steps it, never when code sets its
// value (valueChanged comes for every change, a clamp of the range included).
class TUpDown : public QSpinBox
{
    Q_OBJECT

public:
    explicit TUpDown(QWidget *parent = nullptr)
        : QSpinBox(parent)
    {
        lineEdit()->setReadOnly(true);
        lineEdit()->hide();
    }

    void stepBy(int steps) override
    {
        const int before = value();
        QSpinBox::stepBy(steps);
        if (value() != before)
            emit Stepped();
    }

signals:
    void Stepped();
};
