#include "eng_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <functional>
#include <iterator>

using Track::SpeedGlyph;

namespace {

// A picture drawn once and shared by every window that shows it. Drawn
// again for each button of each window, every picture would be a pixmap of
// its own, and the toolkit's icon cache would keep one of each that was ever
// painted, long after its window was closed, until that cache is full: a
// layout loaded again and again would grow the program by megabytes each
// time. Kept in the toolkit's pixmap cache, which the application empties
// as it ends; a picture the cache let go is drawn again.
QPixmap sharedPicture(const QString &key, const std::function<QPixmap()> &draw)
{
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = draw();
        QPixmapCache::insert(key, picture);
    }
    return picture;
}

QPixmap blank(int width, int height)
{
    QPixmap picture(width, height);
    picture.fill(Qt::transparent);
    return picture;
}

void drawHorn(QPainter &p)
{
    // A trumpet bell opening to the right, with sound lines.
    QPainterPath bell;
    bell.moveTo(3, 11);
    bell.lineTo(10, 11);
    bell.lineTo(18, 5);
    bell.lineTo(18, 21);
    bell.lineTo(10, 15);
    bell.lineTo(3, 15);
    bell.closeSubpath();
    p.setBrush(QColor(0xB0, 0x80, 0x20));
    p.drawPath(bell);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(17, 7, 6, 12), -60 * 16, 120 * 16);
}

void drawSiren(QPainter &p)
{
    // A red dome on a base, with rays.
    p.setBrush(QColor(0xE0, 0x20, 0x20));
    p.drawChord(QRectF(8, 8, 16, 20), 0, 180 * 16);
    p.setBrush(Qt::darkGray);
    p.drawRect(QRectF(6, 18, 20, 5));
    p.drawLine(QPointF(16, 2), QPointF(16, 6));
    p.drawLine(QPointF(5, 6), QPointF(8, 9));
    p.drawLine(QPointF(27, 6), QPointF(24, 9));
}

void drawLight(QPainter &p)
{
    // A head lamp beam to the left.
    p.setBrush(QColor(0xFF, 0xE0, 0x40));
    p.drawEllipse(QRectF(18, 10, 12, 12));
    p.drawLine(QPointF(16, 16), QPointF(2, 16));
    p.drawLine(QPointF(16, 12), QPointF(3, 7));
    p.drawLine(QPointF(16, 20), QPointF(3, 25));
}

void drawWhistle(QPainter &p)
{
    p.setBrush(QColor(0xC0, 0xC0, 0xD0));
    p.drawRoundedRect(QRectF(4, 12, 18, 10), 3, 3);
    p.drawRect(QRectF(20, 14, 7, 4));
    p.setBrush(Qt::black);
    p.drawRect(QRectF(9, 12, 4, 3));
    p.drawLine(QPointF(11, 9), QPointF(9, 3));
    p.drawLine(QPointF(15, 9), QPointF(17, 3));
}

void drawSteam(QPainter &p)
{
    // Puffs above a chimney.
    p.setBrush(Qt::lightGray);
    p.drawEllipse(QRectF(3, 2, 10, 8));
    p.drawEllipse(QRectF(11, 5, 12, 9));
    p.setBrush(Qt::black);
    p.drawRect(QRectF(8, 16, 8, 11));
}

void drawDiesel(QPainter &p)
{
    // A locomotive front: body, windows, buffer beam.
    p.setBrush(QColor(0x20, 0x60, 0xC0));
    p.drawRoundedRect(QRectF(2, 4, 16, 24), 3, 3);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 7, 5, 6));
    p.drawRect(QRectF(11, 7, 5, 6));
    p.setBrush(Qt::yellow);
    p.drawEllipse(QRectF(9, 19, 3, 3));
    p.setBrush(Qt::black);
    p.drawRect(QRectF(1, 28, 18, 3));
}

void drawLamp(QPainter &p)
{
    // A light bulb.
    p.setBrush(QColor(0xFF, 0xF0, 0x80));
    p.drawEllipse(QRectF(5, 2, 14, 14));
    p.setBrush(Qt::gray);
    p.drawRect(QRectF(9, 16, 6, 6));
}

void drawGlyph(QPainter &p, SpeedGlyph glyph, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    switch (glyph) {
    case SpeedGlyph::Faster:
        p.drawPolygon(QPolygonF({QPointF(8, 2), QPointF(14, 12), QPointF(2, 12)}));
        break;
    case SpeedGlyph::Slower:
        p.drawPolygon(QPolygonF({QPointF(2, 4), QPointF(14, 4), QPointF(8, 14)}));
        break;
    case SpeedGlyph::Stop:
        p.drawRect(QRectF(3, 3, 10, 10));
        break;
    }
}

void drawIcon(QPainter &p, int index)
{
    switch (index) {
    case 0:
        drawHorn(p);
        break;
    case 1:
        drawSiren(p);
        break;
    case 2:
        drawLight(p);
        break;
    case 3:
        drawWhistle(p);
        break;
    case 4:
        drawSteam(p);
        break;
    case 5:
        drawDiesel(p);
        break;
    case 6:
        drawLamp(p);
        break;
    }
}

} // namespace

QPixmap EngineIconPicture(int index)
{
    struct Size
    {
        int width;
        int height;
    };
    static constexpr Size sizes[] = {{26, 26}, {32, 32}, {32, 32}, {30, 30}, {26, 28}, {20, 32}, {24, 24}};
    if (index < 0 || index >= int(std::size(sizes)))
        return {};
    return sharedPicture(QStringLiteral("brakmor-engine-icon-%1").arg(index), [index] {
        QPixmap picture = blank(sizes[index].width, sizes[index].height);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1.2));
        drawIcon(p, index);
        p.end();
        return picture;
    });
}

QIcon SpeedButtonGlyph(SpeedGlyph glyph)
{
    const QColor colours[] = {glyph == SpeedGlyph::Stop ? QColor(0xD0, 0x10, 0x10) : QColor(0x10, 0x60, 0x10),
        QColor(0x90, 0x90, 0x90)};
    QIcon icon;
    for (int mode = 0; mode < 2; ++mode) {
        const auto draw = [&] {
            QPixmap picture = blank(16, 16);
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            drawGlyph(p, glyph, colours[mode]);
            p.end();
            return picture;
        };
        const QString key = QStringLiteral("brakmor-speed-glyph-%1-%2").arg(int(glyph)).arg(mode);
        icon.addPixmap(sharedPicture(key, draw), mode == 0 ? QIcon::Normal : QIcon::Disabled);
    }
    return icon;
}
