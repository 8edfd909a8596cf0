// The track picture inside the real operating window, against a scripted
// controller over real loopback TCP: what its point and packet controls put
// on the wire, the window's tick driven by calling TimerTimer.

#include "acc_test.h"
#include "brakmor_pkt.h"
#include "colour_box.h"
#include "eng_form.h"
#include "track_board.h"
#include "track_control.h"
#include "track_form.h"
#include "ui_brakmor_pkt.h"
#include "ui_track_form.h"
#include "track_window_test.h"
#include "window_fixture.h"

#include <QApplication>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Common::FileDialogRequest;
using Common::Dialogs;
using Track::TrackControl;

namespace {

using TrackWindowTest::Writes;

// Each test builds a fresh WindowFixture in init, brings the track window up and through its first
// tick with openAndSettle, then acts on it as an operator would: hovering, right-click menus,
// clicks and the window's buttons. A click only queues work; tick runs one pass of the window's
// timer, and sent drains what that pass wrote, so each comparison covers the writes since the
// previous drain. Dialog answers are scripted on the fixture ahead of the action that asks for
// them. cleanup closes the window without saving and then checks that every scripted answer was
// used. Lime marks the point clicked last; Silver is the resting colour of the others.
const QColor Lime(0x00, 0xFF, 0x00);
const QColor Silver(0xC0, 0xC0, 0xC0);

// No button is held, so this only moves the pointer; addPoint relies on it because a new point is
// placed where the pointer last was.
void MoveOver(QWidget *widget, const QPoint &position)
{
    QMouseEvent move(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Passes every box on to the scripted dialogs, and while the picture dialog
// is open notes what the window looks like.
class PictureDialogWatch final : public Dialogs
{
public:
    // Installs itself as the global dialogs and keeps the previous instance, so it must live
    // inside one test and be destroyed before the fixture is reset.
    PictureDialogWatch()
        : inner(&Dialogs::instance())
    {
        Dialogs::setInstance(this);
    }
    ~PictureDialogWatch() override { Dialogs::setInstance(inner); }

    std::function<void()> whileOpen;

    MsgResult messageDlg(const QString &text, MsgKind kind, MsgButtons buttons) override
    {
        return inner->messageDlg(text, kind, buttons);
    }
    bool inputQuery(const QString &caption, const QString &prompt, QString &value) override
    {
        return inner->inputQuery(caption, prompt, value);
    }
    QString openFileName(const FileDialogRequest &request) override { return inner->openFileName(request); }
    QString saveFileName(const FileDialogRequest &request) override { return inner->saveFileName(request); }
    // The hook runs before the scripted dialog gives its answer, so it sees the window exactly as
    // it stands while the picture dialog is open.
    QString openPictureName(const FileDialogRequest &request) override
    {
        if (whileOpen)
            whileOpen();
        return inner->openPictureName(request);
    }
    bool selectColor(const QString &title, QColor &color) override { return inner->selectColor(title, color); }

private:
    Dialogs *inner;
};

class TestTrackBoardWindow : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and reset in cleanup, so no test sees another test's socket traffic or
    // dialog script.
    std::unique_ptr<WindowFixture> fixture;

    Ui::TTrackForm &ui() { return *TrackForm->form(); }

    // Connected and shown, the first tick (selection and query of engine 3)
    // done; the window's own timer never fires by itself here.
    void openAndSettle()
    {
        TrackWindowTest::openWindow(*fixture);
        // A failed check inside the helper only leaves the helper, so the failure has to be tested
        // again here before ticking a half-open window.
        if (QTest::currentTestFailed())
            return;
        tick();
        // The first pass selects engine 3 and queries it; here M1 goes out twice before E3.
        QCOMPARE(sent(), (Writes {"M1\n", "M1\n", "E3\n", "Q"}));
    }

    // The writes are taken away, not copied, so calling this just to clear the buffer is enough.
    Writes sent() { return TrackWindowTest::takeWrites(*fixture); }

    void tick() { TrackWindowTest::tickWindow(*fixture); }

    void verifyDialogs() { TrackWindowTest::verifyDialogsAnswered(*fixture); }

    // The operator right-clicks the control and picks item from its menu.
    void choose(QWidget *control, QAction *item)
    {
        // Sending the context-menu event opens the control's own popup; the item is then triggered
        // directly and the menu hidden by hand, so no click inside the menu is needed.
        const QPoint at(4, 4);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, control->mapToGlobal(at));
        QApplication::sendEvent(control, &event);
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // These checks only end this helper; the caller goes on and fails on a later check.
        QVERIFY(menu);
        QVERIFY(menu->actions().contains(item));
        menu->hide();
        item->trigger();
    }

    // A point added at the pointer through the picture's menu.
    TrackControl *addPoint(const QPoint &at, const QString &label, const QString &address)
    {
        MoveOver(ui().imTrack, at);
        // The label is asked for first and then the address, each answered with OK; the order of
        // these expectations must match the order of the prompts.
        fixture->dialogs.expectInput(
            QStringLiteral("Point Label"), QStringLiteral("Enter Label (optional) :"), true, label);
        fixture->dialogs.expectInput(QStringLiteral("Address"), QStringLiteral("Enter Address :"), true, address);
        choose(ui().imTrack, ui().MenuItem1);
        // If no point was made this returns null, which callers check before using it.
        return TrackForm->PointControls.isEmpty() ? nullptr : TrackForm->PointControls.last();
    }

    // A packet control as the layout file makes one.
    TrackControl *packet(const QString &text, const QPoint &at)
    {
        // Appended straight to the list, as loading a layout does, so unlike addPoint this does
        // not mark the window modified.
        TrackControl *control = TrackForm->CreatePacketControl();
        TrackForm->PacketControls.append(control);
        control->setHint(text);
        control->setCaption(QStringLiteral("Send"));
        control->move(at);
        return control;
    }

private slots:
    void init() { fixture = std::make_unique<WindowFixture>(); }

    void cleanup()
    {
        // The window is closed without saving before the dialog check, so a save prompt on close
        // cannot be left over in the script.
        TrackWindowTest::closeUnsaved();
        verifyDialogs();
        fixture.reset();
    }

    void pointClicksPutTheAccessoryCommandOnTheWire()
    {
        openAndSettle();
        TrackControl *first = addPoint({100, 80}, QStringLiteral("Junction"), QStringLiteral("17"));
        TrackControl *second = addPoint({140, 80}, QStringLiteral("Junction"), QStringLiteral("17"));
        QVERIFY(first && second);
        QCOMPARE(first->parentWidget(), ui().ScrollBox1Contents);
        // The control's top-left lands 11 pixels up and left of the pointer: pointer (100,80)
        // gives (89,69).
        QCOMPARE(first->pos(), QPoint(89, 69));
        QVERIFY(TrackForm->Modified);

        QTest::mouseClick(first, Qt::LeftButton);
        tick();
        // Both points use address 17; the second one added takes the other direction, so the first
        // sends =0 and the second =1.
        QCOMPARE(sent(), (Writes {"AC17=0\n"}));
        QCOMPARE(first->colour(), Lime);
        QTest::mouseClick(second, Qt::LeftButton);
        tick();
        QCOMPARE(sent(), (Writes {"AC17=1\n"}));
        QCOMPARE(second->colour(), Lime);
        // Only the most recently clicked point stays lime; the earlier one goes back to silver.
        QCOMPARE(first->colour(), Silver);
        QVERIFY(ui().pumoDCCConceptsSetup->isEnabled());
        // What the controller itself took in over the socket.
        QCOMPARE(fixture->wireSinceLast(), QByteArray("M1\nM1\nE3\nQAC17=0\nAC17=1\n"));
    }

    void packetClicks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Writes>("writes");
        // H, ! and X each go out twice. Packet text goes out once, prefixed with PQ and ending
        // with a newline, a repeat suffix included. Text holding two commands, or text that is no
        // packet, sends nothing.
        QTest::newRow("stop all") << "H" << Writes {"H", "H"};
        QTest::newRow("emergency stop all") << "!" << Writes {"!", "!"};
        QTest::newRow("DCC reset") << "X" << Writes {"X", "X"};
        QTest::newRow("packet") << "80F070" << Writes {"PQ80F070\n"};
        QTest::newRow("packet sent three times") << "039192*3" << Writes {"PQ039192*3\n"};
        QTest::newRow("two commands in one") << "80F070\nPA0" << Writes {};
        QTest::newRow("no packet") << "Hello" << Writes {};
    }

    void packetClicks()
    {
        QFETCH(QString, text);
        QFETCH(Writes, writes);
        openAndSettle();
        QTest::mouseClick(packet(text, {50, 50}), Qt::LeftButton);
        tick();
        QCOMPARE(sent(), writes);
        // Clicking controls while operating the layout never counts as a change to the layout.
        QVERIFY(!TrackForm->Modified);
    }

    void nothingIsSentInMoveMode()
    {
        openAndSettle();
        TrackControl *point = addPoint({100, 100}, QStringLiteral("A"), QStringLiteral("30"));
        TrackControl *stop = packet(QStringLiteral("H"), {300, 100});
        choose(point, ui().pumoMovePoint);
        QCOMPARE(TrackForm->MovingControl.data(), point);
        MoveOver(ui().imTrack, {200, 200});
        // While moving, the point follows the pointer with the same 11-pixel offset: (200,200)
        // gives (189,189).
        QCOMPARE(point->pos(), QPoint(189, 189));
        MoveOver(stop, {3, 3});
        // The pointer is over the packet control at (300,100), so (3,3) there is (303,103) on the
        // picture and puts the point at (292,92).
        QCOMPARE(point->pos(), QPoint(292, 92));
        // This click ends the move instead of sending the control's H.
        QTest::mouseClick(stop, Qt::LeftButton);
        tick();
        QCOMPARE(sent(), Writes {});
        QVERIFY(!TrackForm->MovingControl);

        // After menu item 6 on the packet control, the next click on the point sends nothing and
        // leaves it silver; only the clicks after it go out, in click order.
        choose(stop, ui().MenuItem6);
        QTest::mouseClick(point, Qt::LeftButton);
        tick();
        QCOMPARE(sent(), Writes {});
        QCOMPARE(point->colour(), Silver);
        QTest::mouseClick(point, Qt::LeftButton);
        QTest::mouseClick(stop, Qt::LeftButton);
        tick();
        QCOMPARE(sent(), (Writes {"H", "H", "AC30=0\n"}));
    }

    void deletingTheMovingControlEndsTheMove()
    {
        openAndSettle();
        TrackControl *point = addPoint({100, 100}, QStringLiteral("A"), QStringLiteral("30"));
        TrackControl *other = addPoint({200, 100}, QStringLiteral("B"), QStringLiteral("30"));
        choose(point, ui().pumoMovePoint);
        choose(point, ui().pumoDeletePoint);
        // Deleting the control that was moving clears the move, so the later hover moves nothing.
        QVERIFY(!TrackForm->MovingControl);
        QCOMPARE(TrackForm->PointControls, QList<TrackControl *>({other}));
        MoveOver(ui().imTrack, {10, 10});
        QTest::mouseClick(other, Qt::LeftButton);
        tick();
        // The remaining point was the second one added on address 30, so it sends =1.
        QCOMPARE(sent(), (Writes {"AC30=1\n"}));
    }

    void zoomButtons()
    {
        openAndSettle();
        TrackControl *point = addPoint({17, 21}, QStringLiteral("A"), QStringLiteral("30"));
        QCOMPARE(point->pos(), QPoint(6, 10));
        TrackForm->Modified = false;
        QTest::mouseClick(ui().btnZoomIn, Qt::LeftButton);
        QCOMPARE(ui().imTrack->size(), QSize(680, 630));
        // Point positions scale with the picture: (6,10) becomes (8,12) at 680×630.
        QCOMPARE(point->pos(), QPoint(8, 12));
        QCOMPARE(ui().ScrollBox1Contents->size(), QSize(680, 630));
        QTest::mouseClick(ui().btnZoomOut, Qt::LeftButton);
        QTest::mouseClick(ui().btnZoomOut, Qt::LeftButton);
        // One step in and two steps out leave the picture smaller than it started, and the point's
        // position goes down to (5,8).
        QCOMPARE(ui().imTrack->size(), QSize(435, 403));
        QCOMPARE(point->pos(), QPoint(5, 8));
        // Zooming is a view change only: the layout stays unmodified and nothing is sent.
        QVERIFY(!TrackForm->Modified);
        tick();
        QCOMPARE(sent(), Writes {});
    }

    void learnSetupUntilAnotherCommandIsQueued()
    {
        openAndSettle();
        fixture->dialogs.expectInput(QStringLiteral("DCC Concepts Accessory Address"),
            QStringLiteral("Ensure accessory is set to learn, enter address:"), true, QStringLiteral("7"));
        fixture->dialogs.expectMessage(
            MsgKind::Information, QStringLiteral("New address sent, switch accessory to run."), MsgButtons::Ok);
        choose(ui().imTrack, ui().pumoDCCConceptsSetup);
        tick();
        // Learn mode sends both directions for address 7 as a single write.
        QCOMPARE(sent(), (Writes {"AC7=1\nAC7=0\n"}));
        QVERIFY(ui().pumoDCCConceptsSetup->isEnabled());

        QTest::mouseClick(packet(QStringLiteral("80F070"), {40, 40}), Qt::LeftButton);
        // The setup item is greyed out as soon as another command is queued, before any tick.
        QVERIFY(!ui().pumoDCCConceptsSetup->isEnabled());
        tick();
        QCOMPARE(sent(), (Writes {"PQ80F070\n"}));
    }

    void setupCheckFromTheMenu()
    {
        openAndSettle();
        // Proposed values 0, 1, 0: the first and third collide at address 40.
        QList<TrackControl *> points;
        for (int x : {100, 140, 180})
            points.append(addPoint({x, 100}, QStringLiteral("Same"), QStringLiteral("40")));
        QList<QColor> during;
        fixture->dialogs.expectMessage(MsgKind::Confirmation,
            QStringLiteral("Your point control setup will now be checked for:\r\nUnique address and direction settings"),
            MsgButtons::OkCancel, MsgResult::Ok);
        fixture->dialogs.expectMessage(MsgKind::Error,
            QStringLiteral("There are conflicting address/direction settings highlighted red/yellow."),
            MsgButtons::Ok, MsgResult::Ok, [&] {
                for (TrackControl *p : points)
                    during.append(p->colour());
            });
        choose(ui().imTrack, ui().pumoCheckSetup);
        // While the error box is up, the clashing pair shows yellow and red and the point without
        // a clash stays silver.
        QCOMPARE(during, QList<QColor>({QColor(0xFFFF00), Silver, QColor(0xFF0000)}));
        // Closing the error box restores every point to silver.
        for (TrackControl *p : points)
            QCOMPARE(p->colour(), Silver);
        tick();
        QCOMPARE(sent(), Writes {});
    }

    void thePictureDialogStopsTheTimerAndParksTheEngineWindows()
    {
        openAndSettle();
        TEngineForm *engine = TrackForm->CreateEngineWindow(5, QStringLiteral("Five"));
        // The engine window's timer is off during this tick so its own traffic cannot mix in;
        // sent() then discards whatever was written.
        engine->setTimerEnabled(false);
        tick();
        sent();
        engine->move(120, 130);
        engine->setTimerEnabled(true);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("layout.png"));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QVERIFY(image.save(file));

        PictureDialogWatch watch;
        bool timerWhileOpen = true;
        QPoint engineWhileOpen;
        watch.whileOpen = [&] {
            timerWhileOpen = TrackForm->TimerEnabled();
            engineWhileOpen = engine->pos();
        };
        fixture->dialogs.expectOpenPicture(file);
        QTest::mouseClick(ui().btnLoadTrackImage, Qt::LeftButton);
        QVERIFY(!timerWhileOpen);
        // While the picture dialog is open the engine window is parked just off screen, up and
        // left by its own size; afterwards it returns to (120,130).
        QCOMPARE(engineWhileOpen, QPoint(-engine->width(), -engine->height()));
        QCOMPARE(engine->pos(), QPoint(120, 130));
        QVERIFY(TrackForm->TimerEnabled());
        QCOMPARE(ui().imTrack->size(), QSize(64, 48));
        QCOMPARE(TrackForm->TrackImageFile, file);
        QVERIFY(TrackForm->Modified);
        // The last file request shows which dialog title was used for the picture.
        QCOMPARE(fixture->dialogs.fileRequests().last().title, QStringLiteral("Open Track Image File"));
    }

    void accessoryTestsOpenOverTheWindowWithTheTimerStopped()
    {
        openAndSettle();
        QWidget *modal = nullptr;
        QWidget *owner = nullptr;
        bool timerWhileOpen = true;
        // The single shot fires inside the accessory window's modal loop; closing the window there
        // is what lets choose return.
        QTimer::singleShot(0, AccessoryTestForm.get(), [&] {
            modal = QApplication::activeModalWidget();
            owner = AccessoryTestForm->parentWidget();
            timerWhileOpen = TrackForm->TimerEnabled();
            AccessoryTestForm->Close();
        });
        choose(ui().imTrack, ui().pumuAccessoryTests);
        // The accessory window is the modal one, owned by the track window, and the track window's
        // timer stays stopped until it closes.
        QCOMPARE(modal, AccessoryTestForm.existing());
        QCOMPARE(owner, TrackForm.existing());
        QVERIFY(!timerWhileOpen);
        QVERIFY(TrackForm->TimerEnabled());
    }

    void aPacketBuiltInTheEditorGoesOut()
    {
        openAndSettle();
        MoveOver(ui().imTrack, {200, 150});
        auto &f = *BrakmorPacketForm->form();
        QWidget *owner = nullptr;
        // This runs inside the editor's modal loop; it fills in the basic page and confirms with
        // Enter.
        QTimer::singleShot(0, BrakmorPacketForm.get(), [&] {
            owner = BrakmorPacketForm->parentWidget();
            f.PageControl1->setCurrentWidget(f.tbBasic);
            f.se_BA_Address->setValue(1);
            f.edLabel->setText(QStringLiteral("Point 1"));
            // Enter presses the editor's OK, also over a window whose own
            // buttons are never default.
            f.edLabel->setFocus();
            QTest::keyClick(f.edLabel, Qt::Key_Return);
            if (BrakmorPacketForm->isVisible()) // so the test fails rather than hangs
                BrakmorPacketForm->Close();
        });
        choose(ui().imTrack, ui().pumoAddDCCPacketControl);
        QCOMPARE(owner, TrackForm.existing());
        QCOMPARE(TrackForm->PacketControls.size(), 1);
        TrackControl *control = TrackForm->PacketControls.at(0);
        // The packet control's caption comes from the label typed in the editor.
        QCOMPARE(control->caption(), QStringLiteral("Point 1"));
        QTest::mouseClick(control, Qt::LeftButton);
        tick();
        // The packet built from address 1 on the basic page goes out with the usual PQ prefix and
        // a newline.
        QCOMPARE(sent(), (Writes {"PQ80F878\n"}));
    }

    void closingAsksToSaveOnceControlsWereAdded()
    {
        openAndSettle();
        addPoint({100, 100}, QStringLiteral("A"), QStringLiteral("30"));
        fixture->dialogs.expectMessage(
            MsgKind::Confirmation, QStringLiteral("Save settings before closing ?"), MsgButtons::YesNo, MsgResult::No);
        TrackForm->Close();
        QVERIFY(!TrackForm->isVisible());
    }
};

} // namespace

QTEST_MAIN(TestTrackBoardWindow)
#include "test_track_board_window.moc"
