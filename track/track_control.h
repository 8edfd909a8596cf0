#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace Track {

// A flat button placed on the track picture, as a child of the picture's
// scroll area, at picture coordinates. A point control switches one
// accessory output: Tag holds the address, the caption the output value and
// the hint the operator's label, shown as its tooltip. A packet control sends
// a packet text: the hint holds that text (never shown), the caption the
// operator's label, and its width follows the caption.
//
// The button paints its own colour (silver, lime, red ...) whatever the
// style, never takes the keyboard focus (the window's keys stay the
// window's), and reports every mouse move over it, pressed or not.
class TrackControl : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Kind { Point, Packet };

    static constexpr int PointWidth = 23;
    static constexpr int PointHeight = 22;

    TrackControl(Kind kind, QWidget *parent);

    Kind kind() const { return controlKind; }

    // The accessory address of a point control.
    int Tag = 0;

    QString caption() const { return text(); }
    void setCaption(const QString &caption);
    QString hint() const { return controlHint; }
    void setHint(const QString &hint);
    QColor colour() const { return controlColour; }
    void setColour(const QColor &colour);

    QSize sizeHint() const override;

signals:
    // The pointer moved over the control; position is relative to it.
    void mouseMoved(Track::TrackControl *control, const QPoint &position);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Kind controlKind;
    QString controlHint;
    QColor controlColour;
};

} // namespace Track
