#include "window_place.h"

#include <QTest>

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
