/*
 * Checks the functions that build track packets as hex text, plus the function-group table and the
 * repeat suffix. Each `_data` function supplies rows and its partner test fetches them, calls the
 * function under test once and compares the result with the expected string. An empty expected
 * string marks input the function refuses. Accessory rows give addresses as the operator counts
 * them and subtract one before the call. Function rows pick a group from `FunctionGroups()` by
 * index, pack the ticked boxes with `FunctionBits` and let the group's `expansion` flag choose
 * between the two packet builders.
 */
#include "dcc_packet.h"

#include <QTest>

namespace Dcc = Track::Dcc;
using Dcc::AddressCoding;

namespace {

// No widgets are made here, so the tests run without an application object (see the main macro at
// the end).
class TestDccPacket : public QObject
{
    Q_OBJECT

private slots:
    // Rows for `BasicAccessoryPacket`, giving the address as the operator counts it, a value, the
    // activate flag, the broadcast flag and the expected hex text.
    void basicAccessory_data()
    {
        QTest::addColumn<int>("address"); // as the operator counts, from 1
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("activate");
        QTest::addColumn<bool>("broadcast");
        QTest::addColumn<QString>("packet");
        QTest::newRow("1, 0, active") << 1 << 0 << 1 << false << "80F878";
        // The same address and value as the row above with only the activate flag cleared, so the
        // two packets differ in that flag alone.
        QTest::newRow("1, 0, inactive") << 1 << 0 << 0 << false << "80F070";
        QTest::newRow("65, 1, active") << 65 << 1 << 1 << false << "80E969";
        QTest::newRow("64, 7, active: low bits all ones") << 64 << 7 << 1 << false << "BFFF40";
        // Operator address 511 is passed as 510, the highest index that still gives a packet
        // without the broadcast flag.
        QTest::newRow("511, the highest ordinary address") << 511 << 7 << 1 << false << "BE8F31";
        QTest::newRow("broadcast, 3, active") << 1 << 3 << 1 << true << "BF8B34";
        QTest::newRow("broadcast, 7, active") << 1 << 7 << 1 << true << "BF8F30";
        // With broadcast set, address 300 yields exactly the packet of the row above, which uses
        // address 1, so the address is not used at all.
        QTest::newRow("broadcast ignores the address") << 300 << 7 << 1 << true << "BF8F30";
        // Operator address 512 is index 511, which the function keeps for the broadcast; without
        // the flag it refuses and returns empty text.
        QTest::newRow("512 would be the broadcast: none") << 512 << 7 << 1 << false << "";
        QTest::newRow("past the address range: none") << 600 << 0 << 1 << false << "";
    }

    void basicAccessory()
    {
        QFETCH(int, address);
        QFETCH(int, value);
        QFETCH(int, activate);
        QFETCH(bool, broadcast);
        QFETCH(QString, packet);
        // The operator address is turned into the index the builder takes: operator 1 is index 0.
        // No row passes 0, which would wrap to 65535 in the unsigned cast.
        QCOMPARE(Dcc::BasicAccessoryPacket(static_cast<std::uint16_t>(address - 1), value, activate, broadcast),
            packet);
    }

    // Rows for `ExtendedAccessoryPacket`, which also takes an address coding; the two codings
    // number the same boards and ports differently.
    void extendedAccessory_data()
    {
        QTest::addColumn<int>("address"); // as the operator counts, from 1
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("broadcast");
        QTest::addColumn<AddressCoding>("coding");
        QTest::addColumn<QString>("packet");
        QTest::newRow("method 1, 1, 5") << 1 << 5 << false << AddressCoding::Method1 << "817105F5";
        // The same operator address and value as the row above under the other coding give a
        // different first byte, so the coding changes the address bits.
        QTest::newRow("method 2, 1, 5") << 1 << 5 << false << AddressCoding::Method2 << "807105F4";
        QTest::newRow("method 2, 5, 0") << 5 << 0 << false << AddressCoding::Method2 << "817100F0";
        QTest::newRow("method 1, 4, port 3") << 4 << 0 << false << AddressCoding::Method1 << "817700F6";
        // A value of 255 appears unchanged in the packet, so the builder does not limit it to five
        // bits.
        QTest::newRow("value above 31 goes unchanged") << 1 << 255 << false << AddressCoding::Method1
                                                       << "8171FF0F";
        // The highest addresses differ by coding, 2043 against 2044; `MaxExtendedAccessoryAddress`
        // below returns the same two limits.
        QTest::newRow("method 1, 2043, the highest") << 2043 << 0 << false << AddressCoding::Method1
                                                     << "BF0500BA";
        QTest::newRow("method 2, 2044, the highest") << 2044 << 0 << false << AddressCoding::Method2
                                                     << "BE0700B9";
        // Under method 1, operator address 2044 lands on the broadcast address, so the builder
        // refuses it and returns empty text.
        QTest::newRow("method 1, 2044 would be the broadcast: none")
            << 2044 << 0 << false << AddressCoding::Method1 << "";
        QTest::newRow("broadcast, 0") << 1 << 0 << true << AddressCoding::Method1 << "BF0700B8";
        // With broadcast set, the coding and the address make no difference: the packet starts
        // with the same "BF07" as the row above and only the value part changes.
        QTest::newRow("broadcast, 31, either method") << 9 << 31 << true << AddressCoding::Method2 << "BF071FA7";
    }

    void extendedAccessory()
    {
        QFETCH(int, address);
        QFETCH(int, value);
        QFETCH(bool, broadcast);
        QFETCH(AddressCoding, coding);
        QFETCH(QString, packet);
        QCOMPARE(Dcc::ExtendedAccessoryPacket(static_cast<std::uint16_t>(address - 1),
                     static_cast<std::uint8_t>(value), broadcast, coding),
            packet);
    }

    // `ExtendedAccessoryBytes` takes a port, a board and a value and returns empty text for any
    // pair that no board can have.
    void extendedAccessoryBytesRefuseWhatNoBoardHas_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("board");
        // Only ports 0 to 3 exist, so port 4 is refused even on an ordinary board.
        QTest::newRow("port 4") << 4 << 1;
        QTest::newRow("board 512") << 0 << 512;
        // Board 511 with port 3 is the broadcast address, which an ordinary call must not produce.
        QTest::newRow("board 511 port 3 is the broadcast") << 3 << 511;
    }

    void extendedAccessoryBytesRefuseWhatNoBoardHas()
    {
        QFETCH(int, port);
        QFETCH(int, board);
        QCOMPARE(Dcc::ExtendedAccessoryBytes(static_cast<std::uint16_t>(port), static_cast<std::uint16_t>(board), 0),
            QString());
    }

    // For each coding, the highest address it allows must still give a packet, and that packet
    // must not begin with "BF07", the prefix the broadcast rows above produce.
    void highestAddressOfEachMethodStaysOffTheBroadcast()
    {
        for (const auto coding : {AddressCoding::Method1, AddressCoding::Method2}) {
            const int highest = Dcc::MaxExtendedAccessoryAddress(coding);
            const QString packet
                = Dcc::ExtendedAccessoryPacket(static_cast<std::uint16_t>(highest - 1), 0, false, coding);
            QVERIFY(!packet.isEmpty());
            QVERIFY(!packet.startsWith(QLatin1String("BF07")));
        }
        QCOMPARE(Dcc::MaxExtendedAccessoryAddress(AddressCoding::Method1), 2043);
        QCOMPARE(Dcc::MaxExtendedAccessoryAddress(AddressCoding::Method2), 2044);
    }

    // Rows for the function packets. `group` indexes `FunctionGroups()`, and `ticked` must have
    // one entry per box of that group, in the order of its boxes.
    void multiFunction_data()
    {
        QTest::addColumn<int>("group"); // position in the editor's list
        QTest::addColumn<int>("address");
        QTest::addColumn<QList<bool>>("ticked");
        QTest::addColumn<bool>("broadcast");
        QTest::addColumn<bool>("longAddress");
        QTest::addColumn<QString>("packet");
        const bool t = true;
        const bool f = false;
        // Group 0 lists its boxes as F1, F2, F3, F4, FL (see `groupsNameTheirBoxes`), so the fifth
        // entry here ticks FL.
        QTest::newRow("group 1, 3, F1 and FL") << 0 << 3 << QList<bool>{t, f, f, f, t} << f << f << "039192";
        QTest::newRow("group 1, 3, F4") << 0 << 3 << QList<bool>{f, f, f, t, f} << f << f << "03888B";
        // With `longAddress` set, 1000 takes two address bytes, so the packet is one byte longer
        // than a short-address one.
        QTest::newRow("group 1, long 1000, none") << 0 << 1000 << QList<bool>{f, f, f, f, f} << f << t
                                                  << "C3E880AB";
        QTest::newRow("group 1, short 127") << 0 << 127 << QList<bool>{f, f, f, f, f} << f << f << "7F80FF";
        QTest::newRow("group 2 F5-F8, broadcast, F5") << 1 << 3 << QList<bool>{t, f, f, f} << t << f << "00B1B1";
        QTest::newRow("group 2 F5-F8, 3, F8") << 1 << 3 << QList<bool>{f, f, f, t} << f << f << "03B8BB";
        QTest::newRow("group 2 F9-F12, 3, F9 and F12") << 2 << 3 << QList<bool>{t, f, f, t} << f << f << "03A9AA";
        QTest::newRow("group 2 F9-F12, long 200, F10") << 2 << 200 << QList<bool>{f, t, f, f} << f << t
                                                       << "C0C8A2AA";
        // Groups 3 and 4 are expansion groups: they carry eight boxes and an extra data byte, so
        // their packets run longer than groups 0 to 2.
        QTest::newRow("F13-F20, broadcast, F13") << 3 << 3 << QList<bool>{t, f, f, f, f, f, f, f} << t << f
                                                 << "00DE01DF";
        QTest::newRow("F13-F20, 3, F20") << 3 << 3 << QList<bool>{f, f, f, f, f, f, f, t} << f << f << "03DE805D";
        QTest::newRow("F21-F28, long 1000, all") << 4 << 1000 << QList<bool>{t, t, t, t, t, t, t, t} << f << t
                                                 << "C3E8DFFF0B";
        QTest::newRow("F21-F28, long 10234, F21") << 4 << 10234 << QList<bool>{t, f, f, f, f, f, f, f} << f << t
                                                  << "E7FADF01C3";
        // With broadcast and long address both set, the result equals a short broadcast packet, so
        // broadcast takes precedence.
        QTest::newRow("broadcast wins over long") << 0 << 1000 << QList<bool>{t, f, f, f, f} << t << t << "008181";
    }

    void multiFunction()
    {
        QFETCH(int, group);
        QFETCH(int, address);
        QFETCH(QList<bool>, ticked);
        QFETCH(bool, broadcast);
        QFETCH(bool, longAddress);
        QFETCH(QString, packet);
        const Dcc::FunctionGroup &g = Dcc::FunctionGroups().at(static_cast<std::size_t>(group));
        // Guards the row data itself: a ticked list of the wrong length would test a bit pattern
        // the editor never builds.
        QCOMPARE(ticked.size(), g.boxes.size());
        const std::uint8_t bits = Dcc::FunctionBits(ticked);
        const auto a = static_cast<std::uint16_t>(address);
        // The group's `expansion` flag picks the builder; both builders take the address, the
        // group's instruction, the packed bits and the two flags.
        const QString built = g.expansion
            ? Dcc::FunctionExpansionPacket(a, g.instruction, bits, broadcast, longAddress)
            : Dcc::FunctionGroupPacket(a, g.instruction, bits, broadcast, longAddress);
        QCOMPARE(built, packet);
    }

    // Pins the captions and box labels the editor shows. For the expansion groups only the first
    // and last labels are checked.
    void groupsNameTheirBoxes()
    {
        const auto &groups = Dcc::FunctionGroups();
        QCOMPARE(groups[0].caption, QStringLiteral("Group 1 F0-F4"));
        QCOMPARE(groups[0].boxes, QStringList({"F1", "F2", "F3", "F4", "FL"}));
        QCOMPARE(groups[1].caption, QStringLiteral("Group 2 F5-F8"));
        QCOMPARE(groups[1].boxes, QStringList({"F5", "F6", "F7", "F8"}));
        QCOMPARE(groups[2].caption, QStringLiteral("Group 2 F9-F12"));
        QCOMPARE(groups[2].boxes, QStringList({"F9", "F10", "F11", "F12"}));
        QCOMPARE(groups[3].caption, QStringLiteral("Expansion F13-F20"));
        QCOMPARE(groups[3].boxes.first(), QStringLiteral("F13"));
        QCOMPARE(groups[3].boxes.last(), QStringLiteral("F20"));
        QCOMPARE(groups[4].caption, QStringLiteral("Expansion F21-F28"));
        QCOMPARE(groups[4].boxes.first(), QStringLiteral("F21"));
        QCOMPARE(groups[4].boxes.last(), QStringLiteral("F28"));
    }

    // The short-address limit is 127; a long address accepts 200; with broadcast set, the address
    // and the long flag do not matter.
    void addressValidity_data()
    {
        QTest::addColumn<bool>("broadcast");
        QTest::addColumn<int>("address");
        QTest::addColumn<bool>("longAddress");
        QTest::addColumn<bool>("valid");
        QTest::newRow("127 short") << false << 127 << false << true;
        QTest::newRow("128 short") << false << 128 << false << false;
        QTest::newRow("200 long") << false << 200 << true << true;
        QTest::newRow("200 broadcast") << true << 200 << false << true;
    }

    void addressValidity()
    {
        QFETCH(bool, broadcast);
        QFETCH(int, address);
        QFETCH(bool, longAddress);
        QFETCH(bool, valid);
        QCOMPARE(Dcc::MultiFunctionAddressValid(broadcast, address, longAddress), valid);
    }

    // `WithRepeats` appends "*n" for two or more repeats and nothing for one. Empty packet text
    // stays empty whatever the count, so a refused packet never gets a bare suffix.
    void repeatSuffix_data()
    {
        QTest::addColumn<QString>("packet");
        QTest::addColumn<int>("repeats");
        QTest::addColumn<QString>("text");
        QTest::newRow("1 adds nothing") << "039192" << 1 << "039192";
        QTest::newRow("2") << "039192" << 2 << "039192*2";
        QTest::newRow("3") << "039192" << 3 << "039192*3";
        QTest::newRow("9") << "039192" << 9 << "039192*9";
        QTest::newRow("no packet, no suffix") << "" << 3 << "";
    }

    void repeatSuffix()
    {
        QFETCH(QString, packet);
        QFETCH(int, repeats);
        QFETCH(QString, text);
        QCOMPARE(Dcc::WithRepeats(packet, repeats), text);
    }
};

} // namespace

// The appless variant creates no application object, which suffices because this test makes no
// widgets.
QTEST_APPLESS_MAIN(TestDccPacket)
#include "test_dcc_packet.moc"
