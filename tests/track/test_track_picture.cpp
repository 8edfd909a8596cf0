/*
 * Checks the sizing and positioning functions of Track::TrackPicture as data-driven Qt tests. It
 * covers a zoom step in and out, whether a saved display size fits the bounds for a picture, and
 * how an out-of-bound saved size is reduced keeping its aspect. It also covers how positions
 * follow a reduced zoom and where a control goes when centred or moved. Each _data slot adds named
 * rows that QTest feeds to the slot of the same name, so a new case is one more row. The expected
 * numbers in the rows fix the rounding and the bounds the functions must keep.
 */
#include "track_picture.h"

#include <QTest>

namespace TrackPicture = Track::TrackPicture;

namespace {

class TestTrackPicture : public QObject
{
    Q_OBJECT

private slots:
    void zoom_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("out");
        // Both results round to the nearest integer with halves going to the even one: 2.5 gives
        // 2, 7.5 gives 8 and 12.5 gives 12, which the rows "2", "6" and "10" pin.
        QTest::newRow("2") << 2 << 2 << 2; // 2.5 and 1.6
        QTest::newRow("3") << 3 << 4 << 2; // 3.75 and 2.4
        QTest::newRow("5") << 5 << 6 << 4; // 6.25 and 4
        QTest::newRow("6") << 6 << 8 << 5; // 7.5 and 4.8
        QTest::newRow("10") << 10 << 12 << 8; // 12.5 and 8
        QTest::newRow("0") << 0 << 0 << 0;
        QTest::newRow("544 wide") << 544 << 680 << 435; // 435.2
        QTest::newRow("504 high") << 504 << 630 << 403; // 403.2
        // Negative values round the same way: -7.5 goes to the even -8, and -4.8 to -5.
        QTest::newRow("left of the picture") << -6 << -8 << -5;
    }

    void zoom()
    {
        QFETCH(int, value);
        QFETCH(int, in);
        QFETCH(int, out);
        QCOMPARE(TrackPicture::ZoomIn(value), in);
        QCOMPARE(TrackPicture::ZoomOut(value), out);
    }

    void zoomInThenOutRestoresOutThenInNeedNot()
    {
        // Every value from 0 to 2000 must come back after a Zoom In then a Zoom Out, so stepping
        // in and back out lands on the start.
        for (int v = 0; v <= 2000; ++v)
            QCOMPARE(TrackPicture::ZoomOut(TrackPicture::ZoomIn(v)), v);
        // The reverse order can lose a step: ZoomOut(3) is 2 (from 2.4), and ZoomIn(2) is 2 again
        // (2.5 to even), so 3 is not restored.
        QCOMPARE(TrackPicture::ZoomIn(TrackPicture::ZoomOut(3)), 2);
    }

    // A size a file gives the picture is shown only within the bounds, so
    // drawing it stretched never asks for more than the toolkit can give.
    void pictureSizeBounds_data()
    {
        QTest::addColumn<QSize>("own");
        QTest::addColumn<QSize>("saved");
        QTest::addColumn<bool>("fits");
        QTest::newRow("its own size") << QSize(64, 48) << QSize(64, 48) << true;
        QTest::newRow("zoomed in") << QSize(64, 48) << QSize(300, 200) << true;
        QTest::newRow("zoomed out") << QSize(64, 48) << QSize(5, 4) << true;
        QTest::newRow("eight times each side") << QSize(64, 48) << QSize(512, 384) << true;
        // Each side is bounded by eight times the picture's own: 512 is 8 × 64 and 384 is 8 × 48,
        // so one more pixel on either side fails.
        QTest::newRow("wider than eight times") << QSize(64, 48) << QSize(513, 384) << false;
        QTest::newRow("higher than eight times") << QSize(64, 48) << QSize(512, 385) << false;
        QTest::newRow("largest int") << QSize(64, 48) << QSize(2147483647, 2147483647) << false;
        QTest::newRow("20000 square") << QSize(64, 48) << QSize(20000, 20000) << false;
        QTest::newRow("zero") << QSize(64, 48) << QSize(0, 48) << false;
        QTest::newRow("negative") << QSize(64, 48) << QSize(64, -1) << false;
        // The area is capped as well: 8192 × 4096 is 33,554,432 pixels and fits, while one more
        // row of 8192 does not, though both sides are within eight times 4096.
        QTest::newRow("at the pixel limit") << QSize(4096, 4096) << QSize(8192, 4096) << true;
        QTest::newRow("beyond the pixel limit") << QSize(4096, 4096) << QSize(8192, 4097) << false;
        // A picture already past the pixel cap still fits at its own size or smaller (7200 × 4800
        // is over the cap too), but not one pixel larger.
        QTest::newRow("a large picture at its own size") << QSize(9000, 6000) << QSize(9000, 6000) << true;
        QTest::newRow("a large picture zoomed out") << QSize(9000, 6000) << QSize(7200, 4800) << true;
        QTest::newRow("a large picture zoomed in") << QSize(9000, 6000) << QSize(9001, 6000) << false;
        // With no picture (an invalid QSize) only the widget limit applies; the largest widget
        // side Qt allows is 16777215, so 16777216 fails.
        QTest::newRow("no picture, any size") << QSize() << QSize(20000, 20000) << true;
        QTest::newRow("no picture, beyond a widget") << QSize() << QSize(16777216, 10) << false;
    }

    void pictureSizeBounds()
    {
        QFETCH(QSize, own);
        QFETCH(QSize, saved);
        QFETCH(bool, fits);
        QCOMPARE(TrackPicture::PictureSizeFits(own, saved), fits);
        // A size that fits is taken exactly as saved and is not marked reduced.
        if (fits) {
            const TrackPicture::LoadedZoom zoom = TrackPicture::LoadedPictureZoom(own, saved);
            QCOMPARE(zoom.size, saved);
            QVERIFY(!zoom.reduced);
        }
    }

    // A saved size beyond the bound (a layout an older version zoomed
    // further) comes down to the largest size within it of the same aspect;
    // a size no picture could have been shown at gives the picture's own.
    void aZoomBeyondTheBoundIsReducedKeepingItsAspect_data()
    {
        QTest::addColumn<QSize>("own");
        QTest::addColumn<QSize>("saved");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<bool>("reduced");
        // Seven Zoom Ins of a 1500 x 1000 plan, 34.1 million pixels.
        QTest::newRow("past the pixels") << QSize(1500, 1000) << QSize(7152, 4765) << QSize(7096, 4728) << true;
        // This is one step short of the row above: ZoomIn(5722) is 7152 (7152.5 to even) and
        // ZoomIn(3812) is 4765.
        QTest::newRow("the deepest zoom within") << QSize(1500, 1000) << QSize(5722, 3812) << QSize(5722, 3812)
                                                 << false;
        // One side is capped and the other scaled with it: 384 × 512 / 513 is 383.25, shown as
        // 383.
        QTest::newRow("wider than eight times") << QSize(64, 48) << QSize(513, 384) << QSize(512, 383) << true;
        // Both sides are capped at eight times, 512 and 384, and the square keeps its aspect by
        // taking the smaller, 384.
        QTest::newRow("square on a wide picture") << QSize(64, 48) << QSize(20000, 20000) << QSize(384, 384)
                                                  << true;
        QTest::newRow("a large picture zoomed in") << QSize(9000, 6000) << QSize(9001, 6000) << QSize(9000, 5999)
                                                   << true;
        // Capping the width at 8 × 40 = 320 would scale the height to almost zero; the height
        // stays at 1 instead.
        QTest::newRow("one side at its least")
            << QSize(40, 30) << QSize(16777215, 1) << QSize(320, 1) << true;
        // Sizes no widget can take, zero or negative sizes fall back to the picture's own size and
        // are not marked reduced.
        QTest::newRow("largest int") << QSize(64, 48) << QSize(2147483647, 2147483647) << QSize(64, 48) << false;
        QTest::newRow("beyond a widget") << QSize(64, 48) << QSize(16777216, 100) << QSize(64, 48) << false;
        QTest::newRow("zero") << QSize(64, 48) << QSize(0, 48) << QSize(64, 48) << false;
        QTest::newRow("negative") << QSize(64, 48) << QSize(64, -1) << QSize(64, 48) << false;
    }

    void aZoomBeyondTheBoundIsReducedKeepingItsAspect()
    {
        QFETCH(QSize, own);
        QFETCH(QSize, saved);
        QFETCH(QSize, shown);
        QFETCH(bool, reduced);
        const TrackPicture::LoadedZoom zoom = TrackPicture::LoadedPictureZoom(own, saved);
        QCOMPARE(zoom.size, shown);
        QCOMPARE(zoom.reduced, reduced);
        QVERIFY(TrackPicture::PictureSizeFits(own, zoom.size));
        // Zoom In stops there.
        if (reduced)
            QVERIFY(!TrackPicture::PictureSizeFits(
                own, QSize(TrackPicture::ZoomIn(shown.width()), TrackPicture::ZoomIn(shown.height()))));
    }

    void positionsFollowTheReducedZoom_data()
    {
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QSize>("saved");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QPoint>("scaled");
        QTest::newRow("the issue's point")
            << QPoint(7000, 4600) << QSize(7152, 4765) << QSize(7096, 4728) << QPoint(6945, 4564);
        QTest::newRow("the corner stays") << QPoint(0, 0) << QSize(7152, 4765) << QSize(7096, 4728) << QPoint(0, 0);
        QTest::newRow("the far corner") << QPoint(7152, 4765) << QSize(7152, 4765) << QSize(7096, 4728)
                                        << QPoint(7096, 4728);
        QTest::newRow("left of and above the picture")
            << QPoint(-40, -30) << QSize(1000, 1000) << QSize(500, 500) << QPoint(-20, -15);
        // 2.5 goes to 2 and 3.5 to 4: halves go to the even integer, as in the zoom steps.
        QTest::newRow("halves to even") << QPoint(5, 7) << QSize(100, 100) << QSize(50, 50) << QPoint(2, 4);
        QTest::newRow("unchanged") << QPoint(123, 456) << QSize(300, 200) << QSize(300, 200) << QPoint(123, 456);
    }

    void positionsFollowTheReducedZoom()
    {
        QFETCH(QPoint, position);
        QFETCH(QSize, saved);
        QFETCH(QSize, shown);
        QFETCH(QPoint, scaled);
        QCOMPARE(TrackPicture::ScaledPosition(position, saved, shown), scaled);
    }

    void centring()
    {
        // The expected top-left is the point less half the size, the half rounded down: 100 - 11 =
        // 89, and 50 - 12 = 38 for a height of 25; near the origin the result goes negative
        // unclamped.
        QCOMPARE(TrackPicture::CentredOn({100, 50}, {23, 22}), QPoint(89, 39));
        QCOMPARE(TrackPicture::CentredOn({100, 50}, {60, 25}), QPoint(70, 38));
        QCOMPARE(TrackPicture::CentredOn({5, 5}, {23, 22}), QPoint(-6, -6));
    }

    // The moved control ends centred on the pointer whether the pointer is
    // over it or over another control it passes.
    void movedControlFollowsThePointer()
    {
        const QSize moving(23, 22);
        // The expected values are the first point plus the second less half the moving size: 200 +
        // 15 - 11 = 204, and 100 + 11 - 11 = 100.
        QCOMPARE(TrackPicture::MovedTo({200, 100}, {15, 11}, moving), QPoint(204, 100));
        QCOMPARE(TrackPicture::MovedTo({300, 120}, {3, 4}, moving), QPoint(292, 113));
    }
};

} // namespace

// QTEST_APPLESS_MAIN runs the slots without creating a QApplication, which these calculations do
// not need.
QTEST_APPLESS_MAIN(TestTrackPicture)
#include "test_track_picture.moc"
