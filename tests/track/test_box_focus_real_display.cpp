#include "eng_form.h"
#include "real_display.h"
#include "track_form.h"
#include "track_window_test.h"
#include "ui_eng_form.h"
#include "ui_track_form.h"
#include "window_fixture.h"
#include "windows.h"
#include "dialogs.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace {
using TrackWindowTest::Writes;

class TestBoxFocusRealDisplay : public QObject
{
    Q_OBJECT
    std::unique_ptr<WindowFixture> fixture;
    std::unique_ptr<XTestInput> input;
    Writes sent() { return TrackWindowTest::takeWrites(*fixture); }
    void tick(int count = 1) { TrackWindowTest::tickWindow(*fixture, count); }

private slots:
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        input = std::make_unique<XTestInput>();
        input->moveTo(QPoint(0, 0));
    }
    void cleanup()
    {
        Common::Dialogs::setInstance(&fixture->dialogs);
        TrackWindowTest::closeUnsaved();
        input.reset();
        fixture.reset();
    }
    void experiment()
    {
        TrackWindowTest::openWindow(*fixture);
        QVERIFY(ActivateForKeys(TrackForm.get()));
        tick();
        sent();
        TrackForm->form()->pumoSpaceBarStopAll->trigger();
        TEngineForm *window = TrackForm->CreateEngineWindow(7, QStringLiteral("7"));
        window->setTimerEnabled(false);
        window->move(TrackForm->frameGeometry().topRight() + QPoint(20, 0));
        QVERIFY(ActivateForKeys(window));
        tick();
        sent();
        int spaceBars = 0;
        const TEngFormSpaceBar action = window->OnSpaceBar;
        window->OnSpaceBar = [&spaceBars, action](TEngineForm *s) { ++spaceBars; action(s); };
        Common::Dialogs::setInstance(nullptr);
        bool typed = false;
        QTimer::singleShot(0, this, [&] {
            QWidget *box = nullptr;
            (void)QTest::qWaitFor([&] { box = QApplication::activeModalWidget(); return box && box->isActiveWindow(); }, 5000);
            qDebug() << "box" << box << (box ? box->parentWidget() : nullptr);
            input->click(Qt::Key_Return);
            typed = true;
        });
        window->form()->pumoChangeWindowTitle->trigger();
        QVERIFY(typed);
        QTest::qWait(300);
        qDebug() << "active" << QApplication::activeWindow() << "focus window" << QGuiApplication::focusWindow();
        input->click(Qt::Key_Space);
        qDebug() << "settle" << input->settle();
        tick(3);
        qDebug() << "spaceBars" << spaceBars << sent();
    }
};
} // namespace
BRAKMOR_REAL_DISPLAY_MAIN(TestBoxFocusRealDisplay)
#include "test_box_focus_real_display.moc"
