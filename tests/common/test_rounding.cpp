/*
 * Table-driven test of RoundHalfEven. Exact halves go to the even neighbour for both signs, for
 * example 2.5 to 2 and -3.5 to -4. Values just off a half go to the nearer integer. Every case is
 * checked under each of the four floating-point rounding modes.
 */
#include "rounding.h"

#include <QTest>

#include <cfenv>

namespace {

class TestRounding : public QObject
{
    Q_OBJECT

private slots:
    void halvesGoToTheEvenNeighbour_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("rounded");
        QTest::newRow("2.5") << 2.5 << 2;
        QTest::newRow("7.5") << 7.5 << 8;
        QTest::newRow("0.5") << 0.5 << 0;
        QTest::newRow("-2.5") << -2.5 << -2;
        QTest::newRow("-3.5") << -3.5 << -4;
        // Values a tenth of a millionth away from a half are not treated as halves.
        QTest::newRow("just below a half") << 2.4999999 << 2;
        QTest::newRow("just above a half") << 2.5000001 << 3;
        QTest::newRow("2.3 A in mA") << 2.3 * 1000.0 << 2300;
        QTest::newRow("whole") << 10.0 << 10;
    }

    void halvesGoToTheEvenNeighbour()
    {
        QFETCH(double, value);
        QFETCH(int, rounded);
        // The processor's rounding mode must not matter.
        for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
            std::fesetround(mode);
            QCOMPARE(RoundHalfEven(value), rounded);
        }
        // Puts back the default mode so later tests run under round-to-nearest.
        std::fesetround(FE_TONEAREST);
    }
};

} // namespace

QTEST_APPLESS_MAIN(TestRounding)
#include "test_rounding.moc"
