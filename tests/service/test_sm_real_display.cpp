// The service-mode window on a real X server: Escape and Enter typed by the
// server (XTest) into its fields, checked at the link against the scripted
// decoder's controller.

#include "real_display.h"
#include "service_window_harness.h"
#include "sm_unit.h"
#include "ui_sm_unit.h"
#include "windows.h"

#include <QTest>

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
};

} // namespace

BRAKMOR_REAL_DISPLAY_MAIN(TestSmRealDisplay)

#include "test_sm_real_display.moc"
