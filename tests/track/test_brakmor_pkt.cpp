/*
 * Tests the dialog that builds a DCC packet string from one of four tab pages (basic accessory,
 * extended accessory, multi-function and miscellaneous) and also keeps a button label and colour.
 * Each test gets a fresh ScriptedDialogs and a fresh shown window. The Setup helpers drive the
 * window only through clicks and spin-box values, and pressOk accepts the dialog and shows it
 * again, so one test can build several packets in a row. After each test, cleanup fails if any
 * scripted message or colour box was left unanswered.
 */
#include "brakmor_pkt.h"
#include "colour_box.h"
#include "scripted_dialogs.h"
#include "ui_brakmor_pkt.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

using Track::ColorBox;
using Setup = std::function<void(TBrakmorPacketForm &)>;
using Common::MsgKind;
using Common::MsgButtons;
using Common::ModalResult;
// Registering the std::function type lets a whole page setup travel as a QTest data column, as the
// rows of okLeavesThePacket_data do.
Q_DECLARE_METATYPE(Setup)

namespace {

// Every helper reaches the generated widgets through this; it dereferences form() without a check.
Ui::TBrakmorPacketForm &Form(TBrakmorPacketForm &window)
{
    return *window.form();
}

// Switches the tab with setCurrentWidget rather than a click; QTabWidget still emits
// currentChanged, and repeatsOnlyForPackets shows the window reacting to it.
void Page(TBrakmorPacketForm &window, QWidget *page)
{
    Form(window).PageControl1->setCurrentWidget(page);
}

// Clicks the item's indicator, as the operator would.
void Choose(QButtonGroup *group, int item)
{
    // The item number is used as the button id, which radioItemsCarryTheirPosition proves equals
    // the position; an id with no button gives null and the next line would dereference it.
    // Clicking at x = 6, mid-height, lands on the indicator.
    QAbstractButton *button = group->button(item);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Only ever checks a box: a box that is already checked is left alone, because a second click
// would clear it. Tests that need to clear a box click it directly.
void Tick(QAbstractButton *box)
{
    if (!box->isChecked())
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// The bits are indexes into the boxes of the group now chosen. For example, {0, 4} in group 1 are
// F1 and FL, by the names groupNamesItsBoxes expects.
void TickFunctions(TBrakmorPacketForm &window, const QList<int> &bits)
{
    const QList<QCheckBox *> boxes = window.functionBoxes();
    for (const int bit : bits)
        Tick(boxes.at(bit));
}

// Basic accessory page with address, value and C bit.
Setup Basic(int address, int value, int activate, bool broadcast = false)
{
    // Captures by value so the Setup can run long after Basic returns. It switches the page first
    // so the clicked radio buttons are on the shown tab.
    return [=](TBrakmorPacketForm &w) {
        Page(w, Form(w).tbBasic);
        Form(w).se_BA_Address->setValue(address);
        Choose(w.baValue(), value);
        Choose(w.baActivate(), activate);
        if (broadcast)
            Tick(Form(w).cbBasicAccPktBroadcast);
    };
}

Setup Extended(int method, int address, int value, bool broadcast = false)
{
    // method is the coding id: 0 is Method 1 and 1 is Method 2, as radioItemsCarryTheirPosition
    // lists them.
    return [=](TBrakmorPacketForm &w) {
        Page(w, Form(w).tbExtended);
        // The coding is chosen before the address is set because the coding changes the address
        // maximum (2043 or 2044 in ordinaryAddressesStopShortOfTheBroadcast), and setValue clamps
        // to the maximum in force.
        Choose(w.addressCoding(), method);
        Form(w).se_EA_Address->setValue(address);
        Form(w).se_EA_Value->setValue(value);
        if (broadcast)
            Tick(Form(w).cbExtendedAccPktBroadcast);
    };
}

// Short ticks neither box; Long and Broadcast each tick one. The window keeps the two boxes apart
// anyway, as broadcastAndLongAddressExcludeEachOther checks.
enum class Addressing { Short, Long, Broadcast };

Setup Functions(int group, int address, Addressing addressing, const QList<int> &bits, int repeats = 1)
{
    return [=](TBrakmorPacketForm &w) {
        Page(w, Form(w).tbMultiFunction);
        Form(w).se_MF_Address->setValue(address);
        if (addressing == Addressing::Long)
            Tick(Form(w).cb_MF_Use_Long_Address);
        if (addressing == Addressing::Broadcast)
            Tick(Form(w).cb_MF_Use_Broadcast);
        // The group is chosen before the bits because choosing a group clears every function tick,
        // which groupNamesItsBoxes checks.
        Choose(w.mfGroup(), group);
        TickFunctions(w, bits);
        // Repeats go last; with 1 the packet gets no suffix, and with 3 it gets "*3", as the
        // okLeavesThePacket rows show.
        Form(w).sePacketSendRepeats->setValue(repeats);
    };
}

Setup Misc(int item, int repeats)
{
    return [=](TBrakmorPacketForm &w) {
        // Repeats are set before the switch to the miscellaneous page, whose spin box is disabled.
        // The rows with 5 still expect a bare H, ! or X, so these items carry no repeat suffix.
        Form(w).sePacketSendRepeats->setValue(repeats);
        Page(w, Form(w).tbMiscallaneous);
        Choose(w.miscPackets(), item);
    };
}

class TestBrakmorPkt : public QObject
{
    Q_OBJECT

private:
    // Created before the window and destroyed after it, so every box the window raises meets the
    // script.
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TBrakmorPacketForm> window;

    // OK must accept and hide the dialog. Showing it again lets the next clicks reach visible
    // widgets, and it keeps every field, since the window is never reset.
    void pressOk()
    {
        QTest::mouseClick(window->form()->bbOK, Qt::LeftButton);
        QCOMPARE(window->result(), int(QDialog::Accepted));
        QVERIFY(window->isHidden());
        window->show();
    }

private slots:
    // Each test gets new objects, so no field value or packet carries over. Waiting for exposure
    // makes the mouse clicks land on mapped widgets.
    void init()
    {
        dialogs = std::make_unique<ScriptedDialogs>();
        window = std::make_unique<TBrakmorPacketForm>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        // The window goes first; the script is checked only after that, and its report is printed
        // when a box was missed or unexpected.
        window.reset();
        QVERIFY2(dialogs->allAnswered(), qPrintable(dialogs->report()));
        dialogs.reset();
    }

    void startsAsDesigned()
    {
        // The start state: silver colour, one repeat, warning hidden, and no packet until OK is
        // pressed.
        auto &f = Form(*window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Select & Format DCC Packet"));
        QCOMPARE(window->size(), QSize(486, 266));
        QCOMPARE(f.PageControl1->currentWidget(), f.tbBasic);
        QCOMPARE(f.PageControl1->tabText(0), QStringLiteral("Basic Accessory"));
        QCOMPARE(f.PageControl1->tabText(1), QStringLiteral("Extended Accessory"));
        QCOMPARE(f.PageControl1->tabText(2), QStringLiteral("Multi-Function F0-F28"));
        QCOMPARE(f.PageControl1->tabText(3), QStringLiteral("Miscallaneous"));
        QCOMPARE(f.edLabel->text(), QStringLiteral("Label your button"));
        QCOMPARE(f.edColor->selected(), QColor(0xC0C0C0));
        QCOMPARE(f.sePacketSendRepeats->value(), 1);
        QVERIFY(f.lbWarn->isHidden());
        QCOMPARE(f.cg_MF_Value->title(), QStringLiteral(" BIT Settings . . . "));
        QVERIFY(window->packet().isEmpty());
    }

    // In the editor's font, within its 486 pixels: the four tabs show their
    // whole captions and end clear of the window's edge.
    void theTabsFitTheWindow()
    {
        // The bar must fit within 4 pixels of the edge. Each caption's text advance must be
        // strictly narrower than its tab, so no caption is cut short.
        const QTabBar *bar = Form(*window).PageControl1->tabBar();
        QCOMPARE(window->width(), 486);
        QVERIFY2(bar->sizeHint().width() <= window->width() - 4,
            qPrintable(QStringLiteral("%1 of %2").arg(bar->sizeHint().width()).arg(window->width())));
        for (int tab = 0; tab < bar->count(); ++tab)
            QVERIFY2(bar->fontMetrics().horizontalAdvance(bar->tabText(tab)) < bar->tabRect(tab).width(),
                qPrintable(bar->tabText(tab)));
        QVERIFY(bar->geometry().right() <= window->width() - 4);
    }

    // Each item's id is its position, and the items chosen at start are the
    // ones a first OK builds from.
    void radioItemsCarryTheirPosition_data()
    {
        // Each row names a group key, its captions in id order, and the id checked at start.
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("chosen");
        QTest::newRow("value") << "value" << QStringList{"0", "1", "2", "3", "4", "5", "6", "7"} << 0;
        QTest::newRow("activate") << "activate" << QStringList{"0", "1"} << 1;
        QTest::newRow("coding") << "coding"
                                << QStringList{"Method 1 (JMRI Default)", "Method 2 (JMRI Alternate)"} << 0;
        QTest::newRow("function group")
            << "mf" << QStringList{"Group 1 F0-F4", "Group 2 F5-F8", "Group 2 F9-F12", "Expansion F13-F20",
                           "Expansion F21-F28"}
            << 0;
        QTest::newRow("misc") << "misc"
                              << QStringList{"Broadcast Stop Packet", "Broadcast Emergency Stop Packet",
                                     "Reset Packet"}
                              << 0;
    }

    void radioItemsCarryTheirPosition()
    {
        QFETCH(QString, group);
        QFETCH(QStringList, items);
        QFETCH(int, chosen);
        // Any key not matched falls through to the miscellaneous group.
        QButtonGroup *g = group == "value" ? window->baValue()
            : group == "activate"          ? window->baActivate()
            : group == "coding"            ? window->addressCoding()
            : group == "mf"                ? window->mfGroup()
                                           : window->miscPackets();
        QCOMPARE(g->buttons().size(), items.size());
        for (int i = 0; i < items.size(); ++i) {
            QVERIFY(g->button(i));
            QCOMPARE(g->button(i)->text(), items.at(i));
        }
        QCOMPARE(g->checkedId(), chosen);
        // The page is the button's grandparent, because each group sits in a box on its page.
        // Clicking needs that page shown first.
        QWidget *page = g->button(0)->parentWidget()->parentWidget();
        Form(*window).PageControl1->setCurrentWidget(page);
        // Choosing the last item shows that a click moves checkedId away from the start value.
        Choose(g, items.size() - 1);
        QCOMPARE(g->checkedId(), items.size() - 1);
    }

    void firstOkBuildsFromTheStartValues()
    {
        pressOk();
        // With no setup, the first OK equals the "basic 1, 0, active" row. Activate starts at 1,
        // and choosing 0 then gives the inactive row's "80F070".
        QCOMPARE(window->packet(), QStringLiteral("80F878"));
        Choose(window->baActivate(), 0);
        pressOk();
        QCOMPARE(window->packet(), QStringLiteral("80F070"));
    }

    void okLeavesThePacket_data()
    {
        // Each row pairs a Setup with the exact string OK must leave: hex bytes, then "*n" when
        // repeats n exceeds 1.
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("packet");
        QTest::newRow("basic 1, 0, active") << Basic(1, 0, 1) << "80F878";
        QTest::newRow("basic 1, 0, inactive") << Basic(1, 0, 0) << "80F070";
        QTest::newRow("basic 65, 1, active") << Basic(65, 1, 1) << "80E969";
        QTest::newRow("basic broadcast 3, active") << Basic(1, 3, 1, true) << "BF8B34";
        QTest::newRow("basic broadcast 7, active") << Basic(1, 7, 1, true) << "BF8F30";
        QTest::newRow("extended method 1, 1, 5") << Extended(0, 1, 5) << "817105F5";
        QTest::newRow("extended method 2, 1, 5") << Extended(1, 1, 5) << "807105F4";
        QTest::newRow("extended method 2, 5, 0") << Extended(1, 5, 0) << "817100F0";
        QTest::newRow("extended broadcast 0") << Extended(0, 1, 0, true) << "BF0700B8";
        QTest::newRow("group 1, 3, F1 and FL") << Functions(0, 3, Addressing::Short, {0, 4}) << "039192";
        QTest::newRow("group 1, repeats 3") << Functions(0, 3, Addressing::Short, {0, 4}, 3) << "039192*3";
        QTest::newRow("group 1, repeats 9") << Functions(0, 3, Addressing::Short, {0, 4}, 9) << "039192*9";
        QTest::newRow("group 1, long 1000") << Functions(0, 1000, Addressing::Long, {}) << "C3E880AB";
        QTest::newRow("group 2 F5-F8, broadcast, F5") << Functions(1, 3, Addressing::Broadcast, {0}) << "00B1B1";
        QTest::newRow("group 2 F9-F12, 3, F12") << Functions(2, 3, Addressing::Short, {3}) << "03A8AB";
        QTest::newRow("F13-F20, broadcast, F13") << Functions(3, 3, Addressing::Broadcast, {0}) << "00DE01DF";
        QTest::newRow("F13-F20, 3, F20") << Functions(3, 3, Addressing::Short, {7}) << "03DE805D";
        QTest::newRow("F21-F28, long 1000, all")
            << Functions(4, 1000, Addressing::Long, {0, 1, 2, 3, 4, 5, 6, 7}) << "C3E8DFFF0B";
        QTest::newRow("F21-F28, long 1000, all, repeats 2")
            << Functions(4, 1000, Addressing::Long, {0, 1, 2, 3, 4, 5, 6, 7}, 2) << "C3E8DFFF0B*2";
        QTest::newRow("basic with repeats 4") << Setup([](TBrakmorPacketForm &w) {
            // Composes a Setup: the basic row with repeats raised to 4 gives "80F878*4".
            Basic(1, 0, 1)(w);
            Form(w).sePacketSendRepeats->setValue(4);
        }) << "80F878*4";
        QTest::newRow("stop all, repeats 5") << Misc(0, 5) << "H";
        QTest::newRow("emergency stop all, repeats 5") << Misc(1, 5) << "!";
        QTest::newRow("reset, repeats 5") << Misc(2, 5) << "X";
    }

    void okLeavesThePacket()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, packet);
        setup(*window);
        pressOk();
        QCOMPARE(window->packet(), packet);
    }

    void addressAbove127NeedsLongOrBroadcast()
    {
        // Address 200 with short addressing must raise the scripted error box and leave no packet.
        // Ticking Long then makes the same address build.
        Functions(0, 200, Addressing::Short, {0})(*window);
        dialogs->expectMessage(MsgKind::Error, QStringLiteral("Invalid address."), MsgButtons::Ok);
        pressOk();
        QVERIFY(window->packet().isEmpty());
        QVERIFY(dialogs->allAnswered());

        Tick(Form(*window).cb_MF_Use_Long_Address);
        pressOk();
        QCOMPARE(window->packet(), QStringLiteral("C0C88189"));

        // Changing the group keeps the address and long addressing; only the group's bytes change.
        Choose(window->mfGroup(), 3);
        pressOk();
        QCOMPARE(window->packet(), QStringLiteral("C0C8DE00D6"));
    }

    void broadcastAndLongAddressExcludeEachOther()
    {
        auto &f = Form(*window);
        Page(*window, f.tbMultiFunction);
        Tick(f.cb_MF_Use_Long_Address);
        // Ticking broadcast clears long addressing, and ticking long clears broadcast.
        Tick(f.cb_MF_Use_Broadcast);
        QVERIFY(!f.cb_MF_Use_Long_Address->isChecked());
        Tick(f.cb_MF_Use_Long_Address);
        QVERIFY(!f.cb_MF_Use_Broadcast->isChecked());
        // A direct click, since Tick never clears a box: unchecking long addressing leaves neither
        // box on.
        QTest::mouseClick(f.cb_MF_Use_Long_Address, Qt::LeftButton, {}, QPoint(6, 10));
        QVERIFY(!f.cb_MF_Use_Long_Address->isChecked());
        QVERIFY(!f.cb_MF_Use_Broadcast->isChecked());
    }

    void groupNamesItsBoxes_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("group 1") << 0 << QStringList{"F1", "F2", "F3", "F4", "FL"};
        QTest::newRow("F5-F8") << 1 << QStringList{"F5", "F6", "F7", "F8"};
        QTest::newRow("F9-F12") << 2 << QStringList{"F9", "F10", "F11", "F12"};
        QTest::newRow("F13-F20") << 3 << QStringList{"F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20"};
        QTest::newRow("F21-F28") << 4 << QStringList{"F21", "F22", "F23", "F24", "F25", "F26", "F27", "F28"};
    }

    void groupNamesItsBoxes()
    {
        QFETCH(int, group);
        QFETCH(QStringList, names);
        Page(*window, Form(*window).tbMultiFunction);
        // A different group is chosen first and two bits are ticked there. The unchecked check
        // below then proves that switching groups clears ticks.
        Choose(window->mfGroup(), group == 0 ? 1 : 0);
        TickFunctions(*window, {0, 1});
        Choose(window->mfGroup(), group);
        const QList<QCheckBox *> boxes = window->functionBoxes();
        QStringList shown;
        for (const QCheckBox *box : boxes) {
            QVERIFY(box->isVisible());
            QVERIFY(!box->isChecked());
            shown.append(box->text());
        }
        QCOMPARE(shown, names);
        // All function boxes live under cg_MF_Value; those outside the chosen group must be
        // hidden.
        const QList<QCheckBox *> all = Form(*window).cg_MF_Value->findChildren<QCheckBox *>();
        for (const QCheckBox *box : all) {
            if (!boxes.contains(box))
                QVERIFY(!box->isVisible());
        }
    }

    void warningShowsOnlyAbove31()
    {
        auto &f = Form(*window);
        Page(*window, f.tbExtended);
        // 32 is above 31, so the warning shows. OK still builds, with 32 appearing as the byte 20
        // hex in "817120D0".
        f.se_EA_Value->setValue(32);
        QVERIFY(f.lbWarn->isVisible());
        QCOMPARE(f.lbWarn->text(),
            QStringLiteral("NMRA Standard maximum value is 31.\nHowever some manufacturers allow the\n"
                           "full range 0 .. 255 to be used."));
        pressOk();
        QCOMPARE(window->packet(), QStringLiteral("817120D0"));
        f.se_EA_Value->setValue(31);
        QVERIFY(f.lbWarn->isHidden());
    }

    void repeatsOnlyForPackets()
    {
        auto &f = Form(*window);
        // Repeats are enabled on the three packet pages, disabled on the miscellaneous page, and
        // enabled again on leaving it.
        for (QWidget *page : {f.tbBasic, f.tbExtended, f.tbMultiFunction}) {
            Page(*window, page);
            QVERIFY(f.sePacketSendRepeats->isEnabled());
        }
        Page(*window, f.tbMiscallaneous);
        QVERIFY(!f.sePacketSendRepeats->isEnabled());
        Page(*window, f.tbBasic);
        QVERIFY(f.sePacketSendRepeats->isEnabled());
    }

    // An ordinary address never reaches the broadcast bytes, which would
    // switch every accessory decoder; the broadcast box still gives them.
    void ordinaryAddressesStopShortOfTheBroadcast()
    {
        auto &f = Form(*window);
        // The basic address tops out at 511, and setValue(512) is clamped to it. Only the
        // broadcast box reaches the broadcast bytes.
        QCOMPARE(f.se_BA_Address->maximum(), 511);
        Page(*window, f.tbBasic);
        f.se_BA_Address->setValue(512);
        QCOMPARE(f.se_BA_Address->value(), 511);
        Choose(window->baValue(), 7);
        pressOk();
        QCOMPARE(window->packet(), QStringLiteral("BE8F31"));

        Page(*window, f.tbExtended);
        QCOMPARE(f.se_EA_Address->maximum(), 2043);
        Choose(window->addressCoding(), 1);
        // Method 2 allows one address more. Switching back to Method 1 clamps 2044 to 2043, and
        // the packet changes from "BE0700B9" to "BF0500BA".
        QCOMPARE(f.se_EA_Address->maximum(), 2044);
        f.se_EA_Address->setValue(2044);
        pressOk();
        QCOMPARE(window->packet(), QStringLiteral("BE0700B9"));
        Choose(window->addressCoding(), 0);
        QCOMPARE(f.se_EA_Address->value(), 2043);
        pressOk();
        QCOMPARE(window->packet(), QStringLiteral("BF0500BA"));
        Tick(f.cbExtendedAccPktBroadcast);
        pressOk();
        QCOMPARE(window->packet(), QStringLiteral("BF0700B8"));
    }

    // The window is never reset: Cancel keeps the last packet, and every
    // field keeps its value for the next showing.
    void cancelKeepsTheLastPacketAndFieldsKeepTheirValues()
    {
        // Setting up with repeats 3 gives "039192*3".
        Functions(0, 3, Addressing::Short, {0, 4}, 3)(*window);
        pressOk();
        QCOMPARE(window->packet(), QStringLiteral("039192*3"));

        Page(*window, Form(*window).tbBasic);
        // Cancel rejects the dialog but leaves the packet from the last OK in place.
        QTest::mouseClick(Form(*window).bbCancel, Qt::LeftButton);
        QCOMPARE(window->result(), int(QDialog::Rejected));
        QCOMPARE(window->packet(), QStringLiteral("039192*3"));

        window->show();
        // After showing again, the page's address and repeats still hold, so a new OK rebuilds the
        // same packet.
        Page(*window, Form(*window).tbMultiFunction);
        QCOMPARE(Form(*window).se_MF_Address->value(), 3);
        QCOMPARE(Form(*window).sePacketSendRepeats->value(), 3);
        pressOk();
        QCOMPARE(window->packet(), QStringLiteral("039192*3"));
    }

    void showModalReturnsOkWithLabelAndColour()
    {
        // The window is hidden because ShowModal shows it itself. The queued lambda runs inside
        // ShowModal's own event loop, so its clicks reach the running dialog.
        window->hide();
        auto &f = Form(*window);
        f.edLabel->setText(QStringLiteral("Stop all"));
        f.edColor->setSelected(QColor(0xFF0000));
        QTimer::singleShot(0, window.get(), [this] {
            Choose(window->miscPackets(), 0);
            Page(*window, Form(*window).tbMiscallaneous);
            // Typing appends to the label set beforehand, giving "Stop all!"; OK leaves the colour
            // as set.
            QTest::keyClicks(Form(*window).edLabel, QStringLiteral("!"));
            QTest::mouseClick(Form(*window).bbOK, Qt::LeftButton);
        });
        QCOMPARE(window->ShowModal(), ModalResult::Ok);
        QCOMPARE(window->packet(), QStringLiteral("H"));
        QCOMPARE(f.edLabel->text(), QStringLiteral("Stop all!"));
        QCOMPARE(f.edColor->selected(), QColor(0xFF0000));
    }

    void colourBoxOffersTheStandardColours()
    {
        // Item 0 is "Custom...", and the box starts on Silver.
        ColorBox *box = Form(*window).edColor;
        QCOMPARE(box->toolTip(), QStringLiteral("Select Packet Button Colour"));
        QCOMPARE(box->itemText(0), QStringLiteral("Custom..."));
        QCOMPARE(box->currentText(), QStringLiteral("Silver"));
        box->setFocus();
        // Down from Silver lands on Red, and End on white.
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(box->currentText(), QStringLiteral("Red"));
        QCOMPARE(box->selected(), QColor(0xFF0000));
        QTest::keyClick(box, Qt::Key_End);
        QCOMPARE(box->selected(), QColor(0xFFFFFF));
        // A colour with no name is shown as its hex text.
        box->setSelected(QColor(0x123456));
        QCOMPARE(box->currentText(), QStringLiteral("#123456"));
        QCOMPARE(box->selected(), QColor(0x123456));
        box->setSelected(QColor(0x654321));
        // Setting a second unnamed colour does not grow the list past 18 items.
        QCOMPARE(box->count(), 18);
        QCOMPARE(box->selected(), QColor(0x654321));
        // A colour that has a name shows under that name.
        box->setSelected(QColor(0x00FF00));
        QCOMPARE(box->currentText(), QStringLiteral("Lime"));
    }

    // "Custom..." asks the colour dialog, starting from the colour shown;
    // Cancel there puts the box back on that colour.
    void customColourGoesThroughTheColourDialog()
    {
        ColorBox *box = Form(*window).edColor;
        const QString title = QStringLiteral("Select Packet Button Colour");
        box->setSelected(QColor(0xFF0000));
        box->setFocus();

        // Home moves to "Custom...", which opens the colour dialog starting from the colour shown.
        // The script answers 0x123456, which has no name, so the box shows its hex text.
        dialogs->expectColor(title, QColor(0xFF0000), true, QColor(0x123456));
        QTest::keyClick(box, Qt::Key_Home);
        QCOMPARE(box->selected(), QColor(0x123456));
        QCOMPARE(box->currentText(), QStringLiteral("#123456"));

        // This scripted answer returns no colour, and the box stays on 0x123456.
        dialogs->expectColor(title, QColor(0x123456), false);
        QTest::keyClick(box, Qt::Key_Home);
        QCOMPARE(box->selected(), QColor(0x123456));
        QCOMPARE(box->currentText(), QStringLiteral("#123456"));

        // A standard colour chosen in the dialog shows under its name.
        dialogs->expectColor(title, QColor(0x123456), true, QColor(0x0000FF));
        QTest::keyClick(box, Qt::Key_Home);
        QCOMPARE(box->currentText(), QStringLiteral("Blue"));
        QVERIFY2(dialogs->allAnswered(), qPrintable(dialogs->report()));

        // The colour chosen through the dialog survives OK.
        pressOk();
        QCOMPARE(box->selected(), QColor(0x0000FF));
    }

    // Opened from a work window, the editor is that window's tool window:
    // centred on it, modal to it, and still without border icons.
    void runsAsAToolWindowOfItsOwner()
    {
        window->hide();
        TForm owner;
        owner.resize(900, 700);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        // The owner goes before the editor, which must not go with it.
        const auto unparent = qScopeGuard([this] { window->setParent(nullptr, window->windowFlags()); });
        auto &f = Form(*window);
        f.edLabel->setText(QStringLiteral("Reset"));
        f.edColor->setSelected(QColor(0xC0C0C0));

        // These are filled inside the modal loop, because the checks concern the state while the
        // editor runs.
        QWidget *parentWhileRunning = nullptr;
        QWidget *modalWhileRunning = nullptr;
        QPoint centreWhileRunning;
        Qt::WindowFlags flagsWhileRunning;
        QSize sizeWhileRunning;
        dialogs->expectColor(
            QStringLiteral("Select Packet Button Colour"), QColor(0xC0C0C0), true, QColor(0x808000));
        // This runs once ShowModalTo has entered its loop. Home opens the scripted colour dialog,
        // which answers 0x808000, shown afterwards as Olive.
        QTimer::singleShot(0, window.get(), [&] {
            parentWhileRunning = window->parentWidget();
            modalWhileRunning = QApplication::activeModalWidget();
            centreWhileRunning = window->geometry().center();
            flagsWhileRunning = window->windowFlags();
            sizeWhileRunning = window->size();
            Page(*window, f.tbMiscallaneous);
            Choose(window->miscPackets(), 2);
            f.edColor->setFocus();
            QTest::keyClick(f.edColor, Qt::Key_Home);
            QTest::mouseClick(f.bbOK, Qt::LeftButton);
        });
        QCOMPARE(window->ShowModalTo(&owner), ModalResult::Ok);
        QCOMPARE(parentWhileRunning, &owner);
        QCOMPARE(modalWhileRunning, window.get());
        // The editor's centre must be within 2 pixels, measured in Manhattan length, of the
        // owner's frame centre.
        QVERIFY((centreWhileRunning - owner.frameGeometry().center()).manhattanLength() <= 2);
        QVERIFY(!(flagsWhileRunning & Qt::WindowCloseButtonHint));
        QVERIFY(!(flagsWhileRunning & Qt::WindowMinMaxButtonsHint));
        QCOMPARE(sizeWhileRunning, QSize(486, 266));
        // After ShowModalTo returns, the editor is still a window of its own.
        QVERIFY(window->isWindow());
        QCOMPARE(window->packet(), QStringLiteral("X"));
        QCOMPARE(f.edLabel->text(), QStringLiteral("Reset"));
        QCOMPARE(f.edColor->selected(), QColor(0x808000));
        QCOMPARE(f.edColor->currentText(), QStringLiteral("Olive"));
    }
};

} // namespace

// QTEST_MAIN creates the application that the widgets and QTest need, then runs every slot of the
// class.
QTEST_MAIN(TestBrakmorPkt)
#include "test_brakmor_pkt.moc"
