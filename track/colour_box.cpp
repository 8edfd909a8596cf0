/*
 * A combo box of colours: the first item opens the colour dialog, sixteen named standard colours
 * follow, and one extra item, replaced by each new odd colour, holds a colour outside them.
 * setSelected finds or adds the item for a colour, and lastIndex remembers the last real choice so
 * a cancelled dialog can return to it.
 */
#include "colour_box.h"

#include "dialogs.h"

#include <QPainter>
#include <QPixmap>

#include <array>
#include <utility>

namespace Track {

namespace {

constexpr int CustomItem = 0;

const std::array<std::pair<const char *, QRgb>, 16> StandardColours = {{
    {"Black", 0x000000},
    {"Maroon", 0x800000},
    {"Green", 0x008000},
    {"Olive", 0x808000},
    {"Navy", 0x000080},
    {"Purple", 0x800080},
    {"Teal", 0x008080},
    {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},
    {"Red", 0xFF0000},
    {"Lime", 0x00FF00},
    {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},
    {"Fuchsia", 0xFF00FF},
    {"Aqua", 0x00FFFF},
    {"White", 0xFFFFFF},
}};

QIcon Swatch(const QColor &colour)
{
    // A 14 by 14 swatch whose one-pixel black frame runs along pixels 0 to 13.
    QPixmap pixmap(14, 14);
    pixmap.fill(colour);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, 13, 13);
    return QIcon(pixmap);
}

} // namespace

ColorBox::ColorBox(QWidget *parent)
    : QComboBox(parent)
{
    addItem(QStringLiteral("Custom..."));
    for (const auto &[name, rgb] : StandardColours)
        addItem(Swatch(QColor(rgb)), QString::fromLatin1(name), QColor(rgb));
    setSelected(QColor(0xC0C0C0));
    connect(this, &QComboBox::activated, this, &ColorBox::itemActivated);
}

QColor ColorBox::selected() const
{
    return currentData().value<QColor>();
}

void ColorBox::setSelected(const QColor &colour)
{
    // rgb() drops the alpha, so a translucent colour matches its opaque standard entry; an invalid
    // colour falls back to silver.
    const QColor wanted = colour.isValid() ? QColor(colour.rgb()) : QColor(0xC0C0C0);
    int index = -1;
    for (int i = CustomItem + 1; i < count(); ++i) {
        if (itemData(i).value<QColor>() == wanted) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        // One entry beyond the standard colours holds the last odd colour.
        const int extra = CustomItem + 1 + static_cast<int>(StandardColours.size());
        // Removing the previous odd colour keeps at most one extra item.
        if (count() > extra)
            removeItem(extra);
        addItem(Swatch(wanted), wanted.name().toUpper(), wanted);
        index = extra;
    }
    setCurrentIndex(index);
    lastIndex = index;
}

void ColorBox::itemActivated(int index)
{
    if (index != CustomItem) {
        lastIndex = index;
        return;
    }
    // The dialog opens on the last chosen colour; on cancel the box goes back to it.
    QColor colour = itemData(lastIndex).value<QColor>();
    if (SelectColor(dialogTitle, colour))
        setSelected(colour);
    else
        setCurrentIndex(lastIndex);
}

} // namespace Track
