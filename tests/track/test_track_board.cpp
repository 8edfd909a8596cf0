/*
 * Drives a TrackBoard inside a real window, a scroll area holding a 544 by 504 picture label plus
 * the point and packet context menus, with Host recording what the board asks of the surrounding
 * window. Prompts and message boxes are answered in order by ScriptedDialogs, and InputDefaults
 * collects the text each input prompt starts from. The packet editor and accessory tests forms are
 * set as globals in init. Each test makes controls directly or through the board's menu slots,
 * sends real mouse, move and context-menu events, then checks positions, colours, captions, the
 * host's log, queued commands and modified count.
 */
#include "track_board.h"

#include "acc_test.h"
#include "brakmor_pkt.h"
#include "colour_box.h"
#include "input_defaults.h"
#include "point_controls.h"
#include "scripted_dialogs.h"
#include "track_control.h"
#include "track_picture.h"
#include "ui_brakmor_pkt.h"
#include "unusual_files.h"

#include <QApplication>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Common::FileDialogRequest;
using Track::TrackControl;
using Track::TrackBoardHost;
using Track::TrackPictureState;
using Track::TrackBoard;
namespace TrackPicture = Track::TrackPicture;

namespace {

// Colours the controls are compared against: Silver for a new or turned-back point, Lime for a
// clicked one, Yellow and Red for setup-check highlights, Red also as a packet colour picked in
// the editor.
const QColor Silver(0xC0, 0xC0, 0xC0);
const QColor Lime(0x00, 0xFF, 0x00);
const QColor Red(0xFF, 0x00, 0x00);
const QColor Yellow(0xFF, 0xFF, 0x00);

// The window around the picture, as far as the picture sees it.
class Host final : public TrackBoardHost
{
public:
    // log names each host call in order, queued keeps the command bytes and modified counts
    // SetModified calls; tests read them after each action.
    QStringList log;
    QList<QByteArray> queued;
    int modified = 0;

    void QueueTrackCommand(const QByteArray &text) override
    {
        queued.append(text);
        log.append(QStringLiteral("queue"));
    }
    void RequestStopAll(bool stopAll) override { log.append(stopAll ? "stop all" : "emergency stop all"); }
    void RequestDCCReset() override { log.append(QStringLiteral("reset")); }
    void ParkEngineWindows() override { log.append(QStringLiteral("park")); }
    void RestoreEngineWindows() override { log.append(QStringLiteral("restore")); }
    void StopTimer() override { log.append(QStringLiteral("timer off")); }
    void StartTimer() override { log.append(QStringLiteral("timer on")); }
    void SetModified() override { ++modified; }
    // Title and filter for the open-picture dialog; loadingAPicture reads the title back from the
    // recorded request.
    FileDialogRequest PictureDialog() const override
    {
        return {QStringLiteral("Open Track Image File"), QStringLiteral("Pictures (*.png);;All files (*)"), {}, {}};
    }
};

// A pointer move as the window system reports it, to a widget that tracks the mouse.
void MoveOver(QWidget *widget, const QPoint &position)
{
    // The global position is mapped from the widget so either coordinate a handler reads agrees.
    QMouseEvent move(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

class TestTrackBoard : public QObject
{
    Q_OBJECT

private:
    // Everything below is rebuilt in init and torn down in cleanup, so no test sees another's
    // controls or scripted answers.
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<InputDefaults> starts;
    std::unique_ptr<QWidget> window;
    QWidget *contents = nullptr;
    QLabel *picture = nullptr;
    QMenu *pointMenu = nullptr;
    QMenu *packetMenu = nullptr;
    TrackBoard *board = nullptr;
    std::unique_ptr<Host> host;
    std::unique_ptr<TrackPictureState> state;
    // QPointers, because the window may delete these forms once it has become their parent; they
    // read as null then.
    QPointer<TBrakmorPacketForm> editor;
    QPointer<TAccessoryTestForm> tests;

    // The operator right-clicks the control; its menu opens and is closed
    // again, leaving the control as the menu's popup component.
    void rightClick(TrackControl *control)
    {
        // The menu chosen depends on the control's kind; hiding it without picking an item leaves
        // PopupComponent set, and the menu-item slots called next act on that control.
        const QPoint at(5, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, control->mapToGlobal(at));
        QApplication::sendEvent(control, &event);
        QMenu *menu = control->kind() == TrackControl::Kind::Point ? pointMenu : packetMenu;
        QVERIFY(menu->isVisible());
        menu->hide();
        QCOMPARE(board->PopupComponent(), control);
    }

    TrackControl *point(int address, const QString &value, const QPoint &at = {}, const QString &label = {})
    {
        // Appends straight to PointControls, bypassing the menu, so no prompt is scripted and
        // SetModified is not called; for points the caption holds the value and the hint the
        // label.
        TrackControl *control = board->CreatePointControl();
        control->Tag = address;
        control->setCaption(value);
        control->setHint(label);
        control->move(at);
        board->PointControls.append(control);
        return control;
    }

    TrackControl *packet(const QString &text, const QString &label = QStringLiteral("P"), const QPoint &at = {})
    {
        // Packet controls store the other way round: the hint holds the packet text and the
        // caption the label.
        TrackControl *control = board->CreatePacketControl();
        control->setHint(text);
        control->setCaption(label);
        control->move(at);
        board->PacketControls.append(control);
        return control;
    }

    // Adds a point through the picture's menu, confirming the label and
    // answering the address prompt with address (empty: cancelled).
    void addPoint(const QString &label, const QString &address)
    {
        // The label prompt is confirmed in every call, with label as the text entered.
        dialogs->expectInput(QStringLiteral("Point Label"), QStringLiteral("Enter Label (optional) :"), true, label);
        dialogs->expectInput(QStringLiteral("Address"), QStringLiteral("Enter Address :"), !address.isEmpty(), address);
        // Both scripted prompts are answered inside this call.
        board->MenuItem1Click();
    }

    // Fails with the ScriptedDialogs report if any expected prompt or box was left unanswered.
    void verifyDialogs() { QVERIFY2(dialogs->allAnswered(), qPrintable(dialogs->report())); }

private slots:
    void init()
    {
        // Fresh fakes for each test; host and state are passed to the board by reference and are
        // reset only after the window.
        dialogs = std::make_unique<ScriptedDialogs>();
        starts = std::make_unique<InputDefaults>();
        host = std::make_unique<Host>();
        state = std::make_unique<TrackPictureState>();
        window = std::make_unique<QWidget>();
        // The picture label starts at 544 by 504 in a 700 by 520 scroll area; zoom and
        // scroll-range expectations start from those sizes.
        window->resize(700, 520);
        auto *area = new QScrollArea(window.get());
        area->setGeometry(0, 0, 700, 520);
        contents = new QWidget;
        picture = new QLabel(contents);
        picture->setGeometry(0, 0, 544, 504);
        area->setWidget(contents);
        pointMenu = new QMenu(window.get());
        packetMenu = new QMenu(window.get());
        board = new TrackBoard(*host, *state, contents, picture, pointMenu, packetMenu, window.get());
        editor = new TBrakmorPacketForm;
        // The board reaches the packet editor and the accessory tests form through these globals.
        BrakmorPacketForm = editor;
        tests = new TAccessoryTestForm;
        AccessoryTestForm = tests;
        window->show();
        // Waiting for exposure lets mapToGlobal and synthesised clicks use real screen positions.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        window.reset(); // takes the tool windows it owns by then
        state.reset();
        // Deleting through a QPointer the window already cleared is a no-op.
        delete editor;
        delete tests;
        BrakmorPacketForm = nullptr;
        AccessoryTestForm = nullptr;
        starts.reset();
        // Checked after teardown, so a prompt expected but never raised fails the test.
        verifyDialogs();
        dialogs.reset();
    }

    void newPointsPairUpAndSitOnThePointer()
    {
        // Sets the pointer position the new control is centred on.
        MoveOver(picture, {100, 50});
        addPoint(QStringLiteral("Yard"), QStringLiteral("17"));
        // The prompts start from the proposed label and address.
        QCOMPARE(starts->take(), QStringList({"PNT-CTRL #1", "17"}));
        QCOMPARE(board->PointControls.size(), 1);
        TrackControl *first = board->PointControls.at(0);
        // Centred on the pointer: 100 - 23/2 = 89 and 50 - 22/2 = 39 with integer halves.
        QCOMPARE(first->pos(), QPoint(89, 39));
        QCOMPARE(first->size(), QSize(23, 22));
        QCOMPARE(first->Tag, 17);
        QCOMPARE(first->caption(), QStringLiteral("0"));
        QCOMPARE(first->hint(), QStringLiteral("Yard"));
        QCOMPARE(first->toolTip(), QStringLiteral("Yard"));
        QCOMPARE(first->colour(), Silver);
        QVERIFY(first->isVisible());
        // Adding through the menu marks the layout changed once.
        QCOMPARE(host->modified, 1);

        addPoint(QStringLiteral("PNT-CTRL #2"), QStringLiteral("17"));
        QCOMPARE(starts->take(), QStringList({"PNT-CTRL #2", "17"}));
        // A cancelled address prompt keeps the proposal.
        addPoint(QString(), QString());
        // The third point is still made at the proposed 18 with 0 and an empty label.
        QCOMPARE(starts->take(), QStringList({"PNT-CTRL #3", "18"}));
        addPoint(QStringLiteral("x"), QStringLiteral("18"));
        QList<QPair<int, QString>> made;
        for (const TrackControl *c : std::as_const(board->PointControls))
            made.append({c->Tag, c->caption()});
        QCOMPARE(made, (QList<QPair<int, QString>> {{17, "0"}, {17, "1"}, {18, "0"}, {18, "1"}}));
        QCOMPARE(board->PointControls.at(2)->hint(), QString());
        // An empty hint gives no tooltip.
        QVERIFY(board->PointControls.at(2)->toolTip().isEmpty());

        // Delete the fourth and third: two points, the last at 17.
        rightClick(board->PointControls.at(3));
        // The delete slot acts on the control the preceding right click selected.
        board->pumoDeletePointClick();
        rightClick(board->PointControls.at(2));
        board->pumoDeletePointClick();
        addPoint(QStringLiteral("again"), QStringLiteral("18"));
        // Two points left with the last at 17 make the proposal 18 with 0 again.
        QCOMPARE(starts->take().last(), QStringLiteral("18"));
        QCOMPARE(board->PointControls.last()->caption(), QStringLiteral("0"));
    }

    void cancelledLabelCreatesNothing()
    {
        dialogs->expectInput(QStringLiteral("Point Label"), QStringLiteral("Enter Label (optional) :"), false);
        board->MenuItem1Click();
        QVERIFY(board->PointControls.isEmpty());
        // Cancelling the label prompt ends before the address prompt, creating no widget and
        // leaving the layout unmarked.
        QVERIFY(contents->findChildren<TrackControl *>().isEmpty());
        QCOMPARE(host->modified, 0);
    }

    void addressProposalBeyond512IsKeptWhenRefused()
    {
        point(512, "0");
        point(512, "1");
        // Two points at 512 make the proposal 513.
        dialogs->expectInput(QStringLiteral("Point Label"), QStringLiteral("Enter Label (optional) :"), true, "far");
        dialogs->expectInput(QStringLiteral("Address"), QStringLiteral("Enter Address :"), true, "513");
        dialogs->expectMessage(
            MsgKind::Warning, QStringLiteral("Point address out of range, only 1..512 valid."), MsgButtons::Ok);
        board->MenuItem1Click();
        QCOMPARE(starts->take(), QStringList({"PNT-CTRL #3", "513"}));
        // The refused entry keeps the proposal, so a point at 513 is made all the same.
        QCOMPARE(board->PointControls.last()->Tag, 513);
        QCOMPARE(board->PointControls.last()->caption(), QStringLiteral("0"));
    }

    void changeAddress_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("kind"); // -1: no message
        QTest::addColumn<QString>("message");
        const int w = int(MsgKind::Warning);
        const int e = int(MsgKind::Error);
        const QString range = QStringLiteral("Point address out of range, only 1..512 valid.");
        QTest::newRow("accepted") << true << "17" << 17 << -1 << "";
        // Leading zeros vanish in the stored number: 0300 becomes 300.
        QTest::newRow("leading zero") << true << "0300" << 300 << -1 << "";
        // Cancel keeps 40 and shows no box.
        QTest::newRow("cancelled") << false << "" << 40 << -1 << "";
        // Range failures warn and unreadable text errors; every refused row keeps 40.
        QTest::newRow("0") << true << "0" << 40 << w << range;
        QTest::newRow("600") << true << "600" << 40 << w << range;
        QTest::newRow("abc") << true << "abc" << 40 << e << "Invalid point address: abc";
        QTest::newRow("70000") << true << "70000" << 40 << e << "Invalid point address: 70000";
        QTest::newRow("-1") << true << "-1" << 40 << e << "Invalid point address: -1";
        QTest::newRow("hexadecimal") << true << "0x11" << 40 << e << "Invalid point address: 0x11";
        QTest::newRow("spaces") << true << " 17" << 40 << e << "Invalid point address:  17";
        QTest::newRow("line feed") << true << "17\nPA0" << 40 << e << "Invalid point address: 17\nPA0";
    }

    // Every outcome of "Change Address" marks the layout changed.
    void changeAddress()
    {
        QFETCH(bool, confirm);
        QFETCH(QString, text);
        QFETCH(int, address);
        QFETCH(int, kind);
        QFETCH(QString, message);
        TrackControl *control = point(40, "1", {}, QStringLiteral("Main line"));
        rightClick(control);
        // The prompt takes the control's hint as its title and starts from the current address.
        dialogs->expectInput(QStringLiteral("Main line"), QStringLiteral("Enter Address :"), confirm, text);
        if (kind >= 0)
            dialogs->expectMessage(MsgKind(kind), message, MsgButtons::Ok);
        board->pumoChangePointAddressClick();
        QCOMPARE(starts->take(), QStringList({"40"}));
        QCOMPARE(control->Tag, address);
        QCOMPARE(host->modified, 1);
    }

    void changeValue_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("message");
        const QString range = QStringLiteral("Invalid accessory value, range is 0 to 7 only.");
        const QString invalid = QStringLiteral("Invalid accessory value.");
        QTest::newRow("7") << true << "7" << "7" << "";
        // The caption keeps the text as typed, leading zero included.
        QTest::newRow("shown as typed") << true << "05" << "05" << "";
        QTest::newRow("cancelled") << false << "" << "1" << "";
        QTest::newRow("8") << true << "8" << "1" << range;
        QTest::newRow("-1") << true << "-1" << "1" << range;
        QTest::newRow("x") << true << "x" << "1" << invalid;
        QTest::newRow("empty") << true << "" << "1" << invalid;
        QTest::newRow("plus") << true << "+3" << "1" << invalid;
        QTest::newRow("line feed") << true << "3\nPA0" << "1" << invalid;
    }

    void changeValue()
    {
        QFETCH(bool, confirm);
        QFETCH(QString, text);
        QFETCH(QString, caption);
        QFETCH(QString, message);
        TrackControl *control = point(40, "1");
        rightClick(control);
        // The value prompt starts from the current caption, 1.
        dialogs->expectInput(QStringLiteral("Accessory Value"), QStringLiteral("Enter Value (0..7) :"), confirm, text);
        if (!message.isEmpty())
            dialogs->expectMessage(MsgKind::Warning, message, MsgButtons::Ok);
        board->pumoChangePointDirectionClick();
        QCOMPARE(starts->take(), QStringList({"1"}));
        QCOMPARE(control->caption(), caption);
        // Only an accepted value marks the layout changed, unlike Change Address.
        QCOMPARE(host->modified, confirm && message.isEmpty() ? 1 : 0);
    }

    void changeHint()
    {
        TrackControl *control = point(40, "1", {}, QStringLiteral("old"));
        rightClick(control);
        // Cancel leaves the hint and the modified count alone.
        dialogs->expectInput(QStringLiteral("Point Hint"), QStringLiteral("Enter new hint :"), false);
        board->MenuItem5Click();
        QCOMPARE(control->hint(), QStringLiteral("old"));
        QCOMPARE(host->modified, 0);
        dialogs->expectInput(QStringLiteral("Point Hint"), QStringLiteral("Enter new hint :"), true, "new");
        board->MenuItem5Click();
        // Both prompts started from the hint in place, old.
        QCOMPARE(starts->take(), QStringList({"old", "old"}));
        QCOMPARE(control->hint(), QStringLiteral("new"));
        QCOMPARE(control->toolTip(), QStringLiteral("new"));
        QCOMPARE(host->modified, 1);
    }

    void pointClickQueuesAndTurnsItsPartnerBack()
    {
        // Only two is a partner of three: threeAgain repeats three's own value, elsewhere is at 21
        // and padded holds 05.
        TrackControl *two = point(20, "2", {0, 0});
        TrackControl *three = point(20, "3", {30, 0});
        TrackControl *threeAgain = point(20, "3", {60, 0});
        TrackControl *elsewhere = point(21, "2", {90, 0});
        TrackControl *padded = point(20, "05", {120, 0});
        // Lighting everything but the clicked control lets any turn-back show as Silver.
        for (TrackControl *c : {two, threeAgain, elsewhere, padded})
            c->setColour(Lime);
        QTest::mouseClick(three, Qt::LeftButton);
        QCOMPARE(host->queued, QList<QByteArray>({"AC20=3\n"}));
        // The clicked control lights; only its partner goes back to Silver.
        QCOMPARE(three->colour(), Lime);
        QCOMPARE(two->colour(), Silver);
        QCOMPARE(threeAgain->colour(), Lime);
        QCOMPARE(elsewhere->colour(), Lime);
        QCOMPARE(padded->colour(), Lime);

        // "05" is no partner of "04", and the caption goes out as typed.
        TrackControl *four = point(20, "04", {150, 0});
        four->setColour(Lime);
        QTest::mouseClick(padded, Qt::LeftButton);
        QCOMPARE(host->queued.last(), QByteArray("AC20=05\n"));
        QCOMPARE(four->colour(), Lime);
        // Clicks send commands but do not mark the layout changed.
        QCOMPARE(host->modified, 0);
    }

    // A caption from a hand-edited layout that is no number never reaches the wire.
    void pointWithoutANumberSendsNothing()
    {
        TrackControl *control = point(20, "1\nPA0");
        QTest::mouseClick(control, Qt::LeftButton);
        QVERIFY(host->queued.isEmpty());
        // Nothing is sent and the control is not lit, so it stays Silver.
        QCOMPARE(control->colour(), Silver);
    }

    void setupCheckShowsDuplicatesUntilTheBoxCloses()
    {
        // Three controls share 30 with 1; sameAddress differs only in value, so it is no conflict.
        TrackControl *a = point(30, "1");
        TrackControl *other = point(31, "1");
        TrackControl *b = point(30, "1");
        TrackControl *sameAddress = point(30, "0");
        TrackControl *c = point(30, "1");
        const QString confirm
            = QStringLiteral("Your point control setup will now be checked for:\r\nUnique address and direction settings");
        dialogs->expectMessage(MsgKind::Confirmation, confirm, MsgButtons::OkCancel, MsgResult::Ok);
        QList<QColor> during;
        dialogs->expectMessage(MsgKind::Error,
            QStringLiteral("There are conflicting address/direction settings highlighted red/yellow."), MsgButtons::Ok,
            MsgResult::Ok, [&] {
                // Runs while the error box is open, sampling colours before they are reset.
                for (TrackControl *p : {a, other, b, sameAddress, c})
                    during.append(p->colour());
            });
        board->pumoCheckSetupClick();
        verifyDialogs();
        // During the box the earlier duplicates are Yellow, the last Red and the others untouched.
        QCOMPARE(during, QList<QColor>({Yellow, Silver, Yellow, Silver, Red}));
        for (TrackControl *p : {a, other, b, sameAddress, c})
            QCOMPARE(p->colour(), Silver);
        // The check paints but leaves the layout unmarked.
        QCOMPARE(host->modified, 0);
    }

    void setupCheckWithoutDuplicatesOrCancelled()
    {
        const QString confirm
            = QStringLiteral("Your point control setup will now be checked for:\r\nUnique address and direction settings");
        point(30, "1");
        // One point is too few to check, so only the information box appears.
        dialogs->expectMessage(MsgKind::Information,
            QStringLiteral("You do not have enough point controls that checking is required."), MsgButtons::Ok);
        board->pumoCheckSetupClick();
        verifyDialogs();

        TrackControl *lit = point(30, "0");
        lit->setColour(Lime);
        dialogs->expectMessage(MsgKind::Confirmation, confirm, MsgButtons::OkCancel, MsgResult::Ok);
        dialogs->expectMessage(MsgKind::Information, QStringLiteral("All settings appear ok."), MsgButtons::Ok);
        board->pumoCheckSetupClick();
        verifyDialogs();
        // A passing check leaves existing colours alone.
        QCOMPARE(lit->colour(), Lime);

        // Cancel ends the check without a word.
        point(30, "0");
        dialogs->expectMessage(MsgKind::Confirmation, confirm, MsgButtons::OkCancel, MsgResult::Cancel);
        // cleanup verifies the confirmation was answered.
        board->pumoCheckSetupClick();
    }

    void learnSetup_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("queued");
        QTest::addColumn<QString>("message");
        // Success queues both learn commands as a single block.
        QTest::newRow("7") << true << "7" << QByteArray("AC7=1\nAC7=0\n") << "";
        QTest::newRow("512") << true << "512" << QByteArray("AC512=1\nAC512=0\n") << "";
        QTest::newRow("cancelled") << false << "" << QByteArray() << "";
        QTest::newRow("0") << true << "0" << QByteArray() << "Address must be between 1 and 512 only.";
        QTest::newRow("513") << true << "513" << QByteArray() << "Address must be between 1 and 512 only.";
        QTest::newRow("abc") << true << "abc" << QByteArray() << "Invalid address: abc";
        QTest::newRow("70000") << true << "70000" << QByteArray() << "Invalid address: 70000";
        QTest::newRow("line feed") << true << "7\nPA0" << QByteArray() << "Invalid address: 7\nPA0";
    }

    void learnSetup()
    {
        QFETCH(bool, confirm);
        QFETCH(QString, text);
        QFETCH(QByteArray, queued);
        QFETCH(QString, message);
        dialogs->expectInput(QStringLiteral("DCC Concepts Accessory Address"),
            QStringLiteral("Ensure accessory is set to learn, enter address:"), confirm, text);
        // The information box follows only a queued command; refused text gets an error and Cancel
        // gets nothing.
        if (!queued.isEmpty())
            dialogs->expectMessage(
                MsgKind::Information, QStringLiteral("New address sent, switch accessory to run."), MsgButtons::Ok);
        else if (!message.isEmpty())
            dialogs->expectMessage(MsgKind::Error, message, MsgButtons::Ok);
        board->pumoDCCConceptsSetupClick();
        // The learn prompt starts from 99 in every row.
        QCOMPARE(starts->take(), QStringList({"99"}));
        QCOMPARE(host->queued, queued.isEmpty() ? QList<QByteArray>() : QList<QByteArray>({queued}));
        // Learning does not mark the layout changed.
        QCOMPARE(host->modified, 0);
    }

    void movedControlFollowsThePointerUntilTheNextClick()
    {
        TrackControl *moving = point(17, "0", {100, 100});
        TrackControl *other = point(18, "0", {300, 100});
        TrackControl *packetControl = packet(QStringLiteral("H"), QStringLiteral("Stop"), {400, 200});
        rightClick(moving);
        board->pumoMovePointClick();
        // Starting a move sets MovingControl and marks the layout changed at once.
        QCOMPARE(board->MovingControl.data(), moving);
        QCOMPARE(host->modified, 1);

        MoveOver(picture, {200, 150});
        // Over the picture the control is centred on the pointer: 200 - 11 = 189 and 150 - 11 =
        // 139.
        QCOMPARE(moving->pos(), QPoint(189, 139));
        QCOMPARE(QPoint(board->LastMouseX, board->LastMouseY), QPoint(200, 150));
        // Over the moving control itself, and over another one it passes.
        MoveOver(moving, {15, 11});
        // Over a control, the pointer is taken relative to the picture: moving at (189, 139) plus
        // (15, 11) is (204, 150), centred to (193, 139).
        QCOMPARE(moving->pos(), QPoint(193, 139));
        MoveOver(other, {5, 6});
        // other at (300, 100) plus (5, 6) is (305, 106), centred to (294, 95).
        QCOMPARE(moving->pos(), QPoint(294, 95));
        MoveOver(packetControl, {2, 3});
        // packetControl at (400, 200) plus (2, 3) is (402, 203), centred to (391, 192).
        QCOMPARE(moving->pos(), QPoint(391, 192));
        // Moves over controls did not update the stored pointer position.
        QCOMPARE(QPoint(board->LastMouseX, board->LastMouseY), QPoint(200, 150));

        // The next click ends the move and does nothing else.
        QTest::mouseClick(packetControl, Qt::LeftButton);
        QVERIFY(!board->MovingControl);
        // The click on a stop-all control only ends the move: no host call is logged.
        QVERIFY(host->log.isEmpty());
        MoveOver(picture, {20, 20});
        // Once the move ends, pointer moves no longer drag the control.
        QCOMPARE(moving->pos(), QPoint(391, 192));

        rightClick(packetControl);
        board->MenuItem6Click();
        QCOMPARE(board->MovingControl.data(), packetControl);
        // Moving a packet control also marks the layout changed.
        QCOMPARE(host->modified, 2);
        MoveOver(picture, {50, 60});
        // A packet control is centred using its own, wider size.
        QCOMPARE(packetControl->pos(), TrackPicture::CentredOn({50, 60}, packetControl->size()));
        QTest::mouseClick(other, Qt::LeftButton);
        QVERIFY(!board->MovingControl);
        QVERIFY(host->queued.isEmpty());
        // The click ending the move neither queues nor lights the point; the next click does.
        QCOMPARE(other->colour(), Silver);
        QTest::mouseClick(other, Qt::LeftButton);
        QCOMPARE(host->queued, QList<QByteArray>({"AC18=0\n"}));
    }

    void deletingTheMovedControlEndsTheMove()
    {
        TrackControl *moving = point(17, "0", {100, 100});
        TrackControl *other = point(17, "1", {200, 100});
        QPointer<TrackControl> gone = moving;
        rightClick(moving);
        board->pumoMovePointClick();
        rightClick(moving);
        // Deleting the moving control clears MovingControl, so later pointer moves touch nothing.
        board->pumoDeletePointClick();
        QVERIFY(!board->MovingControl);
        QCOMPARE(board->PointControls, QList<TrackControl *>({other}));
        // QTRY_VERIFY lets the destruction happen later from the event loop.
        QTRY_VERIFY(!gone);
        MoveOver(picture, {10, 10});
        QTest::mouseClick(other, Qt::LeftButton);
        QCOMPARE(host->queued, QList<QByteArray>({"AC17=1\n"}));
        // The move and the delete each marked the layout changed; the point click did not.
        QCOMPARE(host->modified, 2);

        TrackControl *packetControl = packet(QStringLiteral("X"));
        QPointer<TrackControl> packetGone = packetControl;
        rightClick(packetControl);
        // Moving the packet control makes the third mark.
        board->MenuItem6Click();
        rightClick(packetControl);
        board->MenuItem8Click();
        QVERIFY(!board->MovingControl);
        QVERIFY(board->PacketControls.isEmpty());
        QTRY_VERIFY(!packetGone);
        // Deleting a packet control leaves the layout as it was.
        QCOMPARE(host->modified, 3);
    }

    void zoomScalesPictureAndPositionsWithHalvesToEven()
    {
        TrackControl *a = point(17, "0", {2, 6});
        TrackControl *b = point(17, "1", {10, 5});
        TrackControl *p = packet(QStringLiteral("H"), QStringLiteral("Stop all trains"), {6, 3});
        // Controls keep their sizes through zoom; only positions scale.
        const QSize packetSize = p->size();
        MoveOver(picture, {33, 44});
        board->btnZoomInClick();
        // Zooming in scales by 1.25: 544 by 504 becomes 680 by 630, and the contents follow.
        QCOMPARE(picture->size(), QSize(680, 630));
        // Positions round halves to even: 2 × 1.25 = 2.5 gives 2 and 6 × 1.25 = 7.5 gives 8.
        QCOMPARE(a->pos(), QPoint(2, 8));
        // 12.5 gives 12 and 6.25 gives 6.
        QCOMPARE(b->pos(), QPoint(12, 6));
        // 7.5 gives 8 and 3.75 gives 4.
        QCOMPARE(p->pos(), QPoint(8, 4));
        QCOMPARE(a->size(), QSize(23, 22));
        QCOMPARE(p->size(), packetSize);
        QCOMPARE(contents->size(), QSize(680, 630));
        board->btnZoomOutClick();
        QCOMPARE(picture->size(), QSize(544, 504));
        // Zooming out divides by 1.25: 2 and 8 give 1.6 and 6.4, back to 2 and 6.
        QCOMPARE(a->pos(), QPoint(2, 6));
        QCOMPARE(b->pos(), QPoint(10, 5));
        board->btnZoomOutClick();
        // 544 / 1.25 = 435.2 and 504 / 1.25 = 403.2, giving 435 by 403.
        QCOMPARE(picture->size(), QSize(435, 403));
        // 10 and 5 divided by 1.25 are exactly 8 and 4.
        QCOMPARE(b->pos(), QPoint(8, 4));
        // Zoom leaves the stored pointer position alone.
        QCOMPARE(QPoint(board->LastMouseX, board->LastMouseY), QPoint(33, 44));
        QCOMPARE(host->modified, 0);
        // Zoom neither marks the layout changed nor calls the host.
        QVERIFY(host->log.isEmpty());
    }

    void scrollRangeCoversPictureAndControls()
    {
        QCOMPARE(contents->size(), QSize(544, 504));
        TrackControl *far = point(17, "0", {600, 700});
        board->UpdateScrollRange();
        // The contents grow to the far control's corner: 600 + 23 by 700 + 22.
        QCOMPARE(contents->size(), QSize(623, 722));
        rightClick(far);
        board->pumoMovePointClick();
        MoveOver(picture, {100, 100});
        QTest::mouseClick(far, Qt::LeftButton);
        // Ending the move at (89, 89) shrinks the contents back to the picture.
        QCOMPARE(contents->size(), QSize(544, 504));
    }

    void loadingAPicture()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString good = dir.filePath(QStringLiteral("layout.png"));
        // A real 40 by 30 PNG on disk for the picture dialog to return.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(good));
        TrackControl *control = point(17, "0", {300, 300});

        dialogs->expectOpenPicture(good);
        board->btnLoadTrackImageClick();
        verifyDialogs();
        QCOMPARE(dialogs->fileRequests().size(), 1);
        const FileDialogRequest request = dialogs->fileRequests().at(0);
        QCOMPARE(request.title, QStringLiteral("Open Track Image File"));
        // The first request carries no file name; the second carries the picture loaded before.
        QVERIFY(request.fileName.isEmpty());
        // The timer stops and the engine windows are parked around the dialog, then both come back
        // in reverse order.
        QCOMPARE(host->log, QStringList({"timer off", "park", "restore", "timer on"}));
        // The label takes the image's size and scales its pixmap on zoom.
        QCOMPARE(picture->size(), QSize(40, 30));
        QVERIFY(picture->hasScaledContents());
        QCOMPARE(board->TrackImageFile, good);
        QCOMPARE(host->modified, 1);
        // Loading moves no control; the contents still reach its corner, 300 + 23 by 300 + 22.
        QCOMPARE(control->pos(), QPoint(300, 300));
        QCOMPARE(contents->size(), QSize(323, 322));
        board->btnZoomInClick();
        // 40 × 1.25 = 50 and 30 × 1.25 = 37.5 give 50 by 38, while the pixmap stays 40 by 30.
        QCOMPARE(picture->size(), QSize(50, 38));
        QCOMPARE(picture->pixmap().size(), QSize(40, 30));

        // Cancelled: nothing changes, the timer and engine windows come back.
        host->log.clear();
        dialogs->expectOpenPicture(QString());
        board->btnLoadTrackImageClick();
        QCOMPARE(dialogs->fileRequests().at(1).fileName, good);
        // Cancel still restores the timer and engine windows in the same order.
        QCOMPARE(host->log, QStringList({"timer off", "park", "restore", "timer on"}));
        QCOMPARE(board->TrackImageFile, good);
        QCOMPARE(host->modified, 1);

        // Not a picture: said so, and the old picture stays.
        host->log.clear();
        const QString bad = dir.filePath(QStringLiteral("notes.png"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("no picture here\n");
        file.close();
        dialogs->expectOpenPicture(bad);
        dialogs->expectMessage(
            MsgKind::Error, QStringLiteral("Unable to load track image file: ") + bad, MsgButtons::Ok);
        board->btnLoadTrackImageClick();
        QCOMPARE(host->log, QStringList({"timer off", "park", "restore", "timer on"}));
        QCOMPARE(board->TrackImageFile, good);
        // The failed load keeps the zoomed size from before.
        QCOMPARE(picture->size(), QSize(50, 38));
        QCOMPARE(host->modified, 1);
    }

    // A FIFO (or a device) chosen as the picture would hold the reader for
    // ever; it is refused like any file that is no picture.
    void aPictureThatIsNoRegularFileIsNotRead()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("track.png"));
        QVERIFY(UnusualFiles::makeFifo(fifo));
        // Each pass scripts and verifies its own dialogs before the next.
        for (const QString &name : {fifo, QStringLiteral("/dev/zero")}) {
            dialogs->expectOpenPicture(name);
            dialogs->expectMessage(
                MsgKind::Error, QStringLiteral("Unable to load track image file: ") + name, MsgButtons::Ok);
            board->btnLoadTrackImageClick();
            verifyDialogs();
            // Neither file changes the picture, its stored name or the modified count.
            QCOMPARE(picture->size(), QSize(544, 504));
            QVERIFY(board->TrackImageFile.isEmpty());
            QCOMPARE(host->modified, 0);
        }
    }

    // Zooming in goes no further than a picture may be shown, eight times
    // its own size; there a zoom in leaves the picture and the controls.
    void zoomInStopsWhereThePictureMayBeShown()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("small.png"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(file));
        // LoadPicture is called directly, so no dialog is scripted.
        QVERIFY(board->LoadPicture(file));
        TrackControl *control = point(17, "0", {20, 10});
        QList<QSize> sizes;
        for (int n = 0; n < 12; ++n) {
            board->btnZoomInClick();
            sizes.append(picture->size());
        }
        // 40 by 30 zoomed in nine times is 298 by 231; once more would be 373 by 289.
        QCOMPARE(sizes.at(8), QSize(298, 231));
        QCOMPARE(sizes.at(11), QSize(298, 231));
        QCOMPARE(control->pos(), QPoint(149, 75));
        board->btnZoomOutClick();
        // From the cap, 298 / 1.25 = 238.4 gives 238 and 231 / 1.25 = 184.8 gives 185.
        QCOMPARE(picture->size(), QSize(238, 185));
        // The picture still renders at that size.
        QVERIFY(!picture->grab().isNull());
    }

    void packetClick_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("queued");
        QTest::newRow("stop all") << "H" << "stop all" << QByteArray();
        QTest::newRow("emergency stop all") << "!" << "emergency stop all" << QByteArray();
        QTest::newRow("reset") << "X" << "reset" << QByteArray();
        QTest::newRow("packet") << "80F070" << "queue" << QByteArray("PQ80F070\n");
        QTest::newRow("packet with repeats") << "039192*3" << "queue" << QByteArray("PQ039192*3\n");
        // Refused text calls no host method and queues nothing.
        QTest::newRow("empty") << "" << "" << QByteArray();
        QTest::newRow("line feed inside") << "80F070\nPA0" << "" << QByteArray();
        QTest::newRow("odd digits") << "80F07" << "" << QByteArray();
        QTest::newRow("repeat 1") << "80F070*1" << "" << QByteArray();
        // Only H alone stops all; H followed by more is refused.
        QTest::newRow("H and more") << "Hello" << "" << QByteArray();
    }

    void packetClick()
    {
        QFETCH(QString, text);
        QFETCH(QString, action);
        QFETCH(QByteArray, queued);
        TrackControl *control = packet(text);
        QTest::mouseClick(control, Qt::LeftButton);
        QCOMPARE(host->log, action.isEmpty() ? QStringList() : QStringList({action}));
        QCOMPARE(host->queued, queued.isEmpty() ? QList<QByteArray>() : QList<QByteArray>({queued}));
        // Clicking a packet control does not mark the layout changed.
        QCOMPARE(host->modified, 0);
    }

    void addingAndEditingAPacketControl()
    {
        auto &f = *editor->form();
        MoveOver(picture, {200, 100});
        // The editor runs modally inside the slot, so its answers are posted on a zero timer that
        // fires in its event loop; with the editor as context, the timer is dropped if the editor
        // is gone.
        QTimer::singleShot(0, editor.data(), [&] {
            f.PageControl1->setCurrentWidget(f.tbMiscallaneous);
            editor->miscPackets()->button(1)->setChecked(true);
            f.edLabel->setText(QStringLiteral("Panic"));
            f.edColor->setSelected(Red);
            QTest::mouseClick(f.bbOK, Qt::LeftButton);
        });
        board->pumoAddDCCPacketControlClick();
        // The board parents the editor to the window.
        QCOMPARE(editor->parentWidget(), window.get());
        QCOMPARE(board->PacketControls.size(), 1);
        TrackControl *control = board->PacketControls.at(0);
        // Button 1 of the miscellaneous group gives the packet text !.
        QCOMPARE(control->hint(), QStringLiteral("!"));
        // Unlike a point's label, a packet's hint is not shown as a tooltip.
        QVERIFY(control->toolTip().isEmpty());
        QCOMPARE(control->caption(), QStringLiteral("Panic"));
        QCOMPARE(control->colour(), Red);
        QVERIFY(control->width() > TrackControl::PointWidth);
        // The new control is centred on the last pointer position over the picture.
        QCOMPARE(control->pos(), TrackPicture::CentredOn({200, 100}, control->size()));
        QCOMPARE(host->modified, 1);

        // The editor starts from the control's label and colour, not its packet.
        rightClick(control);
        QString labelShown;
        QColor colourShown;
        QTimer::singleShot(0, editor.data(), [&] {
            labelShown = f.edLabel->text();
            colourShown = f.edColor->selected();
            f.PageControl1->setCurrentWidget(f.tbBasic);
            f.se_BA_Address->setValue(1);
            editor->baActivate()->button(0)->setChecked(true);
            f.edLabel->setText(QStringLiteral("Point 1 off"));
            QTest::mouseClick(f.bbOK, Qt::LeftButton);
        });
        board->MenuItem7Click();
        QCOMPARE(labelShown, QStringLiteral("Panic"));
        QCOMPARE(colourShown, Red);
        // The basic page at address 1 with activate button 0 produces this text.
        QCOMPARE(control->hint(), QStringLiteral("80F070"));
        QCOMPARE(control->caption(), QStringLiteral("Point 1 off"));
        QCOMPARE(host->modified, 2);
        QTest::mouseClick(control, Qt::LeftButton);
        // Clicking queues the new text with the PQ prefix and a line feed.
        QCOMPARE(host->queued, QList<QByteArray>({"PQ80F070\n"}));

        // Cancel, and OK without a packet, change nothing.
        QTimer::singleShot(0, editor.data(), [&] { QTest::mouseClick(f.bbCancel, Qt::LeftButton); });
        board->MenuItem7Click();
        // With broadcast and long addressing unticked, address 200 on the multi-function page
        // draws this error box, and the control keeps its packet and label.
        dialogs->expectMessage(MsgKind::Error, QStringLiteral("Invalid address."), MsgButtons::Ok);
        QTimer::singleShot(0, editor.data(), [&] {
            f.PageControl1->setCurrentWidget(f.tbMultiFunction);
            f.cb_MF_Use_Broadcast->setChecked(false);
            f.cb_MF_Use_Long_Address->setChecked(false);
            f.se_MF_Address->setValue(200);
            f.edLabel->setText(QStringLiteral("never"));
            QTest::mouseClick(f.bbOK, Qt::LeftButton);
        });
        board->MenuItem7Click();
        QCOMPARE(control->hint(), QStringLiteral("80F070"));
        QCOMPARE(control->caption(), QStringLiteral("Point 1 off"));
        QCOMPARE(host->modified, 2);

        // OK on the editor as last left also ends in the address error and adds nothing, and
        // Cancel adds nothing either.
        dialogs->expectMessage(MsgKind::Error, QStringLiteral("Invalid address."), MsgButtons::Ok);
        QTimer::singleShot(0, editor.data(), [&] { QTest::mouseClick(f.bbOK, Qt::LeftButton); });
        board->pumoAddDCCPacketControlClick();
        QTimer::singleShot(0, editor.data(), [&] { QTest::mouseClick(f.bbCancel, Qt::LeftButton); });
        board->pumoAddDCCPacketControlClick();
        QCOMPARE(board->PacketControls.size(), 1);
        QCOMPARE(host->modified, 2);
    }

    void accessoryTestsRunWithTheTimerStopped()
    {
        QWidget *modal = nullptr;
        QTimer::singleShot(0, tests.data(), [&] {
            // Read inside the form's modal loop, where the tests form must be the active modal
            // widget.
            modal = QApplication::activeModalWidget();
            host->log.append(QStringLiteral("tests shown"));
            // Closing the form ends the modal loop so the slot can return.
            tests->Close();
        });
        board->pumuAccessoryTestsClick();
        QCOMPARE(modal, tests.data());
        QCOMPARE(tests->parentWidget(), window.get());
        // The timer is off for the whole time the form is open.
        QCOMPARE(host->log, QStringList({"timer off", "tests shown", "timer on"}));
    }
};

} // namespace

QTEST_MAIN(TestTrackBoard)
#include "test_track_board.moc"
