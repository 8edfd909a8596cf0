#include <QTest>

class TestCommdiag : public QObject
{
    Q_OBJECT

private slots:
    void placeholder() { QVERIFY(true); }
};

QTEST_MAIN(TestCommdiag)
#include "test_commdiag.moc"
