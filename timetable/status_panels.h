#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace Timetable {

// A status bar of side-by-side panels, each of a fixed width but the last,
// which takes the rest. A panel shows its text, or is painted by its owner
// when ownerDrawn is set. A click anywhere on the bar emits clicked().
class TStatusPanels : public QWidget
{
    Q_OBJECT

public:
    struct Panel
    {
        int width = 0;
        QString text;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        bool ownerDrawn = false;
    };

    explicit TStatusPanels(QWidget *parent = nullptr);

    QList<Panel> Panels;
    // Paints an owner-drawn panel inside its rectangle.
    std::function<void(QPainter &painter, int index, const QRect &rect)> OnDrawPanel;

    void setPanelText(int index, const QString &text);
    QString panelText(int index) const { return Panels.value(index).text; }
    QRect panelRect(int index) const;

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

} // namespace Timetable
