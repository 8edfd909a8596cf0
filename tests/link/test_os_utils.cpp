#include <QTest>

class TestOsUtils : public QObject
{
    Q_OBJECT

private slots:
    void placeholder() { QVERIFY(true); }
};

QTEST_MAIN(TestOsUtils)
#include "test_os_utils.moc"
