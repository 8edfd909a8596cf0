// The service-mode window on a real X server: keys typed by the server
// (XTest) into its fields and on its buttons, checked at the link against
// the scripted decoder's controller.

#include "multi_cv.h"
#include "real_display.h"
#include "service_window_harness.h"
#include "sm_unit.h"
#include "ui_multi_cv.h"
#include "ui_sm_unit.h"
#include "windows.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

class TestSmRealDisplay : public QObject, private ServiceWindowHarness
{
    Q_OBJECT

    std::unique_ptr<XTestInput> input;

    static Ui::TServiceModeForm &ui() { return *ServiceModeForm->form(); }

    void type(int key)
    {
        input->click(key);
        QVERIFY2(input->settle(), "the window never got the key");
    }

private slots:
    void initTestCase() { QVERIFY2(XTestInput().open(), "no XTest on the virtual display"); }

    void init()
    {
        startHarness();
        input = std::make_unique<XTestInput>();
    }

    void cleanup()
    {
        input.reset();
        stopHarness();
    }

    void escapeAndEnterDoNothing()
    {
        open();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(ActivateForKeys(ServiceModeForm.get()));
        for (QWidget *field : std::initializer_list<QWidget *> {ui().edCVValue, ui().seCVNumber}) {
            field->setFocus();
            type(Qt::Key_Escape);
            type(Qt::Key_Return);
            type(Qt::Key_Enter);
            QVERIFY(ServiceModeForm->isVisible());
        }
        pump(100);
        QCOMPARE(wire(), QList<QByteArray> {});
        checkDialogs();
    }

    // A button disables itself while its operation waits; afterwards it has
    // the keys again, so the next space bar repeats the operation: a read
    // again, never the write beside it.
    void theSpaceBarRepeatsTheOperationJustDone_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::newRow("CV Read") << "btnCVRead" << QList<QByteArray> {"RV1"};
        QTest::newRow("CV Write") << "btnCVWrite" << QList<QByteArray> {"WV1=3"};
        QTest::newRow("CV29 Read") << "btnReadCV29" << QList<QByteArray> {"RV29"};
        QTest::newRow("CV29 Write") << "btnWriteCV29" << QList<QByteArray> {"WV29=0"};
        QTest::newRow("Long Address Read") << "btnReadLongAddr" << QList<QByteArray> {"RV17", "RV18"};
        QTest::newRow("Long Address Write") << "btnWriteLongAddr" << QList<QByteArray> {"WV17=192", "WV18=1"};
        QTest::newRow("Maker Read") << "btnReadMaker" << QList<QByteArray> {"RV8", "RV7"};
        QTest::newRow("Generic Reset") << "btnGenReset" << QList<QByteArray> {"WV8=8"};
        QList<QByteArray> tableRead;
        QList<QByteArray> tableWrite;
        for (int cv = 67; cv <= 94; ++cv) {
            tableRead.append("RV" + QByteArray::number(cv));
            tableWrite.append("WV" + QByteArray::number(cv) + "=0");
        }
        QTest::newRow("Speed Table Read") << "btnReadSpeedTable" << tableRead;
        QTest::newRow("Speed Table Write") << "btnWriteSpeedTable" << tableWrite;
    }

    void theSpaceBarRepeatsTheOperationJustDone()
    {
        QFETCH(QString, button);
        QFETCH(QList<QByteArray>, sent);
        decoder.cvs[1] = "CV1=3";
        decoder.cvs[17] = "CV17=192";
        decoder.cvs[18] = "CV18=1";
        open();
        if (QTest::currentTestFailed())
            return;
        ui().edCVValue->setText(QStringLiteral("3"));
        for (int row = 1; row <= 28; ++row)
            ServiceModeForm->SetSpeedTableValue(row, QStringLiteral("0"));
        auto *target = ServiceModeForm->findChild<QPushButton *>(button);
        QVERIFY(target);
        QVERIFY(ActivateForKeys(ServiceModeForm.get()));
        target->setFocus();
        QList<QWidget *> focusAfter;
        for (int press = 0; press < 2; ++press) {
            input->click(Qt::Key_Space);
            // The operation runs as the toolkit takes the key.
            QList<QByteArray> seen;
            QVERIFY(QTest::qWaitFor([&] {
                seen += wire();
                return seen.size() >= sent.size() && target->isEnabled();
            }));
            pump(100);
            seen += wire();
            QCOMPARE(seen, sent);
            // The speed-table runs show the multi-CV window on top. No window
            // manager runs on the test's server to hand the keys back to its
            // owner when it closes, as a desktop's does: the test does.
            if (!ServiceModeForm->isActiveWindow())
                QVERIFY(ActivateForKeys(ServiceModeForm.get()));
            QVERIFY2(input->settle(), "the window never got the key");
            focusAfter.append(QApplication::focusWidget());
        }
        QCOMPARE(focusAfter, (QList<QWidget *> {target, target}));
        checkDialogs();
    }

    // The space bar on the progress window's focused "Stop" ends a save of
    // all CVs as a click does, with and without the accessibility bridge:
    // the CVs read are saved, the rest are never asked.
    void theSpaceBarOnStopEndsASaveOfAllCVs()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = folder.filePath(QStringLiteral("all.cvs"));
        open();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(ActivateForKeys(ServiceModeForm.get()));
        dialogs->expectSaveFile(file);
        enum class Step { Reading, Activating, Pressed } step = Step::Reading;
        int readsAtPress = 0;
        clock->onSleep = [&](int) {
            fixture->serve();
            if (!MultiCVForm || !MultiCVForm->isVisible() || !MultiCVForm->form()->btnStop->isVisible())
                return;
            const int reads = int(controller->commands().size());
            if (step == Step::Reading && reads >= 20) {
                MultiCVForm->raise();
                MultiCVForm->activateWindow();
                MultiCVForm->form()->btnStop->setFocus();
                step = Step::Activating;
            } else if (step == Step::Activating && MultiCVForm->isActiveWindow()
                && QApplication::focusWidget() == MultiCVForm->form()->btnStop) {
                input->click(Qt::Key_Space);
                readsAtPress = reads;
                step = Step::Pressed;
            } else if (step == Step::Pressed) {
                // The run goes on at a pace a real controller's answers could
                // have, so the key reaches the window while CVs are left.
                QThread::msleep(2);
            }
        };
        ServiceModeForm->moSaveCVs->trigger();
        clock->onSleep = nullptr;
        const QList<QByteArray> asked = wire();
        QCOMPARE(int(step), int(Step::Pressed));
        QVERIFY2(asked.size() < 1024, qPrintable(QStringLiteral("read %1 CVs, %2 after the space bar")
                                                      .arg(asked.size())
                                                      .arg(asked.size() - readsAtPress)));
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(int(saved.readAll().count('\n')), int(asked.size()));
        QVERIFY(!MultiCVForm->isVisible());
        checkDialogs();
    }
};

} // namespace

BRAKMOR_REAL_DISPLAY_MAIN(TestSmRealDisplay)

#include "test_sm_real_display.moc"
