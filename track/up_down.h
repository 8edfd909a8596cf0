#pragma once

#include <QSpinBox>

// An up-down counter: a spin box whose Stepped signal comes only when the
// operator steps it (its arrows, the arrow and page keys, the wheel), never
// when code sets its value.
class TUpDown : public QSpinBox
{
    Q_OBJECT

public:
    using QSpinBox::QSpinBox;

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
