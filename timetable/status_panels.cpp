/*
 * Lays out a row of panels and paints each one, either as its text or through the OnDrawPanel
 * callback, and emits clicked() on any mouse press. panelRect places a panel after the summed
 * widths of the panels before it and gives the last panel the rest of the bar; setPanelText and
 * paintEvent both use it.
 */
#include "status_panels.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace Timetable {

TStatusPanels::TStatusPanels(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TStatusPanels::setPanelText(int index, const QString &text)
{
    // An out-of-range index or unchanged text returns without a repaint.
    if (index < 0 || index >= Panels.size() || Panels[index].text == text)
        return;
    Panels[index].text = text;
    update(panelRect(index));
}

QRect TStatusPanels::panelRect(int index) const
{
    int left = 0;
    for (int i = 0; i < index && i < Panels.size(); ++i)
        left += Panels[i].width;
    const bool last = index == Panels.size() - 1;
    // Example: widths 40, 40, 80 on a 300-pixel bar put the last panel at left 160 with width 140,
    // clamped to 0 on a narrower bar.
    const int width = last ? qMax(0, this->width() - left) : Panels.value(index).width;
    return QRect(left, 0, width, height());
}

QSize TStatusPanels::sizeHint() const
{
    return QSize(200, fontMetrics().height() + 6);
}

void TStatusPanels::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (int i = 0; i < Panels.size(); ++i) {
        const QRect rect = panelRect(i);
        if (Panels[i].ownerDrawn && OnDrawPanel) {
            // Saving and restoring stops the callback's pen or brush from leaking into the border
            // and the later panels.
            painter.save();
            OnDrawPanel(painter, i, rect.adjusted(1, 1, -1, -1));
            painter.restore();
        } else {
            painter.drawText(rect.adjusted(3, 0, -3, 0), int(Panels[i].alignment), Panels[i].text);
        }
        painter.setPen(palette().color(QPalette::Mid));
        // The -1 adjustment keeps the one-pixel outline inside the panel's rectangle.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::WindowText));
    }
}

void TStatusPanels::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    emit clicked();
}

} // namespace Timetable
