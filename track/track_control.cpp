#include "track_control.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

#include <algorithm>

namespace Track {

namespace {

const QColor Silver(0xC0, 0xC0, 0xC0);
// Room beside the caption of a packet control.
constexpr int CaptionMargin = 10;

// True when some of widget lies within what each of its ancestors shows.
bool withinView(const QWidget *widget)
{
    QRect shown = widget->rect();
    for (const QWidget *w = widget; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        shown = shown.translated(w->pos()) & w->parentWidget()->rect();
        if (shown.isEmpty())
            return false;
    }
    return true;
}

} // namespace

TrackControl::TrackControl(Kind kind, QWidget *parent)
    : QAbstractButton(parent)
    , controlKind(kind)
    , controlColour(Silver)
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setContextMenuPolicy(Qt::CustomContextMenu);
    resize(PointWidth, PointHeight);
}

void TrackControl::setCaption(const QString &caption)
{
    setText(caption);
    if (controlKind == Kind::Packet)
        resize(sizeHint());
    update();
}

void TrackControl::setHint(const QString &hint)
{
    controlHint = hint;
    // Only a point shows its hint; a packet's hint is the packet it sends.
    if (controlKind == Kind::Point)
        setToolTip(hint);
}

void TrackControl::setColour(const QColor &colour)
{
    controlColour = colour;
    update();
}

QSize TrackControl::sizeHint() const
{
    if (controlKind == Kind::Point)
        return {PointWidth, PointHeight};
    const int textWidth = fontMetrics().horizontalAdvance(text());
    return {std::max(PointWidth, textWidth + CaptionMargin), PointHeight};
}

bool TrackControl::event(QEvent *event)
{
    // The paint a control asks for as it is shown. One outside what the
    // picture's scroll area shows needs none now (the scroll that brings it
    // into view paints it), and the toolkit compares each control waiting to
    // be painted with every control above it: a layout of ten thousand
    // controls spent most of its load there.
    if (event->type() == QEvent::UpdateLater && !withinView(this))
        return true;
    return QAbstractButton::event(event);
}

void TrackControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), controlColour);
    // Flat: a frame only while the pointer is over it or it is pressed.
    if (isDown())
        qDrawShadePanel(&painter, rect(), palette(), true, 1);
    else if (underMouse())
        qDrawShadePanel(&painter, rect(), palette(), false, 1);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(rect().translated(isDown() ? 1 : 0, isDown() ? 1 : 0), Qt::AlignCenter, text());
}

void TrackControl::mouseMoveEvent(QMouseEvent *event)
{
    QAbstractButton::mouseMoveEvent(event);
    emit mouseMoved(this, event->position().toPoint());
}

void TrackControl::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void TrackControl::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace Track
