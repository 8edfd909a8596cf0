/*
 * Qt Test cases for the engine panel's pure helpers: speed tile colours and hints chosen from a
 * bar position, label widths, tile, panel and button geometry, parsing of a typed engine address,
 * and a volume sender that only emits changed values. Each data-driven slot pairs a _data method
 * that fills rows with a body that fetches them by column name, so the body runs once per row. No
 * widget is built; every helper is called with plain numbers and its returned value compared.
 */
#include "engine_panel.h"

#include <QTest>

using Link::Blanks;
using Track::SpeedTilesLook;
using Track::Span;
using Track::ButtonPlace;
using Track::AddressEntry;
using Track::VolumeSender;
using Track::SpeedTilesFor;
using Track::FittedFunctionWidth;
using Track::TileSpans;
using Track::RowLefts;
using Track::StackButtons;
using Track::ReadEngineAddress;

Q_DECLARE_METATYPE(Track::AddressEntry::Result)

namespace {

class TestEnginePanel : public QObject
{
    Q_OBJECT

private slots:
    // Zero lights only the stop tile in red, negative positions light reverse in lime, and
    // positive ones light forward; unlit tiles stay silver.
    void tilesFollowTheBar_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QRgb>("reverse");
        QTest::addColumn<QRgb>("stop");
        QTest::addColumn<QRgb>("forward");
        QTest::addColumn<QString>("faster");
        QTest::addColumn<QString>("slower");
        const QRgb lime = 0x00FF00, red = 0xFF0000, silver = 0xC0C0C0;
        QTest::newRow("0") << 0 << silver << red << silver << "Increase Forward Speed"
                           << "Increase Reverse Speed";
        QTest::newRow("-5") << -5 << lime << silver << silver << "Decrease Reverse Speed"
                            << "Increase Reverse Speed";
        QTest::newRow("-126") << -126 << lime << silver << silver << "Decrease Reverse Speed"
                              << "Increase Reverse Speed";
        // The forward hint keeps the system's own spelling.
        QTest::newRow("5") << 5 << silver << silver << lime << "Increase Foward Speed"
                           << "Decrease Forward Speed";
    }

    // QTEST compares each field with the same-named column of the current row, so these strings
    // must match the column names added above exactly.
    void tilesFollowTheBar()
    {
        QFETCH(int, position);
        const SpeedTilesLook look = SpeedTilesFor(position);
        QTEST(look.reverse, "reverse");
        QTEST(look.stop, "stop");
        QTEST(look.forward, "forward");
        QTEST(look.fasterHint, "faster");
        QTEST(look.slowerHint, "slower");
    }

    // The first argument is the text width and the second the panel width. A label that fits (14
    // in 14) or has no width asks for nothing; a wider one asks for its width plus four, so 15
    // gives 19 and 60 gives 64.
    void aLabelWiderThanThePanelAsksForTextWidthPlusFour()
    {
        QCOMPARE(FittedFunctionWidth(14, 14), std::nullopt);
        QCOMPARE(FittedFunctionWidth(0, 14), std::nullopt);
        QCOMPARE(FittedFunctionWidth(15, 14), std::optional<int>(19));
        QCOMPARE(FittedFunctionWidth(60, 14), std::optional<int>(64));
    }

    void tilesShareTheRowEquallyTwoApart()
    {
        // For a 144-wide row, five tiles of 26 start at 2 and step by 28 (26 plus a gap of 2): 2,
        // 30, 58, 86, 114.
        const auto spans = TileSpans(144);
        const std::array<Span, 5> expected {
            Span {2, 26}, Span {30, 26}, Span {58, 26}, Span {86, 26}, Span {114, 26}};
        QCOMPARE(spans, expected);
        // Too narrow a row gives empty tiles, never negative ones.
        QCOMPARE(TileSpans(5)[4], (Span {10, 0}));
    }

    void panelsInARowFromTwoWithGapsOfTwo()
    {
        // Each left is the previous left plus that panel's width plus 2: 2, then 2+22+2=26, then
        // 26+22+2=50. The last width (40) places nothing, and no panels give no lefts.
        QCOMPARE(RowLefts({22, 22, 40}), (std::vector<int> {2, 26, 50}));
        QCOMPARE(RowLefts({}), std::vector<int> {});
    }

    void buttonsStackFromTwoAtLeftEight()
    {
        // Three 30-high buttons in a 146-wide panel sit at left 8 with tops 2, 34 and 66 (30 plus
        // a gap of 2 each time), all 130 wide, which is 146 less 8 on each side.
        const std::vector<ButtonPlace> places = StackButtons({30, 30, 30}, 146);
        QCOMPARE(places,
            (std::vector<ButtonPlace> {
                ButtonPlace {8, 2, 130}, ButtonPlace {8, 34, 130}, ButtonPlace {8, 66, 130}}));
        // A panel of 10 is narrower than the two margins together, so the width stops at 0 instead
        // of going negative.
        QCOMPARE(StackButtons({30}, 10).front().width, 0);
    }

    // Rows cover both ends of the range for limits 127 and 10239, values just outside them, and
    // text that is not a plain decimal number. Failed rows expect address 0 and a message that
    // repeats the text unchanged, leading space included.
    void typedEngineAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<AddressEntry::Result>("result");
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("message");
        using R = AddressEntry::Result;
        QTest::newRow("45") << "45" << 127 << R::Valid << 45 << "";
        QTest::newRow("1") << "1" << 127 << R::Valid << 1 << "";
        QTest::newRow("127") << "127" << 127 << R::Valid << 127 << "";
        QTest::newRow("128") << "128" << 127 << R::OutOfRange << 0 << "Engine address must be from 1 to 127.";
        QTest::newRow("0") << "0" << 127 << R::OutOfRange << 0 << "Engine address must be from 1 to 127.";
        QTest::newRow("-5") << "-5" << 127 << R::OutOfRange << 0 << "Engine address must be from 1 to 127.";
        QTest::newRow("10239 long") << "10239" << 10239 << R::Valid << 10239 << "";
        QTest::newRow("10240 long") << "10240" << 10239 << R::OutOfRange << 0
                                    << "Engine address must be from 1 to 10239.";
        QTest::newRow("12a") << "12a" << 127 << R::Invalid << 0 << "Engine address invalid: 12a";
        QTest::newRow("empty") << "" << 127 << R::Invalid << 0 << "Engine address invalid: ";
        QTest::newRow("space") << " 12" << 127 << R::Invalid << 0 << "Engine address invalid:  12";
        // A number past the int range is reported as invalid text, not as out of range.
        QTest::newRow("huge") << "99999999999" << 127 << R::Invalid << 0
                              << "Engine address invalid: 99999999999";
    }

    void typedEngineAddresses()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        // Every row reads with blanks refused, so the empty row comes back as an invalid entry.
        const AddressEntry entry = ReadEngineAddress(text, limit, Blanks::Refused);
        QTEST(entry.result, "result");
        QTEST(entry.address, "address");
        QTEST(entry.message, "message");
    }

    // The sender remembers the last value sent, -1 after Start. A Tick or a Finish sends only a
    // value that differs from it, and Start clears it again.
    void theVolumeGoesOutOnlyWhenItChanged()
    {
        VolumeSender sender;
        sender.Start();
        QCOMPARE(sender.LastSent(), -1);
        // The first tick sends whatever stands, also 0.
        QCOMPARE(sender.Tick(0), std::optional<int>(0));
        QCOMPARE(sender.Tick(0), std::nullopt);
        QCOMPARE(sender.Tick(90), std::optional<int>(90));
        // Finish sends nothing while the value equals the last one sent (90); 91 differs, so it
        // goes out and becomes LastSent.
        QCOMPARE(sender.Finish(90), std::nullopt);
        QCOMPARE(sender.Finish(91), std::optional<int>(91));
        QCOMPARE(sender.LastSent(), 91);
        // Showing again starts over.
        sender.Start();
        QCOMPARE(sender.Tick(91), std::optional<int>(91));
    }
};

} // namespace

QTEST_GUILESS_MAIN(TestEnginePanel)
#include "test_engine_panel.moc"
