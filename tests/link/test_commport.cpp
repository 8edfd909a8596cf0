#include <QTest>

class TestCommport : public QObject
{
    Q_OBJECT

private slots:
    void placeholder() { QVERIFY(true); }
};

QTEST_MAIN(TestCommport)
#include "test_commport.moc"
