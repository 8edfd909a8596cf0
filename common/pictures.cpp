/*
 * Draws the main window's two pictures and gives their shared tool-tip. MainPicture paints a
 * gradient, then sleepers and two rails spaced along one curve, then a centred title; SmallPicture
 * paints a ringed disc with centred text.
 */
#include "pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QPixmap MainPicture(const QSize &size)
{
    QPixmap picture(size);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);

    // The stops at 0.6 and 0.61 sit so close that sky turns to ground almost sharply at 60% of the
    // height.
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0.0, QColor(40, 70, 120));
    sky.setColorAt(0.6, QColor(150, 180, 210));
    sky.setColorAt(0.61, QColor(70, 110, 60));
    sky.setColorAt(1.0, QColor(40, 70, 35));
    // The fill covers the whole pixmap, whose pixels are undefined until painted.
    painter.fillRect(picture.rect(), sky);

    // A curve of track running into the distance: sleepers, then two rails.
    QPainterPath centre;
    const qreal w = size.width();
    const qreal h = size.height();
    // The curve begins and ends 5% past the side edges, so the track runs off both sides.
    centre.moveTo(-0.05 * w, 0.95 * h);
    centre.cubicTo(0.35 * w, 0.80 * h, 0.55 * w, 0.68 * h, 1.05 * w, 0.64 * h);
    // There are 41 sleepers at equal fractions of the curve's length, each shrinking with t:
    // half-length 14 px near, 4.2 px at t = 1.
    for (int i = 0; i <= 40; ++i) {
        const qreal t = i / 40.0;
        const QPointF at = centre.pointAtPercent(t);
        const qreal half = 14.0 * (1.0 - 0.7 * t);
        painter.setPen(QPen(QColor(90, 60, 35), 4.0 * (1.0 - 0.6 * t)));
        painter.drawLine(at + QPointF(0, -half), at + QPointF(0, half));
    }
    painter.setBrush(Qt::NoBrush);
    for (const qreal side : {-1.0, 1.0}) {
        QPainterPath rail;
        for (int i = 0; i <= 40; ++i) {
            const qreal t = i / 40.0;
            // Rails sit 10 px from the centre near and 3 px far, inside the sleepers' half-length.
            const QPointF at = centre.pointAtPercent(t) + QPointF(0, side * 10.0 * (1.0 - 0.7 * t));
            if (i == 0)
                rail.moveTo(at);
            else
                rail.lineTo(at);
        }
        painter.setPen(QPen(QColor(200, 200, 205), 2.5));
        painter.drawPath(rail);
    }

    QFont title(QStringLiteral("Liberation Sans"));
    // The text is a sixth of the height, centred in a band a quarter high starting 8% down.
    title.setPixelSize(int(h / 6));
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0.08 * h, w, h / 4), Qt::AlignCenter, QStringLiteral("Vorlok DCC"));
    return picture;
}

QPixmap SmallPicture(const QSize &size)
{
    QPixmap picture(size);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 200, 0), 2));
    painter.setBrush(QColor(0, 60, 0));
    // The 3 px inset keeps the 2 px outline inside; a 48×48 picture gives a 42 px disc and 16 px
    // text.
    painter.drawEllipse(QRectF(3, 3, size.width() - 6, size.height() - 6));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(size.height() / 3);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0, 255, 0));
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("DCC"));
    return picture;
}

QString PictureCredits()
{
    return QStringLiteral("Brakmor: DCC control for the Vorlok controller\n"
                          "Web page and user forum: see the README that came with the program\n"
                          "Pictures: drawn by the program itself\n"
                          "Double-click the small picture for the communications window");
}
