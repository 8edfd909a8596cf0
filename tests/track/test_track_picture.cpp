#include "track_picture.h"

#include <QTest>

class TestTrackPicture : public QObject
{
    Q_OBJECT

private slots:
    void zoom_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("out");
        QTest::newRow("2") << 2 << 2 << 2; // 2.5 and 1.6
        QTest::newRow("3") << 3 << 4 << 2; // 3.75 and 2.4
        QTest::newRow("5") << 5 << 6 << 4; // 6.25 and 4
        QTest::newRow("6") << 6 << 8 << 5; // 7.5 and 4.8
        QTest::newRow("10") << 10 << 12 << 8; // 12.5 and 8
        QTest::newRow("0") << 0 << 0 << 0;
        QTest::newRow("544 wide") << 544 << 680 << 435; // 435.2
        QTest::newRow("504 high") << 504 << 630 << 403; // 403.2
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
        for (int v = 0; v <= 2000; ++v)
            QCOMPARE(TrackPicture::ZoomOut(TrackPicture::ZoomIn(v)), v);
        QCOMPARE(TrackPicture::ZoomIn(TrackPicture::ZoomOut(3)), 2);
    }

    void centring()
    {
        QCOMPARE(TrackPicture::CentredOn({100, 50}, {23, 22}), QPoint(89, 39));
        QCOMPARE(TrackPicture::CentredOn({100, 50}, {60, 25}), QPoint(70, 38));
        QCOMPARE(TrackPicture::CentredOn({5, 5}, {23, 22}), QPoint(-6, -6));
    }

    // The moved control ends centred on the pointer whether the pointer is
    // over it or over another control it passes.
    void movedControlFollowsThePointer()
    {
        const QSize moving(23, 22);
        QCOMPARE(TrackPicture::MovedTo({200, 100}, {15, 11}, moving), QPoint(204, 100));
        QCOMPARE(TrackPicture::MovedTo({300, 120}, {3, 4}, moving), QPoint(292, 113));
    }
};

QTEST_APPLESS_MAIN(TestTrackPicture)
#include "test_track_picture.moc"
