// The service-mode window against a scripted controller over real loopback
// TCP and a real pseudo-terminal. The clock is fake: every wait of the
// window sleeps through it, and each sleep lets the controller answer.
#include "commdiag.h"
#include "service_window_harness.h"
#include "ui_sm_unit.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTimer>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;

namespace {

// The Window palette colours the panels are expected to take: Lime for a powered output, Red for
// one that is off or overloaded.
const QColor Lime(0, 255, 0);
const QColor Red(255, 0, 0);

class TestSmUnit : public QObject, private ServiceWindowHarness
{
    Q_OBJECT

private:
    // Static so that capture-free lambdas queued on QTimer can reach the generated form; it goes
    // through the ServiceModeForm the harness sets up for each test.
    static Ui::TServiceModeForm &ui() { return *ServiceModeForm->form(); }

    // The Window role is the one the tests compare with Lime and Red, and with the status bar's
    // own colour for an empty panel.
    static QColor colourOf(QWidget *panel) { return panel->palette().color(QPalette::Window); }

private slots:
    // QTest calls init and cleanup around every test function and every data row, so each case
    // starts from a new harness and leaves no expected dialogs or decoder answers behind.
    void init() { startHarness(); }
    void cleanup() { stopHarness(); }

    // --- showing and closing ---------------------------------------------------

    void showingSendsTheServiceModeAndTheOutputs_data()
    {
        // Each row has the version text the controller reports, whether output B is ticked before
        // showing, and the bytes expected on the link. A version holding "-OP1" is a one-output
        // controller, and then no output commands follow the two "M2" lines.
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("trackB");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("output A") << QByteArray("Vorlok V2.0-PI06-") << false
                                  << QByteArray("M2\nM2\nPA1\nPB0\n");
        QTest::newRow("output B") << QByteArray("Vorlok V2.0-PI06-") << true
                                  << QByteArray("M2\nM2\nPA0\nPB1\n");
        QTest::newRow("one output") << QByteArray("Vorlok V2.0-PI06--OP1") << true << QByteArray("M2\nM2\n");
    }

    void showingSendsTheServiceModeAndTheOutputs()
    {
        QFETCH(QByteArray, version);
        QFETCH(bool, trackB);
        QFETCH(QByteArray, expected);
        // The member must be qualified with this-> because the fetched local has the same name. It
        // is set before connecting so that the controller reports this version.
        this->version = version;
        connectController(Transport::Tcp);
        ui().cbUseTrackB->setChecked(trackB);
        ServiceModeForm->show();
        // Serving the link lets the scripted controller take in everything the window wrote so
        // far, so received() holds the whole stream sent on showing.
        controller->serve(link());
        // Nothing else goes out before the first tick: not the overload
        // current (the main window's), not the acknowledge pulse offset.
        QCOMPARE(controller->received(), expected);
        // One write per command.
        QCOMPARE(fixture->recorder.sends.join(), expected);
        // One write per command means the number of sends equals the number of newlines;
        // "M2\nM2\nPA1\nPB0\n" gives 4.
        QCOMPARE(fixture->recorder.sends.size(), expected.count('\n'));
        QCOMPARE(
            ServiceModeForm->windowTitle(), QStringLiteral("Service Mode - ") + QString::fromLatin1(version));
        // With one output the B box ends disabled and unchecked even when the row ticked it, as
        // the "one output" row does.
        const bool oneOutput = version.contains("-OP1");
        QCOMPARE(ui().cbUseTrackB->isEnabled(), !oneOutput);
        QCOMPARE(ui().cbUseTrackB->isChecked(), trackB && !oneOutput);
        QVERIFY(ServiceModeForm->Timer->isActive());
        checkDialogs();
    }

    void theTimerQueriesTheStatusEveryEighthTick()
    {
        open();
        // The timer is stopped so that only the sixteen calls below tick. The counter is set to 0
        // so the count starts at a known phase, and with one query every eighth tick the sixteen
        // ticks send exactly two "?TS".
        ServiceModeForm->Timer->stop();
        controller->clearReceived();
        ServiceModeForm->Path.StatusTicks = 0;
        for (int tick = 0; tick < 16; ++tick)
            ServiceModeForm->TimerTimer();
        controller->serve(link());
        QCOMPARE(controller->received(), QByteArray("?TS\n?TS\n"));
        checkDialogs();
    }

    void closingClosesTheCommunicationsWindowAndStopsTheTimer()
    {
        open();
        CommDiagForm->Show();
        // MenuItem2 is the menu's Close item; it must hide both windows and stop the timer.
        ServiceModeForm->MenuItem2->trigger();
        QVERIFY(!ServiceModeForm->isVisible());
        QVERIFY(!CommDiagForm->isVisible());
        QVERIFY(!ServiceModeForm->Timer->isActive());
        // Nothing goes out on closing, and nothing ticks afterwards.
        pump(1000);
        QCOMPARE(wire(), QList<QByteArray> {});
        checkDialogs();
    }

    void theCloseGuardHoldsOnEveryWayWhileAnOperationWaits_data()
    {
        // way selects the switch case below: 0 is the close box, 1 is Close(), 2 is reject(), 3 is
        // the menu item and 4 is accept().
        QTest::addColumn<int>("way");
        QTest::newRow("close box") << 0;
        QTest::newRow("Close") << 1;
        QTest::newRow("reject") << 2;
        QTest::newRow("menu Close") << 3;
        QTest::newRow("accept") << 4;
    }

    void theCloseGuardHoldsOnEveryWayWhileAnOperationWaits()
    {
        QFETCH(int, way);
        open();
        // CV 1 stays silent, so the read started below waits for its whole time-out. During that
        // wait the queued lambda tries to close the window.
        decoder.silent.insert(1);
        bool stillShown = false;
        bool tried = false;
        // A zero-delay single shot runs inside the event loop that the read's wait keeps turning,
        // so the close attempt lands while the operation is still busy.
        QTimer::singleShot(0, [&] {
            tried = true;
            switch (way) {
            case 0:
                ServiceModeForm->close();
                break;
            case 1:
                ServiceModeForm->Close();
                break;
            case 2:
                ServiceModeForm->reject();
                break;
            case 3:
                ServiceModeForm->MenuItem2->trigger();
                break;
            default:
                ServiceModeForm->accept();
                break;
            }
            stillShown = ServiceModeForm->isVisible();
        });
        // The click returns only after the read has timed out, by which time the lambda has run
        // and recorded whether the window stayed.
        QTest::mouseClick(ui().btnCVRead, Qt::LeftButton);
        QVERIFY(tried);
        QVERIFY(stillShown);
        QVERIFY(ServiceModeForm->isVisible());
        // After the wait ends the close query passes again, so the guard holds only while an
        // operation runs.
        QVERIFY(ServiceModeForm->FormCloseQuery());
        ServiceModeForm->Close();
        QVERIFY(!ServiceModeForm->isVisible());
        checkDialogs();
    }

    void theCloseGuardHoldsUntilTheOperationsLastStep()
    {
        // The reset's wait is over when its message shows, but the
        // operation is not: the window stays.
        open();
        // The callback runs while the reset's message box is open. At that point Busy is already
        // false, yet the close query must still refuse and close() must leave the window shown.
        bool refused = false;
        bool stayed = false;
        dialogs->expectMessage(MsgKind::Information,
            QStringLiteral("Wait about 20 seconds before continuting."), MsgButtons::Ok, MsgResult::Ok, [&] {
                refused = !ServiceModeForm->Path.Busy && !ServiceModeForm->FormCloseQuery();
                ServiceModeForm->close();
                stayed = ServiceModeForm->isVisible();
            });
        // The first reset item is the generic reset, which writes "WV8=8" and then shows the
        // 20-second message.
        ServiceModeForm->ResetItems.first()->trigger();
        QVERIFY(refused);
        QVERIFY(stayed);
        QVERIFY(ServiceModeForm->FormCloseQuery());
        QCOMPARE(wire(), QList<QByteArray> {"WV8=8"});
        checkDialogs();
    }

    void escapeAndEnterDoNothingByThemselves()
    {
        open();
        // Escape in a line edit would normally reject a dialog, and Return or Enter would press
        // its default button. Here neither may close the window or send anything.
        QTest::keyClick(ui().edCVValue, Qt::Key_Escape);
        QVERIFY(ServiceModeForm->isVisible());
        QTest::keyClick(ui().edCVValue, Qt::Key_Return);
        QTest::keyClick(ui().seCVNumber, Qt::Key_Enter);
        QVERIFY(ServiceModeForm->isVisible());
        pump(100);
        QCOMPARE(wire(), QList<QByteArray> {});
        checkDialogs();
    }

    void aWaitEndsWhenTheTimerIsStopped()
    {
        open();
        decoder.silent.insert(1);
        // 3200 is the read's full time-out, as aDecoderThatDoesNotAnswerEndsTheReadAfterItsTimeOut
        // measures; stopping the timer must end the wait before that.
        const qint64 start = clock->elapsed;
        QTimer::singleShot(0, [] { ServiceModeForm->Timer->stop(); });
        QTest::mouseClick(ui().btnCVRead, Qt::LeftButton);
        QVERIFY(clock->elapsed - start < 3200);
        // Once the wait ends early, the operation is over and the controls it disabled are enabled
        // again.
        QVERIFY(!ServiceModeForm->Path.Busy);
        QVERIFY(ui().btnCVRead->isEnabled());
        checkDialogs();
    }

    // --- status lines and overloads ------------------------------------------------

    void statusLinesPaintThePanels_data()
    {
        // The "markup stays text" row checks that HTML in the current text reaches the label
        // unchanged rather than rendered.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<QString>("current");
        QTest::newRow("both powered") << QByteArray("TS:AB 0250") << Lime << Lime << "250mA";
        QTest::newRow("A only") << QByteArray("TS:A- 90") << Lime << Red << "90mA";
        QTest::newRow("no sensor") << QByteArray("TS:-B NO-INA219") << Red << Lime << "NO-INA219";
        QTest::newRow("unreadable current") << QByteArray("TS:AB 12x") << Lime << Lime << "TS ERROR";
        QTest::newRow("markup stays text") << QByteArray("TS:AB <b>hi</b>") << Lime << Lime << "<b>hi</b>";
    }

    void statusLinesPaintThePanels()
    {
        QFETCH(QByteArray, line);
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(QString, current);
        open();
        // The decoder keeps answering with the same line, so later status polls do not repaint the
        // panels with another one.
        decoder.status = line;
        arrive(line);
        QCOMPARE(colourOf(ui().Status_Bar_A), a);
        QCOMPARE(colourOf(ui().Status_Bar_B), b);
        QCOMPARE(ui().Status_Bar_A->text(), QStringLiteral("A"));
        QCOMPARE(ui().Status_Bar_B->text(), QStringLiteral("B"));
        QCOMPARE(ui().Status_Bar_Current->text(), current);
        // Plain text format keeps markup from the controller from being rendered as rich text.
        QCOMPARE(ui().Status_Bar_Current->textFormat(), Qt::PlainText);
        checkDialogs();
    }

    void aShortStatusLineIsIgnored()
    {
        open();
        // open() leaves the panels painted from a powered status with "250mA", and this
        // six-character line must change none of that.
        arrive("TS:-- ");
        QCOMPARE(colourOf(ui().Status_Bar_A), Lime);
        QCOMPARE(ui().Status_Bar_Current->text(), QStringLiteral("250mA"));
        checkDialogs();
    }

    void withOneOutputTheBPanelStaysEmpty()
    {
        // Both the version and the status are set before open(), so the window starts as a
        // one-output controller seeing "TS:AB 10".
        version = "Vorlok V2.0-PI06--OP1";
        decoder.status = "TS:AB 10";
        open();
        QCOMPARE(ui().Status_Bar_B->text(), QString());
        // The empty B panel takes the status bar's own colour, not Lime, even though the status
        // marks B as on.
        QCOMPARE(colourOf(ui().Status_Bar_B), ui().Status_Bar->palette().color(QPalette::Window));
        // A read does not re-enable the B box on a one-output controller.
        QTest::mouseClick(ui().btnCVRead, Qt::LeftButton);
        QVERIFY(!ui().cbUseTrackB->isEnabled());
        QVERIFY(!ui().cbUseTrackB->isChecked());
        checkDialogs();
    }

    void anOverloadNeedsBothMarksAndAsksOnce()
    {
        open();
        decoder.status = "TS:*B 250";
        arrive("TS:*B 250");
        // One '*' alone is no overload, so no box is asked for.
        QVERIFY(!ServiceModeForm->Overload);

        decoder.status = "TS:** 250";
        dialogs->expectMessage(MsgKind::Warning, QStringLiteral("Overload detected, reset ?"),
            MsgButtons::YesCancel, MsgResult::Cancel);
        arrive("TS:** 250");
        QVERIFY(ServiceModeForm->Overload);
        QCOMPARE(colourOf(ui().Status_Bar_A), Red);
        QCOMPARE(colourOf(ui().Status_Bar_B), Red);
        QCOMPARE(ui().Status_Bar_Current->text(), QStringLiteral("250mA"));
        QVERIFY(ServiceModeForm->moOverloadReset->isEnabled());
        // The next status lines with both marks ask nothing more.
        pump(2000);
        checkDialogs();

        // Any other line clears the flag, so the next overload asks again, and Yes resets it.
        ServiceModeForm->Timer->stop();
        ServiceModeForm->HandleServiceReply("OK");
        QVERIFY(!ServiceModeForm->Overload);
        ServiceModeForm->Timer->start();
        dialogs->expectMessage(MsgKind::Warning, QStringLiteral("Overload detected, reset ?"),
            MsgButtons::YesCancel, MsgResult::Yes);
        // After the restart the status again carries both marks, the box is answered Yes, and
        // "OLRST" must go out.
        pumpUntil([] { return ServiceModeForm->Overload; });
        QVERIFY(wire().contains("OLRST"));
        checkDialogs();
    }

    void overloadResetItemAndStatusBarClick()
    {
        open();
        // Both marks with a text current still count as an overload.
        decoder.status = "TS:** NO-INA219";
        dialogs->expectMessage(MsgKind::Warning, QStringLiteral("Overload detected, reset ?"),
            MsgButtons::YesCancel, MsgResult::Cancel);
        pumpUntil([] { return ServiceModeForm->Overload; });
        QVERIFY(ServiceModeForm->moOverloadReset->isEnabled());
        // A bare wire() call empties the record, so the next comparison sees only the reset.
        wire();

        ServiceModeForm->moOverloadReset->trigger();
        QCOMPARE(wire(), QList<QByteArray> {"OLRST"});
        // Triggering the reset disables the item until a later status line with both marks enables
        // it again.
        QVERIFY(!ServiceModeForm->moOverloadReset->isEnabled());
        // A text status line sets the item after the overload that stood before it.
        pump(500);
        QVERIFY(ServiceModeForm->moOverloadReset->isEnabled());

        dialogs->expectMessage(MsgKind::Confirmation, QStringLiteral("Reset overload detection ?."),
            MsgButtons::YesCancel, MsgResult::Yes);
        // A click on any status panel during an overload asks for confirmation. Yes sends "OLRST";
        // Cancel, as on panel A next, sends nothing.
        QTest::mouseClick(ui().Status_Bar_Current, Qt::LeftButton);
        QCOMPARE(wire(), QList<QByteArray> {"OLRST"});
        dialogs->expectMessage(MsgKind::Confirmation, QStringLiteral("Reset overload detection ?."),
            MsgButtons::YesCancel, MsgResult::Cancel);
        QTest::mouseClick(ui().Status_Bar_A, Qt::LeftButton);
        QCOMPARE(wire(), QList<QByteArray> {});
        // Each press of a double click asks, as two presses do (the toolkit
        // delivers the second as a double click).
        dialogs->expectMessage(MsgKind::Confirmation, QStringLiteral("Reset overload detection ?."),
            MsgButtons::YesCancel, MsgResult::Cancel);
        dialogs->expectMessage(MsgKind::Confirmation, QStringLiteral("Reset overload detection ?."),
            MsgButtons::YesCancel, MsgResult::Yes);
        // A click, a double click and a release give two boxes in all: the first is cancelled, the
        // second is answered Yes, so exactly one "OLRST" follows.
        QTest::mouseClick(ui().Status_Bar_B, Qt::LeftButton);
        QTest::mouseDClick(ui().Status_Bar_B, Qt::LeftButton);
        QTest::mouseRelease(ui().Status_Bar_B, Qt::LeftButton);
        QCOMPARE(wire(), QList<QByteArray> {"OLRST"});

        // Once a status without marks clears the overload, a panel click asks nothing and sends
        // nothing.
        decoder.status = "TS:AB 10";
        pumpUntil([] { return !ServiceModeForm->Overload; });
        QTest::mouseClick(ui().Status_Bar_B, Qt::LeftButton); // no overload: no question
        checkDialogs();
    }

    void controllerErrorsAreShownAsPlainText()
    {
        open();
        arrive("!"); // a lone mark shows nothing
        dialogs->expectMessage(
            MsgKind::Error, QStringLiteral("Controller error: !<b>Bad</b> value"), MsgButtons::Ok);
        arrive("!<b>Bad</b> value");
        checkDialogs();
    }

    // --- replies that fill the window ------------------------------------------------

    void cvRepliesFillTheWindow_data()
    {
        QTest::addColumn<int>("field"); // the CV number field
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("value"); // edCVValue afterwards
        QTest::addColumn<int>("row"); // speed-table row filled, 0 none
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("cv29"); // boxes afterwards, bit 0 first
        QTest::addColumn<QString>("maker");
        QTest::addColumn<QString>("model");
        // Only a reply for the CV in the number field fills edCVValue: with 3 in the field,
        // "CV3=12" shows 12 while "CV4=12" leaves it empty.
        QTest::newRow("the CV asked") << 3 << QByteArray("CV3=12") << "12" << 0 << ""
                                      << "000000"
                                      << ""
                                      << "";
        QTest::newRow("another CV") << 3 << QByteArray("CV4=12") << "" << 0 << ""
                                    << "000000"
                                    << ""
                                    << "";
        QTest::newRow("zero") << 3 << QByteArray("CV3=0") << "0" << 0 << ""
                              << "000000"
                              << ""
                              << "";
        QTest::newRow("255 with blanks") << 3 << QByteArray("CV 3 = 255 ") << "255" << 0 << ""
                                         << "000000"
                                         << ""
                                         << "";
        // An out-of-range or unreadable line is dropped and fills nothing.
        QTest::newRow("256 changes nothing") << 3 << QByteArray("CV3=256") << "" << 0 << ""
                                             << "000000"
                                             << ""
                                             << "";
        QTest::newRow("no number") << 3 << QByteArray("CVx=5") << "" << 0 << ""
                                   << "000000"
                                   << ""
                                   << "";
        // Speed-table rows follow CVs 67 to 94 as row = cv - 66: CV67 is row 1, CV70 is row 4 and
        // CV94 is row 28.
        QTest::newRow("first speed row") << 1 << QByteArray("CV67=9") << "" << 1 << "9"
                                         << "000000"
                                         << ""
                                         << "";
        QTest::newRow("CV 70 is row 4") << 1 << QByteArray("CV70=44") << "" << 4 << "44"
                                        << "000000"
                                        << ""
                                        << "";
        QTest::newRow("last speed row") << 1 << QByteArray("CV94=255") << "" << 28 << "255"
                                        << "000000"
                                        << ""
                                        << "";
        // 35 = 32 + 2 + 1, so bits 0, 1 and 5 tick, giving "110001". 163 = 128 + 32 + 2 + 1 ticks
        // the same boxes, since bit 7 has no box. 300 is out of range and leaves all boxes clear.
        QTest::newRow("CV29 35") << 1 << QByteArray("CV29=35") << "" << 0 << ""
                                 << "110001"
                                 << ""
                                 << "";
        QTest::newRow("CV29 in the field too") << 29 << QByteArray("CV29=163") << "163" << 0 << ""
                                               << "110001"
                                               << ""
                                               << "";
        QTest::newRow("CV29 300") << 1 << QByteArray("CV29=300") << "" << 0 << ""
                                  << "000000"
                                  << ""
                                  << "";
        // CV 8 fills the maker field with a name from the window's list, and a number not in the
        // list shows as "Unknown" and the number, as with 16.
        QTest::newRow("maker") << 1 << QByteArray("CV8=145") << "" << 0 << ""
                               << "000000"
                               << "Zimo Elektronik"
                               << "";
        QTest::newRow("unknown maker") << 1 << QByteArray("CV8=16") << "" << 0 << ""
                                       << "000000"
                                       << "Unknown 16"
                                       << "";
        // A trailing carriage return does not stop CV 7 from filling the model field.
        QTest::newRow("version") << 1 << QByteArray("CV7=42\r") << "" << 0 << ""
                                 << "000000"
                                 << ""
                                 << "42";
    }

    void cvRepliesFillTheWindow()
    {
        QFETCH(int, field);
        QFETCH(QByteArray, line);
        QFETCH(QString, value);
        QFETCH(int, row);
        QFETCH(QString, cell);
        QFETCH(QString, cv29);
        QFETCH(QString, maker);
        QFETCH(QString, model);
        open();
        // The field is set before the line arrives because a reply fills edCVValue only when its
        // CV is the one in the field.
        ui().seCVNumber->setValue(field);
        arrive(line);
        QCOMPARE(ui().edCVValue->text(), value);
        // All 28 rows are checked, so a reply must fill its own row and leave every other row
        // empty.
        for (int r = 1; r <= 28; ++r)
            QCOMPARE(ServiceModeForm->SpeedTableValue(r), r == row ? cell : QString());
        QString boxes;
        // The boxes are read in bit order 0 to 5 to build the same string as the row's cv29
        // column.
        for (QCheckBox *box : {ui().cbCV29_Bit0, ui().cbCV29_Bit1, ui().cbCV29_Bit2, ui().cbCV29_Bit3,
                 ui().cbCV29_Bit4, ui().cbCV29_Bit5})
            boxes += box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(boxes, cv29);
        QCOMPARE(ui().edMaker->text(), maker);
        QCOMPARE(ui().edModel->text(), model);
        checkDialogs();
    }

    void aBadCvLineKeepsTheOverload()
    {
        open();
        decoder.status = "TS:** 250";
        dialogs->expectMessage(MsgKind::Warning, QStringLiteral("Overload detected, reset ?"),
            MsgButtons::YesCancel, MsgResult::Cancel);
        pumpUntil([] { return ServiceModeForm->Overload; });
        ServiceModeForm->Timer->stop();
        // "CV1=999" is dropped and does not count as another line, so the overload stays; the
        // valid "CV1=9" clears it.
        ServiceModeForm->HandleServiceReply("CV1=999");
        QVERIFY(ServiceModeForm->Overload);
        ServiceModeForm->HandleServiceReply("CV1=9");
        QVERIFY(!ServiceModeForm->Overload);
        checkDialogs();
    }

    // --- CV operations ------------------------------------------------------------------

    void readingOneCv_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::newRow("tcp") << Transport::Tcp;
        QTest::newRow("serial") << Transport::Serial;
    }

    // The same read must work over loopback TCP and over the pseudo-terminal.
    void readingOneCv()
    {
        QFETCH(Transport, transport);
        open(transport);
        decoder.cvs[5] = "CV5=77";
        ui().seCVNumber->setValue(5);
        ui().edCVValue->setText(QStringLiteral("old"));
        // Under 200 fake milliseconds means the read ended on the reply, not on the 3200 time-out.
        const qint64 start = clock->elapsed;
        QTest::mouseClick(ui().btnCVRead, Qt::LeftButton);
        QCOMPARE(wire(), QList<QByteArray> {"RV5"});
        QCOMPARE(ui().edCVValue->text(), QStringLiteral("77"));
        QVERIFY(clock->elapsed - start < 200);
        QVERIFY(ui().btnCVRead->isEnabled());
        // After the read, the File and reset menus and the B box are enabled again.
        QVERIFY(ServiceModeForm->muFile->menuAction()->isEnabled());
        QVERIFY(ServiceModeForm->muDecoderReset->menuAction()->isEnabled());
        QVERIFY(ui().cbUseTrackB->isEnabled());
        checkDialogs();
    }

    void aBurstOfLinesDoesNotHoldBackTheNextRead()
    {
        open();
        // Far more lines than a read's wait has ticks.
        QByteArray burst;
        for (int n = 0; n < 2000; ++n)
            burst += "OK\n";
        // The burst waits in front of the read's reply; the test expects the read still to find
        // "CV5=77" behind it.
        controller->send(burst);
        decoder.cvs[5] = "CV5=77";
        ui().seCVNumber->setValue(5);
        ui().edCVValue->setText(QStringLiteral("old"));
        QTest::mouseClick(ui().btnCVRead, Qt::LeftButton);
        QCOMPARE(wire(), QList<QByteArray> {"RV5"});
        QCOMPARE(ui().edCVValue->text(), QStringLiteral("77"));
        checkDialogs();
    }

    void aRunOfControllerErrorsShowsOneBox()
    {
        open();
        // Only one box is expected for ten error lines in a row, and none for the line arriving
        // after the pump.
        dialogs->expectMessage(MsgKind::Error, QStringLiteral("Controller error: !Bad value"), MsgButtons::Ok);
        QByteArray errors;
        for (int n = 0; n < 10; ++n)
            errors += "!Bad value\n";
        controller->send(errors);
        pump(500);
        arrive("!Bad value");
        checkDialogs();
    }

    void aWriteRefusedInTheQuietAfterABoxIsShownWhenTheQuietEnds()
    {
        open();
        decoder.refusals[7] = "!CV7 is read-only";
        decoder.refusals[8] = "!CV8 is read-only";
        // A write of CV 7 or 8 first says it may be read-only; then come
        // the boxes the controller's answer brings, as expected by then.
        const auto writeCv = [this](int cv, const std::function<void()> &thenExpect) {
            dialogs->expectMessage(MsgKind::Information,
                QStringLiteral("CV %1 maybe read only.\r\nWrite attempt will be made.").arg(cv), MsgButtons::Ok);
            thenExpect();
            ui().seCVNumber->setValue(cv);
            ui().edCVValue->setText(QStringLiteral("1"));
            QTest::mouseClick(ui().btnCVWrite, Qt::LeftButton);
            QCOMPARE(wire(), QList<QByteArray> {"WV" + QByteArray::number(cv) + "=1"});
        };
        // The first refusal: a box, closed after a second.
        qint64 closedAt = -1;
        // The box for the first refusal stays open for one fake second. closedAt records when it
        // closes, which starts the five-second quiet.
        writeCv(7, [&] {
            dialogs->expectMessage(MsgKind::Error, QStringLiteral("Controller error: !CV7 is read-only"),
                MsgButtons::Ok, MsgResult::Ok, [&] {
                    clock->advance(1000);
                    closedAt = clock->elapsed;
                });
        });
        checkDialogs();
        QVERIFY(closedAt >= 0);
        // A second write, refused within the quiet: no box while it holds.
        writeCv(8, [] {});
        QVERIFY(clock->elapsed - closedAt < 5000);
        // The pump stops 100 ms short of the quiet's end. If the clock is closedAt + 300 now, it
        // pumps 4600.
        pump(int(closedAt + 4900 - clock->elapsed));
        checkDialogs();
        // Once it is over, the window's tick shows the refusal by itself.
        qint64 shownAt = -1;
        bool timerStopped = false;
        dialogs->expectMessage(MsgKind::Error, QStringLiteral("Controller error: !CV8 is read-only"),
            MsgButtons::Ok, MsgResult::Ok, [&] {
                shownAt = clock->elapsed;
                timerStopped = !ServiceModeForm->Timer->isActive();
            });
        // This pump crosses closedAt + 5000, and the held refusal must then appear once. The
        // window's timer is stopped while that box is open.
        pump(200);
        checkDialogs();
        QVERIFY(shownAt >= closedAt + 5000);
        QVERIFY(timerStopped);
        // Once.
        pump(6000);
        checkDialogs();
    }

    void aRefusalHeldInTheQuietGoesWithItsWindowAndItsConnection_data()
    {
        QTest::addColumn<bool>("reconnect"); // else the window closes and opens again
        QTest::newRow("closed and opened again") << false;
        QTest::newRow("connected again") << true;
    }

    void aRefusalHeldInTheQuietGoesWithItsWindowAndItsConnection()
    {
        QFETCH(bool, reconnect);
        open();
        decoder.refusals[7] = "!CV7 is read-only";
        decoder.refusals[8] = "!CV8 is read-only";
        const auto writeCv = [this](int cv, const std::function<void()> &thenExpect) {
            dialogs->expectMessage(MsgKind::Information,
                QStringLiteral("CV %1 maybe read only.\r\nWrite attempt will be made.").arg(cv), MsgButtons::Ok);
            thenExpect();
            ui().seCVNumber->setValue(cv);
            ui().edCVValue->setText(QStringLiteral("1"));
            QTest::mouseClick(ui().btnCVWrite, Qt::LeftButton);
        };
        writeCv(7, [&] {
            dialogs->expectMessage(MsgKind::Error, QStringLiteral("Controller error: !CV7 is read-only"),
                MsgButtons::Ok, MsgResult::Ok, [&] { clock->advance(1000); });
        });
        // Refused within the quiet: held, and in the communications log.
        writeCv(8, [] {});
        checkDialogs();
        // A held refusal still reaches the communications log even though no box shows it.
        QVERIFY(fixture->recorder.lines.contains("!CV8 is read-only"));
        // Reconnecting, or closing and showing the window again, must discard the held refusal.
        if (reconnect) {
            connectController(Transport::Tcp);
        } else {
            ServiceModeForm->Close();
            QVERIFY(!ServiceModeForm->isVisible());
            ServiceModeForm->show();
        }
        // Well past the quiet: the refusal held before is not shown.
        pump(8000);
        checkDialogs();
    }

    void aDecoderThatDoesNotAnswerEndsTheReadAfterItsTimeOut()
    {
        open();
        decoder.silent.insert(1);
        ui().edCVValue->setText(QStringLiteral("old"));
        bool disabledWhileWaiting = false;
        // This check runs inside the read's wait. While it waits, the read button, the B box and
        // both menus must all be disabled.
        QTimer::singleShot(0, [&] {
            disabledWhileWaiting = !ui().btnCVRead->isEnabled() && !ui().cbUseTrackB->isEnabled()
                && !ServiceModeForm->muFile->menuAction()->isEnabled()
                && !ServiceModeForm->muDecoderReset->menuAction()->isEnabled();
        });
        const qint64 start = clock->elapsed;
        QTest::mouseClick(ui().btnCVRead, Qt::LeftButton);
        const qint64 took = clock->elapsed - start;
        // The silent read must end between 3200 and 3300 fake milliseconds, and the value field,
        // cleared at its start, stays empty.
        QVERIFY2(took >= 3200 && took < 3300, qPrintable(QString::number(took)));
        QVERIFY(disabledWhileWaiting);
        QCOMPARE(ui().edCVValue->text(), QString());
        QVERIFY(!ServiceModeForm->Path.ReplyReceived);
        QVERIFY(ui().btnCVRead->isEnabled());
        checkDialogs();
    }

    // A value must lie in 0 to 255 and goes out as a number, so "007" sends 7; the CV number
    // itself may be 1024. Any other text brings "CV value invalid " and sends nothing.
    void writingOneCv_data()
    {
        QTest::addColumn<int>("cv");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::newRow("value") << 3 << "5" << QList<QByteArray> {"WV3=5"};
        QTest::newRow("leading zeros dropped") << 3 << "007" << QList<QByteArray> {"WV3=7"};
        QTest::newRow("255") << 1024 << "255" << QList<QByteArray> {"WV1024=255"};
        QTest::newRow("256") << 3 << "256" << QList<QByteArray> {};
        QTest::newRow("-1") << 3 << "-1" << QList<QByteArray> {};
        QTest::newRow("abc") << 3 << "abc" << QList<QByteArray> {};
        QTest::newRow("empty") << 3 << "" << QList<QByteArray> {};
        QTest::newRow("version") << 7 << "1" << QList<QByteArray> {"WV7=1"};
        QTest::newRow("maker") << 8 << "8" << QList<QByteArray> {"WV8=8"};
    }

    void writingOneCv()
    {
        QFETCH(int, cv);
        QFETCH(QString, typed);
        QFETCH(QList<QByteArray>, sent);
        open();
        ui().seCVNumber->setValue(cv);
        ui().edCVValue->setText(typed);
        // The expected box depends on the row: a warning for a refused value, a read-only notice
        // for CV 7 or 8, and none otherwise.
        if (sent.isEmpty())
            dialogs->expectMessage(
                MsgKind::Warning, QStringLiteral("CV value invalid ") + typed, MsgButtons::Ok);
        else if (cv == 7 || cv == 8)
            dialogs->expectMessage(MsgKind::Information,
                QStringLiteral("CV %1 maybe read only.\r\nWrite attempt will be made.").arg(cv),
                MsgButtons::Ok);
        QTest::mouseClick(ui().btnCVWrite, Qt::LeftButton);
        QCOMPARE(wire(), sent);
        // The write button is enabled again once the write ends, whether or not anything was sent.
        QVERIFY(ui().btnCVWrite->isEnabled());
        checkDialogs();
    }

    void cv29AsBoxes()
    {
        open();
        // 163 ticks boxes 0, 1 and 5. The write sends only what the six boxes hold, 35, and with
        // bit 1 cleared it sends 33.
        decoder.cvs[29] = "CV29=163";
        QTest::mouseClick(ui().btnReadCV29, Qt::LeftButton);
        QCOMPARE(wire(), QList<QByteArray> {"RV29"});
        QVERIFY(ui().cbCV29_Bit0->isChecked());
        QVERIFY(ui().cbCV29_Bit1->isChecked());
        QVERIFY(ui().cbCV29_Bit5->isChecked());
        QTest::mouseClick(ui().btnWriteCV29, Qt::LeftButton);
        QCOMPARE(wire(), QList<QByteArray> {"WV29=35"});

        ui().cbCV29_Bit1->setChecked(false);
        QTest::mouseClick(ui().btnWriteCV29, Qt::LeftButton);
        QCOMPARE(wire(), QList<QByteArray> {"WV29=33"});
        checkDialogs();
    }

    // CV17 = 192 + address / 256 and CV18 = address % 256. 1000 = 3 × 256 + 232 gives 195 and 232;
    // 10239 = 39 × 256 + 255 gives 231 and 255.
    void writingTheLongAddress_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::newRow("1000") << 1000 << QList<QByteArray> {"WV17=195", "WV18=232"};
        QTest::newRow("0") << 0 << QList<QByteArray> {"WV17=192", "WV18=0"};
        QTest::newRow("10239") << 10239 << QList<QByteArray> {"WV17=231", "WV18=255"};
    }

    void writingTheLongAddress()
    {
        QFETCH(int, address);
        QFETCH(QList<QByteArray>, sent);
        open();
        ui().seLongAddress->setValue(address);
        QTest::mouseClick(ui().btnWriteLongAddr, Qt::LeftButton);
        QCOMPARE(wire(), sent);
        QVERIFY(ui().btnWriteLongAddr->isEnabled());
        checkDialogs();
    }

    // A read is the reverse: (195 - 192) × 256 + 232 = 1000. If either CV is silent, or CV17 lies
    // outside 192 to 231, the field ends at 1. A silent CV17 also means RV18 is never sent.
    void readingTheLongAddress_data()
    {
        QTest::addColumn<QByteArray>("stale"); // a line already waiting before the read
        QTest::addColumn<int>("cv17"); // -1: no answer
        QTest::addColumn<int>("cv18");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("warning");
        QTest::newRow("1000") << QByteArray() << 195 << 232 << QList<QByteArray> {"RV17", "RV18"} << 1000
                              << "";
        QTest::newRow("10239") << QByteArray() << 231 << 255 << QList<QByteArray> {"RV17", "RV18"} << 10239
                               << "";
        QTest::newRow("a stale line is no part of it")
            << QByteArray("CV18=9") << 195 << 232 << QList<QByteArray> {"RV17", "RV18"} << 1000 << "";
        QTest::newRow("CV17 does not answer")
            << QByteArray() << -1 << 232 << QList<QByteArray> {"RV17"} << 1 << "";
        QTest::newRow("CV18 does not answer")
            << QByteArray() << 195 << -1 << QList<QByteArray> {"RV17", "RV18"} << 1 << "";
        QTest::newRow("CV17 below the range")
            << QByteArray() << 7 << 208 << QList<QByteArray> {"RV17", "RV18"} << 1
            << "CV17 = 7 and CV18 = 208 hold no long address (CV17 must lie in 192 to 231).";
        QTest::newRow("CV17 above the range")
            << QByteArray() << 255 << 255 << QList<QByteArray> {"RV17", "RV18"} << 1
            << "CV17 = 255 and CV18 = 255 hold no long address (CV17 must lie in 192 to 231).";
    }

    void readingTheLongAddress()
    {
        QFETCH(QByteArray, stale);
        QFETCH(int, cv17);
        QFETCH(int, cv18);
        QFETCH(QList<QByteArray>, sent);
        QFETCH(int, shown);
        QFETCH(QString, warning);
        open();
        if (cv17 < 0)
            decoder.silent.insert(17);
        else
            decoder.cvs[17] = "CV17=" + QByteArray::number(cv17);
        if (cv18 < 0)
            decoder.silent.insert(18);
        else
            decoder.cvs[18] = "CV18=" + QByteArray::number(cv18);
        // The timer is held while the stale line is sent and served, so no tick takes it in before
        // the read starts; the read must then ignore it.
        if (!stale.isEmpty()) {
            ServiceModeForm->Timer->stop();
            controller->send(stale + '\n');
            controller->serve(link());
            ServiceModeForm->Timer->start();
        }
        if (!warning.isEmpty())
            dialogs->expectMessage(MsgKind::Warning, warning, MsgButtons::Ok);
        QTest::mouseClick(ui().btnReadLongAddr, Qt::LeftButton);
        QCOMPARE(wire(), sent);
        QCOMPARE(ui().seLongAddress->value(), shown);
        QVERIFY(ui().btnReadLongAddr->isEnabled());
        checkDialogs();
    }

    void readingTheMakerAndVersion()
    {
        open();
        decoder.cvs[8] = "CV8=145";
        decoder.cvs[7] = "CV7=42";
        // The maker is asked before the version, so "RV8" goes out ahead of "RV7".
        QTest::mouseClick(ui().btnReadMaker, Qt::LeftButton);
        QCOMPARE(wire(), (QList<QByteArray> {"RV8", "RV7"}));
        QCOMPARE(ui().edMaker->text(), QStringLiteral("Zimo Elektronik"));
        QCOMPARE(ui().edModel->text(), QStringLiteral("42"));

        // CV 7 is asked even when CV 8 stays silent; both fields start empty.
        decoder.silent.insert(8);
        decoder.cvs[7] = "CV7=3";
        QTest::mouseClick(ui().btnReadMaker, Qt::LeftButton);
        QCOMPARE(wire(), (QList<QByteArray> {"RV8", "RV7"}));
        QCOMPARE(ui().edMaker->text(), QString());
        QCOMPARE(ui().edModel->text(), QStringLiteral("3"));
        checkDialogs();
    }

    // Each row gives a reset item's index, its caption, the single command it writes and the
    // message shown afterwards.
    void decoderResets_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("message");
        const QString wait20 = QStringLiteral("Wait about 20 seconds before continuting.");
        const QString sent = QStringLiteral("Decoder reset command sent.");
        QTest::newRow("generic") << 0 << "Generic Reset CV8 = 8" << QByteArray("WV8=8") << wait20;
        QTest::newRow("R8247") << 1 << "Hornby R8247 Decoder" << QByteArray("WV8=8") << wait20;
        QTest::newRow("R8249") << 2 << "Hornby R8249 Decoder" << QByteArray("WV8=8") << wait20;
        QTest::newRow("TTS general") << 3 << "General Reset" << QByteArray("WV8=8") << sent;
        QTest::newRow("TTS sound level") << 4 << "Sound Level Reset" << QByteArray("WV8=5") << sent;
        QTest::newRow("Lais") << 5 << "Lais Decoder" << QByteArray("WV8=4") << wait20;
        QTest::newRow("OPTI") << 6 << "Gauge Master OPTI Decoder" << QByteArray("WV30=2") << sent;
        QTest::newRow("TSV01a") << 7 << "Train$ave TSV01a Decoder" << QByteArray("WV8=2") << sent;
        QTest::newRow("sound") << 8 << "Hornby Sound Decoder" << QByteArray("WV8=8") << sent;
        QTest::newRow("EZ") << 9 << "Bachmann EZ Decoder" << QByteArray("WV8=8") << sent;
        QTest::newRow("LE063XF") << 10 << "Lenz LE063XF Decoder" << QByteArray("WV8=33") << sent;
    }

    void decoderResets()
    {
        QFETCH(int, item);
        QFETCH(QString, caption);
        QFETCH(QByteArray, sent);
        QFETCH(QString, message);
        open();
        QAction *action = ServiceModeForm->ResetItems.at(item);
        QCOMPARE(action->text(), caption);
        // Items 3 and 4 live in the MenuItem1 submenu; all the others sit directly in
        // muDecoderReset.
        const bool inSubmenu = item == 3 || item == 4;
        QMenu *menu = inSubmenu ? ServiceModeForm->MenuItem1 : ServiceModeForm->muDecoderReset;
        QVERIFY(menu->actions().contains(action));
        if (inSubmenu)
            QCOMPARE(ServiceModeForm->MenuItem1->title(), QStringLiteral("Hornby TTS Decoder"));
        dialogs->expectMessage(MsgKind::Information, message, MsgButtons::Ok);
        action->trigger();
        QCOMPARE(wire(), QList<QByteArray> {sent});
        checkDialogs();
    }

    void theResetMenuIsInTableOrder()
    {
        // No open() is needed here because the menu already exists on the window the harness
        // builds. The submenu shows as one entry, by its title, in fourth place.
        QStringList shown;
        for (QAction *action : ServiceModeForm->muDecoderReset->actions())
            shown << action->text();
        QCOMPARE(shown,
            (QStringList {"Generic Reset CV8 = 8", "Hornby R8247 Decoder", "Hornby R8249 Decoder",
                "Hornby TTS Decoder", "Lais Decoder", "Gauge Master OPTI Decoder", "Train$ave TSV01a Decoder",
                "Hornby Sound Decoder", "Bachmann EZ Decoder", "Lenz LE063XF Decoder"}));
    }

    void theResetButtonWritesWithoutAMessage()
    {
        open();
        // The button writes the same command as the generic reset item but shows no message.
        QTest::mouseClick(ui().btnGenReset, Qt::LeftButton);
        QCOMPARE(wire(), QList<QByteArray> {"WV8=8"});
        QVERIFY(ui().btnGenReset->isEnabled());
        checkDialogs();
    }

    // The typed text is read as a number with blanks trimmed, so " 040 " sends "APO=40". Values
    // outside 10 to 80, and text that is no number, bring an error box and send nothing.
    void ackPulseOffset_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("error");
        QTest::newRow("10") << "10" << QByteArray("APO=10") << "";
        QTest::newRow("80") << "80" << QByteArray("APO=80") << "";
        QTest::newRow("the number, not the text") << " 040 " << QByteArray("APO=40") << "";
        QTest::newRow("9") << "9" << QByteArray() << "APO range limited to 10mA to 80mA only.";
        QTest::newRow("81") << "81" << QByteArray() << "APO range limited to 10mA to 80mA only.";
        QTest::newRow("word") << "abc" << QByteArray() << "Invalid number: abc";
    }

    void ackPulseOffset()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, sent);
        QFETCH(QString, error);
        open();
        // The input box is answered as accepted, with the row's text typed.
        dialogs->expectInput(QStringLiteral("Set APO"),
            QStringLiteral("Enter APO value in milli-amps (default 40mA) :"), true, typed);
        if (!error.isEmpty())
            dialogs->expectMessage(MsgKind::Error, error, MsgButtons::Ok);
        QTest::mouseClick(ui().btnSetAPO, Qt::LeftButton);
        // Sent at once, without waiting for a tick.
        controller->serve(link());
        QCOMPARE(controller->received().contains("APO="), !sent.isEmpty());
        QCOMPARE(wire(), sent.isEmpty() ? QList<QByteArray> {} : QList<QByteArray> {sent});
        // On success APOValue keeps the text as typed, " 040 " included. On an error it stays at
        // the starting "40".
        QCOMPARE(ServiceModeForm->APOValue, error.isEmpty() ? typed : QStringLiteral("40"));
        checkDialogs();
    }

    void ackPulseOffsetCancelledOrBusySendsNothing()
    {
        open();
        // A cancelled input box sends nothing.
        dialogs->expectInput(QStringLiteral("Set APO"),
            QStringLiteral("Enter APO value in milli-amps (default 40mA) :"), false);
        QTest::mouseClick(ui().btnSetAPO, Qt::LeftButton);

        // While a read waits, the button does nothing (no box either).
        decoder.silent.insert(1);
        // Clicked during the silent read's wait, the APO button must do nothing at all: no input
        // box and no command.
        QTimer::singleShot(0, [] { QTest::mouseClick(ServiceModeForm->form()->btnSetAPO, Qt::LeftButton); });
        QTest::mouseClick(ui().btnCVRead, Qt::LeftButton);
        QCOMPARE(wire(), QList<QByteArray> {"RV1"});
        QCOMPARE(ServiceModeForm->APOValue, QStringLiteral("40"));
        checkDialogs();
    }

    // --- the guard before every operation --------------------------------------------

    void theGuardRefusesWithItsWarnings_data()
    {
        // Power off blocks everything. The no-sensor current blocks reads but not writes, and a
        // "TS ERROR" current blocks both.
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QStringList>("warnings");
        QTest::newRow("power off") << QByteArray("TS:-- 0") << true << QStringList {"Track Power is OFF."};
        QTest::newRow("no sensor blocks reads") << QByteArray(
            "TS:AB NO-INA219") << true << QStringList {"Cannot perform read operations without INA219."};
        QTest::newRow("no sensor leaves writes") << QByteArray("TS:AB NO-INA219") << false << QStringList {};
        QTest::newRow("status error blocks reads") << QByteArray(
            "TS:AB 1x") << true << QStringList {"Cannot perform operations with track status error."};
        QTest::newRow("status error blocks writes") << QByteArray(
            "TS:AB 1x") << false << QStringList {"Cannot perform operations with track status error."};
    }

    void theGuardRefusesWithItsWarnings()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, read);
        QFETCH(QStringList, warnings);
        open();
        decoder.status = status;
        // The loop waits until A's power matches the new status, and the extra pump lets the new
        // current text arrive too; for "TS:AB" rows, A is already on.
        pumpUntil([&] { return ServiceModeForm->TrackAOn == status.startsWith("TS:A"); });
        pump(500);
        for (const QString &warning : warnings)
            dialogs->expectMessage(MsgKind::Warning, warning, MsgButtons::Ok);
        // A valid value means a write can be refused only by the guard.
        ui().edCVValue->setText(QStringLiteral("1"));
        QTest::mouseClick(read ? ui().btnCVRead : ui().btnCVWrite, Qt::LeftButton);
        // Nothing goes out exactly when a warning is expected.
        QCOMPARE(wire().isEmpty(), !warnings.isEmpty());
        checkDialogs();
    }

    void anOverloadWithPowerOffGivesBothWarnings()
    {
        open();
        decoder.status = "TS:** 0";
        dialogs->expectMessage(MsgKind::Warning, QStringLiteral("Overload detected, reset ?"),
            MsgButtons::YesCancel, MsgResult::Cancel);
        pumpUntil([] { return ServiceModeForm->Overload; });
        // During an overload with power off, the guard gives two warnings in order, the overload
        // first, and then sends nothing.
        dialogs->expectMessage(
            MsgKind::Warning, QStringLiteral("Overload detected, reset overload."), MsgButtons::Ok);
        dialogs->expectMessage(MsgKind::Warning, QStringLiteral("Track Power is OFF."), MsgButtons::Ok);
        QTest::mouseClick(ui().btnReadCV29, Qt::LeftButton);
        QCOMPARE(wire(), QList<QByteArray> {});
        checkDialogs();
    }

    void onlyOneOperationAtATime()
    {
        open();
        decoder.silent.insert(1);
        dialogs->expectMessage(
            MsgKind::Warning, QStringLiteral("Previous Read/Write not yet complete."), MsgButtons::Ok);
        // A write clicked during the silent read's wait must be refused with a warning, leaving
        // "RV1" as the only command.
        QTimer::singleShot(
            0, [] { QTest::mouseClick(ServiceModeForm->form()->btnWriteCV29, Qt::LeftButton); });
        QTest::mouseClick(ui().btnCVRead, Qt::LeftButton);
        QCOMPARE(wire(), QList<QByteArray> {"RV1"});
        checkDialogs();
    }

    void outputBOnlyCountsWhenTicked()
    {
        open();
        decoder.status = "TS:-B 10";
        // With only B powered and B not ticked, the guard sees A and refuses. Ticking B sends the
        // output pair, after which the same read goes out.
        pumpUntil([] { return !ServiceModeForm->TrackAOn; });
        dialogs->expectMessage(MsgKind::Warning, QStringLiteral("Track Power is OFF."), MsgButtons::Ok);
        QTest::mouseClick(ui().btnCVRead, Qt::LeftButton);
        QTest::mouseClick(ui().cbUseTrackB, Qt::LeftButton);
        QCOMPARE(wire(), (QList<QByteArray> {"PA0", "PB1"}));
        QTest::mouseClick(ui().btnCVRead, Qt::LeftButton);
        QCOMPARE(wire(), QList<QByteArray> {"RV1"});
        checkDialogs();
    }

    // --- outputs and power ---------------------------------------------------------------

    void choosingTheOutput()
    {
        open();
        QTest::mouseClick(ui().cbUseTrackB, Qt::LeftButton);
        // Each toggle of the box sends the pair that powers the chosen output and turns off the
        // other.
        QCOMPARE(wire(), (QList<QByteArray> {"PA0", "PB1"}));
        QTest::mouseClick(ui().cbUseTrackB, Qt::LeftButton);
        QCOMPARE(wire(), (QList<QByteArray> {"PA1", "PB0"}));
        checkDialogs();
    }

    void choosingTheOutputDuringAnOverload()
    {
        open();
        decoder.status = "TS:** 0";
        dialogs->expectMessage(MsgKind::Warning, QStringLiteral("Overload detected, reset ?"),
            MsgButtons::YesCancel, MsgResult::Cancel);
        pumpUntil([] { return ServiceModeForm->Overload; });
        wire();
        ServiceModeForm->Timer->stop(); // hold the status lines off while the box is asked
        dialogs->expectMessage(MsgKind::Confirmation, QStringLiteral("Reset overload detection ?."),
            MsgButtons::YesCancel, MsgResult::Cancel);
        // During an overload, ticking the box asks first. Cancel still leaves it checked but sends
        // nothing.
        QTest::mouseClick(ui().cbUseTrackB, Qt::LeftButton);
        QVERIFY(ui().cbUseTrackB->isChecked());
        QCOMPARE(wire(), QList<QByteArray> {});

        ServiceModeForm->Timer->start();
        dialogs->expectMessage(MsgKind::Confirmation, QStringLiteral("Reset overload detection ?."),
            MsgButtons::YesCancel, MsgResult::Yes);
        // Yes sends the reset before the output pair. This second click unticks the box, so the
        // pair is the one for A.
        QTest::mouseClick(ui().cbUseTrackB, Qt::LeftButton);
        QCOMPARE(wire(), (QList<QByteArray> {"OLRST", "PA1", "PB0"}));
        checkDialogs();
    }

    void powerItems_data()
    {
        QTest::addColumn<bool>("trackB");
        QTest::addColumn<QByteArray>("off");
        QTest::addColumn<QByteArray>("on");
        QTest::newRow("A") << false << QByteArray("PA0") << QByteArray("PA1");
        QTest::newRow("B") << true << QByteArray("PB0") << QByteArray("PB1");
    }

    void powerItems()
    {
        QFETCH(bool, trackB);
        QFETCH(QByteArray, off);
        QFETCH(QByteArray, on);
        open();
        // For B, the box is ticked first and its output pair discarded, so the power items are
        // then seen alone.
        if (trackB) {
            QTest::mouseClick(ui().cbUseTrackB, Qt::LeftButton);
            wire();
        }
        ServiceModeForm->moPowerOff->trigger();
        QCOMPARE(wire(), QList<QByteArray> {off});
        ServiceModeForm->moPowerOn->trigger();
        QCOMPARE(wire(), QList<QByteArray> {on});
        checkDialogs();
    }

    void powerOnDuringAnOverloadAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<QByteArray>>("sent");
        // Power on goes out whatever the answer; Yes only puts "OLRST" in front of it.
        QTest::newRow("yes") << int(MsgResult::Yes) << QList<QByteArray> {"OLRST", "PA1"};
        QTest::newRow("cancel") << int(MsgResult::Cancel) << QList<QByteArray> {"PA1"};
    }

    void powerOnDuringAnOverloadAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(QList<QByteArray>, sent);
        open();
        decoder.status = "TS:** 0";
        dialogs->expectMessage(MsgKind::Warning, QStringLiteral("Overload detected, reset ?"),
            MsgButtons::YesCancel, MsgResult::Cancel);
        pumpUntil([] { return ServiceModeForm->Overload; });
        wire();
        // The status no longer carries marks, and the timer restarts from inside the box. After
        // the answer, no overload box can come back while the power command goes out.
        decoder.status = "TS:AB 10";
        ServiceModeForm->Timer->stop();
        dialogs->expectMessage(MsgKind::Confirmation, QStringLiteral("Reset overload detection ?."),
            MsgButtons::YesCancel, MsgResult(answer), [] { ServiceModeForm->Timer->start(); });
        ServiceModeForm->moPowerOn->trigger();
        QCOMPARE(wire(), sent);
        checkDialogs();
    }

    void showingTheCommunicationsWindow()
    {
        open();
        // The first click opens the communications window; a second click, while it is shown, only
        // informs.
        QTest::mouseClick(ui().btnSetAPO1, Qt::LeftButton);
        QVERIFY(CommDiagForm->isVisible());
        dialogs->expectMessage(MsgKind::Information,
            QStringLiteral("Controller communcation window already open."), MsgButtons::Ok);
        QTest::mouseClick(ui().btnSetAPO1, Qt::LeftButton);
        checkDialogs();
    }
};

} // namespace

// QTEST_MAIN with a full application object, since this test shows widgets and clicks on them.
QTEST_MAIN(TestSmUnit)
#include "test_sm_unit.moc"
