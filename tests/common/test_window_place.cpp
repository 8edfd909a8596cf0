#include "window_place.h"

#include <QTest>

Q_DECLARE_METATYPE(ShownWindow)

namespace {

constexpr int Gap = 8;
const QRect Screen(0, 0, 1280, 1024);
const QSize Log(300, 316);

// The area of the program's windows that a window at place would cover.
qint64 covered(const QRect &window, const QRect &opener, const QList<QRect> &others)
{
    qint64 area = 0;
    QList<QRect> all {opener};
    all.append(others);
    for (const QRect &shown : all) {
        const QRect common = window.intersected(shown);
        if (!common.isEmpty())
            area += qint64(common.width()) * common.height();
    }
    return area;
}

// The controls of the windows a window at place would cover, and how much
// of them.
qint64 coveredControls(const QRect &window, const ShownWindow &opener, const QList<ShownWindow> &others)
{
    qint64 area = 0;
    QList<ShownWindow> all {opener};
    all.append(others);
    for (const ShownWindow &shown : all) {
        for (const QRect &control : shown.controls) {
            const QRect common = window.intersected(control);
            if (!common.isEmpty())
                area += qint64(common.width()) * common.height();
        }
    }
    return area;
}

QList<QRect> frames(const QList<ShownWindow> &windows)
{
    QList<QRect> rects;
    for (const ShownWindow &shown : windows)
        rects.append(shown.frame);
    return rects;
}

// The operating window at frame: its left panel of controls down to
// panelBottom (the engine's panels and strips, then a column of buttons,
// then the power switches), and the track picture beside it, with no
// control on it.
ShownWindow operatingWindow(const QRect &frame, int panelBottom)
{
    ShownWindow window {frame, {}};
    const QPoint at = frame.topLeft();
    for (const QRect &strip : {QRect(0, 0, 148, 27), QRect(0, 27, 148, 30), QRect(0, 57, 148, 27),
             QRect(0, 104, 148, 42), QRect(0, 146, 148, 154)})
        window.controls.append(strip.translated(at));
    int y = 308;
    for (; y + 24 <= panelBottom - 24; y += 32)
        window.controls.append(QRect(6, y, 136, 24).translated(at));
    for (const QRect &power : {QRect(4, y, 20, 17), QRect(24, y, 20, 17), QRect(48, y, 88, 17)})
        window.controls.append(power.translated(at));
    return window;
}

// An engine window at the given place, filled with its controls but for the
// margins between them: the title strip, the speed slider, the function
// buttons, and Stop with the direction buttons at the bottom.
ShownWindow engineWindow(QPoint at)
{
    ShownWindow window {QRect(at, QSize(131, 143)), {}};
    for (const QRect &control : {QRect(2, 2, 127, 18), QRect(2, 24, 22, 88), QRect(28, 24, 100, 88),
             QRect(2, 116, 60, 25), QRect(66, 116, 30, 25), QRect(98, 116, 30, 25)})
        window.controls.append(control.translated(at));
    return window;
}

class TestWindowPlace : public QObject
{
    Q_OBJECT

private slots:
    void opensWhereItCoversNoWindow_data()
    {
        QTest::addColumn<QRect>("opener");
        QTest::addColumn<QList<QRect>>("others");
        QTest::addColumn<QPoint>("place");

        const QRect middle(400, 300, 439, 388);
        QTest::newRow("alone: right of the opener, level with it")
            << middle << QList<QRect> {} << QPoint(middle.right() + 1 + Gap, middle.top());
        QTest::newRow("another window far off leaves the right free")
            << middle << QList<QRect> {QRect(0, 0, 100, 100)}
            << QPoint(middle.right() + 1 + Gap, middle.top());
        QTest::newRow("an engine window on the right: left of the opener")
            << middle << QList<QRect> {QRect(middle.right() + 10, 300, 250, 400)}
            << QPoint(middle.left() - Gap - Log.width(), middle.top());
        QTest::newRow("a window just clear of the right place leaves it")
            << middle << QList<QRect> {QRect(middle.right() + 1 + Gap + Log.width(), 300, 200, 400)}
            << QPoint(middle.right() + 1 + Gap, middle.top());

        const QRect atLeft(0, 100, 700, 500);
        QTest::newRow("at the screen's left edge, engines on the right: below")
            << atLeft << QList<QRect> {QRect(710, 100, 250, 420)} << QPoint(0, atLeft.bottom() + 1 + Gap);
        const QRect atLeftLow(0, 500, 700, 400);
        QTest::newRow("nor below: above") << atLeftLow << QList<QRect> {QRect(710, 500, 250, 420)}
                                          << QPoint(0, atLeftLow.top() - Gap - Log.height());
        QTest::newRow("at the screen's right edge: left of the opener") << QRect(Screen.right() + 1 - 439,
            200, 439, 388) << QList<QRect> {} << QPoint(Screen.right() + 1 - 439 - Gap - Log.width(), 200);

        // The operating window fills the screen's width; engine windows
        // stand below it at the left. The log goes beside them.
        const QRect wide(0, 0, 1280, 600);
        QTest::newRow("no room beside the opener: beside another window")
            << wide << QList<QRect> {QRect(0, 620, 400, 400)} << QPoint(400 + Gap, 600 + Gap);
    }

    void opensWhereItCoversNoWindow()
    {
        QFETCH(QRect, opener);
        QFETCH(QList<QRect>, others);
        QFETCH(QPoint, place);
        const QPoint found = FreeWindowPlace(Log, opener, others, Screen, Gap);
        QCOMPARE(found, place);
        QVERIFY(Screen.contains(QRect(found, Log)));
        QCOMPARE(covered(QRect(found, Log), opener, others), 0);
    }

    // Without a free place the window still opens whole on the screen, where
    // it covers least; the asking window's own right-hand place, pushed onto
    // the screen, when every place covers alike.
    void withoutRoomItCoversLeast_data()
    {
        QTest::addColumn<QRect>("opener");
        QTest::addColumn<QList<QRect>>("others");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<qint64>("area");

        QTest::newRow("the opener fills the screen")
            << Screen << QList<QRect> {} << QPoint(Screen.right() + 1 - Log.width(), 0)
            << qint64(Log.width()) * Log.height();
        // A strip 100 pixels high is left free at the bottom: the log covers
        // only 216 of its rows there.
        QTest::newRow("a strip too small: as much of it as it can")
            << QRect(0, 0, 1280, 924) << QList<QRect> {} << QPoint(0, 1024 - Log.height())
            << qint64(Log.width()) * (Log.height() - 100);
    }

    void withoutRoomItCoversLeast()
    {
        QFETCH(QRect, opener);
        QFETCH(QList<QRect>, others);
        QFETCH(QPoint, place);
        QFETCH(qint64, area);
        const QPoint found = FreeWindowPlace(Log, opener, others, Screen, Gap);
        QVERIFY(Screen.contains(QRect(found, Log)));
        QCOMPARE(covered(QRect(found, Log), opener, others), area);
        QCOMPARE(found, place);
    }

    // Where no place is free of the program's windows, the window opens on
    // a picture or a window's background rather than over a control, as
    // on a screen of 1024 by 768 with engine windows about; a free place
    // still comes first, and where every place covers controls, the one
    // that covers least of them.
    void coversNoControlWhereItCan_data()
    {
        QTest::addColumn<ShownWindow>("opener");
        QTest::addColumn<QList<ShownWindow>>("others");
        QTest::addColumn<qint64>("controls"); // of them covered
        QTest::addColumn<bool>("coversWindows");

        const QRect screen(0, 0, 1024, 768);
        const ShownWindow fullScreen = operatingWindow(screen, 560);
        const QList<ShownWindow> threeAtTheRight {
            engineWindow(QPoint(893, 0)), engineWindow(QPoint(893, 150)), engineWindow(QPoint(893, 300))};
        QTest::newRow("three engine windows at the right of the operating window")
            << fullScreen << threeAtTheRight << qint64(0) << true;

        // The picture's corner below them was where the log went, over the
        // lowest engine windows' Stop buttons.
        const ShownWindow design = operatingWindow(QRect(0, 0, 696, 600), 560);
        QList<ShownWindow> eight;
        for (int column : {704, 843}) {
            for (int row : {0, 151, 302, 453})
                eight.append(engineWindow(QPoint(column, row)));
        }
        QTest::newRow("eight engine windows beside it") << design << eight << qint64(0) << true;

        const ShownWindow alone = operatingWindow(QRect(0, 0, 600, 500), 500);
        QTest::newRow("a free place beside it") << alone << QList<ShownWindow> {} << qint64(0) << false;

        // Controls everywhere but for a strip of 100 rows at the bottom.
        const ShownWindow full {screen, {QRect(0, 0, 1024, 668)}};
        QTest::newRow("controls everywhere: as few as it can")
            << full << QList<ShownWindow> {} << qint64(Log.width()) * (Log.height() - 100) << true;
    }

    void coversNoControlWhereItCan()
    {
        QFETCH(ShownWindow, opener);
        QFETCH(QList<ShownWindow>, others);
        QFETCH(qint64, controls);
        QFETCH(bool, coversWindows);
        const QRect screen(0, 0, 1024, 768);
        const QPoint found = FreeWindowPlace(Log, opener, others, screen, Gap);
        const QRect window(found, Log);
        QVERIFY(screen.contains(window));
        QCOMPARE(coveredControls(window, opener, others), controls);
        QCOMPARE(covered(window, opener.frame, frames(others)) > 0, coversWindows);
    }

    // Without controls every pixel of a window counts alike, as before.
    void withoutControlsEveryPixelCountsAlike()
    {
        const QRect screen(0, 0, 1024, 768);
        const ShownWindow opener {QRect(0, 0, 1024, 768), {}};
        const QList<ShownWindow> engines {engineWindow(QPoint(893, 0))};
        const QPoint withRects = FreeWindowPlace(Log, opener.frame, frames(engines), screen, Gap);
        QCOMPARE(FreeWindowPlace(Log, opener, {ShownWindow {engines.constFirst().frame, {}}}, screen, Gap),
            withRects);
    }

    // A window larger than the screen stands at its top-left corner; with no
    // screen known it goes right of the opener.
    void oddScreens()
    {
        const QRect opener(100, 100, 400, 300);
        QCOMPARE(FreeWindowPlace(QSize(2000, 2000), opener, {}, Screen, Gap), Screen.topLeft());
        QCOMPARE(FreeWindowPlace(Log, opener, {}, QRect(), Gap), QPoint(opener.right() + 1 + Gap, 100));
        const QRect shifted(-1280, 0, 1280, 1024);
        QCOMPARE(FreeWindowPlace(Log, QRect(-1280, 0, 400, 300), {}, shifted, Gap), QPoint(-880 + Gap, 0));
    }
};

} // namespace

QTEST_APPLESS_MAIN(TestWindowPlace)
#include "test_window_place.moc"
