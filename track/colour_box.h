#pragma once

#include <QColor>
#include <QComboBox>

namespace Track {

// A combo box of colours: the sixteen standard colours by name, and
// "Custom..." at the top, which asks for any colour through the colour
// dialog. A colour that is none of the standard ones (chosen in the dialog or
// set by the program) shows as one extra entry, named by its hex value.
class ColorBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ColorBox(QWidget *parent = nullptr);

    QColor selected() const;
    void setSelected(const QColor &colour);

    // The title of the colour dialog behind "Custom...".
    void setDialogTitle(const QString &title) { dialogTitle = title; }

private:
    void itemActivated(int index);

    QString dialogTitle;
    int lastIndex = -1;
};

} // namespace Track
