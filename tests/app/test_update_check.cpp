#include <QTest>

class TestUpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void placeholder() { QVERIFY(true); }
};

QTEST_MAIN(TestUpdateCheck)
#include "test_update_check.moc"
