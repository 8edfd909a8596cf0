#include <QTest>

class TestHardwareTest : public QObject
{
    Q_OBJECT

private slots:
    void placeholder() { QVERIFY(true); }
};

QTEST_MAIN(TestHardwareTest)
#include "test_hardware_test.moc"
