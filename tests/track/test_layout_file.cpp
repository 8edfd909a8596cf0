// The layout settings file as text: what a save writes, in its order, and
// what a load makes of files as users and older versions leave them.

#include "coordinates.h"
#include "ini_file.h"
#include "layout_file.h"

#include <QFile>
#include <QTest>

using Common::IniFile;
using Track::EngineButtonSetting;
using Track::EngineWindowSetting;
using Track::LayoutEngineButton;
using Track::LayoutPointControl;
using Track::LayoutPacketControl;
using Track::LayoutFunctionLabel;
using Track::LayoutSettings;
using Track::LayoutSilver;
using Track::ToLayoutColour;
using Track::FromLayoutColour;

// Registers LayoutSettings with QMetaType so a QVariant can hold it.
Q_DECLARE_METATYPE(Track::LayoutSettings)

namespace {

// Reads an expected file from the directory given by LAYOUT_GOLDEN_DIR. A missing file stops the
// whole run through qFatal instead of failing a single case.
QByteArray golden(const QString &name)
{
    QFile file(QStringLiteral(LAYOUT_GOLDEN_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing golden file %s", qPrintable(name));
    return file.readAll();
}

// These are the settings ReadLayout falls back to here: a 696 by 513 window at top 7 and left 9,
// panel size 22, and every function's on colour 65280, the value coloursAreTheFilesIntegers pairs
// with lime. Reading an empty text returns exactly this.
LayoutSettings current()
{
    LayoutSettings layout;
    layout.width = 696;
    layout.height = 513;
    layout.top = 7;
    layout.left = 9;
    layout.panelSize = 22;
    layout.onColours.fill(65280);
    return layout;
}

// This layout touches each part of the file: an image, two engine buttons (steps, label, address),
// a point, a packet, two changed colours, three labels and one engine window with a button. The
// golden small.dsf must match it in both directions.
LayoutSettings small()
{
    LayoutSettings layout = current();
    layout.width = 800;
    layout.height = 600;
    layout.top = 20;
    layout.left = 30;
    layout.image = QStringLiteral("/home/op/layout.png");
    layout.imageWidth = 640;
    layout.imageHeight = 480;
    layout.engines = {{128, QStringLiteral("Class 66"), 66}, {28, QStringLiteral("Shunter"), 3}};
    layout.points = {{QStringLiteral("Yard entry"), 5, QStringLiteral("1"), 120, 80}};
    layout.packets = {{QStringLiteral("Reset"), QStringLiteral("X"), 10, 12, ToLayoutColour(Qt::red)}};
    layout.onColours[2] = ToLayoutColour(Qt::red);
    layout.onColours[27] = ToLayoutColour(Qt::blue);
    layout.labels = {{3, 2, QStringLiteral("Horn")}, {66, 0, QStringLiteral("Lights")}, {66, 12, QStringLiteral("Mute")}};
    EngineWindowSetting window;
    window.address = 66;
    window.top = 40;
    window.left = 50;
    window.title = QStringLiteral("Class 66");
    window.buttons = {{QStringLiteral("F0"), 0, 2}};
    layout.engineWindows = {window};
    layout.engineWindowCount = 1;
    return layout;
}

// Writes into a fresh IniFile and returns its text, so the bytes are exactly what a save produces.
QByteArray written(const LayoutSettings &layout)
{
    IniFile ini;
    WriteLayout(ini, layout);
    return ini.toText();
}

// Reads over current(), so any key the text lacks shows up as current()'s value.
LayoutSettings read(const QByteArray &text)
{
    return ReadLayout(IniFile::fromText(text), current());
}

// Collects the label keys of [Functions] in the order keys() yields them, so callers can check
// which labels were written and in what order.
QStringList labelKeys(const QByteArray &text)
{
    QStringList keys;
    for (const QString &key : IniFile::fromText(text).keys(QStringLiteral("Functions"))) {
        if (key.contains(QStringLiteral("_Label_Eng_")))
            keys.append(key);
    }
    return keys;
}

class TestLayoutFile : public QObject
{
    Q_OBJECT

private slots:
    void aSmallLayoutIsWrittenExactly()
    {
        // This is a byte-for-byte comparison, so key order, spelling and line ends all count.
        QCOMPARE(written(small()), golden(QStringLiteral("small.dsf")));
    }

    void aSmallLayoutReadsBackWhole()
    {
        QCOMPARE(read(golden(QStringLiteral("small.dsf"))), small());
    }

    // A label equal to its default (FL for 0, F7 for 7) leaves no key. A changed one is written as
    // F<function>_Label_Eng_<address> in [Functions], with the label as its value.
    void labelKeysOnlyForChangedLabels()
    {
        LayoutSettings layout = current();
        QVERIFY(labelKeys(written(layout)).isEmpty());
        // Labels equal to their default are never written.
        layout.labels = {{3, 0, QStringLiteral("FL")}, {3, 7, QStringLiteral("F7")}};
        QVERIFY(labelKeys(written(layout)).isEmpty());

        layout.labels.append({3, 5, QStringLiteral("Whistle")});
        const QByteArray text = written(layout);
        QCOMPARE(labelKeys(text), QStringList {QStringLiteral("F5_Label_Eng_3")});
        QCOMPARE(IniFile::fromText(text).readString(QStringLiteral("Functions"), QStringLiteral("F5_Label_Eng_3"), {}),
            QStringLiteral("Whistle"));
    }

    void labelsGoByAddressThenFunction()
    {
        LayoutSettings layout = current();
        // The labels are given out of order, plus three outside the ranges: address 0, address
        // 10240 and function 29.
        layout.labels = {{1025, 12, QStringLiteral("c")}, {10239, 28, QStringLiteral("d")},
            {3, 28, QStringLiteral("b")}, {3, 0, QStringLiteral("a")}, {0, 1, QStringLiteral("none")},
            {10240, 1, QStringLiteral("none")}, {5, 29, QStringLiteral("none")}};
        // They are written sorted by address and then function, with function 0 named FL, and the
        // three out-of-range labels are dropped.
        QCOMPARE(labelKeys(written(layout)),
            (QStringList {QStringLiteral("FL_Label_Eng_3"), QStringLiteral("F28_Label_Eng_3"),
                QStringLiteral("F12_Label_Eng_1025"), QStringLiteral("F28_Label_Eng_10239")}));
        // They read back in the same sorted order.
        QCOMPARE(read(written(layout)).labels,
            (QList<LayoutFunctionLabel> {{3, 0, QStringLiteral("a")}, {3, 28, QStringLiteral("b")},
                {1025, 12, QStringLiteral("c")}, {10239, 28, QStringLiteral("d")}}));
    }

    void onlyLabelKeysOfTheWrittenFormAreLabels()
    {
        // Key names match in any letter case, so f5_label_eng_3 is read. Leading zeros, function
        // 29, address 0 or 10240, and F0 in place of FL are not label keys. A value equal to its
        // default (F6) is not kept.
        const LayoutSettings layout = read("[Functions]\n"
                                           "f5_label_eng_3=Bell\n"
                                           "F05_Label_Eng_3=no\n"
                                           "F5_Label_Eng_03=no\n"
                                           "F29_Label_Eng_3=no\n"
                                           "F1_Label_Eng_10240=no\n"
                                           "F1_Label_Eng_0=no\n"
                                           "F0_Label_Eng_4=no\n"
                                           "F6_Label_Eng_3=F6\n"
                                           "FL_Label_Eng_10239=Head\n");
        QCOMPARE(layout.labels,
            (QList<LayoutFunctionLabel> {{3, 5, QStringLiteral("Bell")}, {10239, 0, QStringLiteral("Head")}}));
    }

    // The file stores a colour as an integer with red in the low byte and blue in the high byte:
    // 0x12, 0x34, 0x56 gives 0x563412.
    void coloursAreTheFilesIntegers_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("value");
        QTest::newRow("red") << QColor(Qt::red) << 255;
        QTest::newRow("lime") << QColor(0, 255, 0) << 65280;
        QTest::newRow("blue") << QColor(Qt::blue) << 16711680;
        QTest::newRow("silver") << QColor(0xC0, 0xC0, 0xC0) << 12632256;
        QTest::newRow("mixed") << QColor(0x12, 0x34, 0x56) << 0x563412;
    }

    void coloursAreTheFilesIntegers()
    {
        QFETCH(QColor, colour);
        QFETCH(int, value);
        QCOMPARE(ToLayoutColour(colour), value);
        // The integer also turns back into the same QColor.
        QCOMPARE(FromLayoutColour(value), colour);
    }

    void everyFunctionKeepsItsOwnColour()
    {
        LayoutSettings layout = current();
        // Each function gets a distinct value (1, 1001, 2001, ...), so a swap between two
        // functions would fail the comparison.
        for (int f = 0; f < LayoutSettings::FunctionCount; ++f)
            layout.onColours[std::size_t(f)] = 1000 * f + 1;
        QCOMPARE(read(written(layout)).onColours, layout.onColours);
    }

    void aColourOutsideTheColourRangeGivesTheDefault()
    {
        // -1 and 16777216 fall outside 0 to 16777215 and give the base value 65280, while 16777215
        // itself is kept. A packet colour outside the range gives LayoutSilver.
        const LayoutSettings layout = read("[Functions]\nFL_Colour=-1\nF1_Colour=16777216\nF2_Colour=16777215\n"
                                           "[Packet_Control]\nCount=1\n[Packet_1]\nColour=536870912\n");
        QCOMPARE(layout.onColours[0], 65280);
        QCOMPARE(layout.onColours[1], 65280);
        QCOMPARE(layout.onColours[2], 16777215);
        QCOMPARE(layout.packets.value(0).colour, LayoutSilver);
    }

    void missingSectionsAndKeysGiveTheDefaults()
    {
        const LayoutSettings empty = read("");
        LayoutSettings expected = current();
        QCOMPARE(empty, expected);

        // Sections that exist but are empty still make items with default fields: the first point
        // has address 17, value "0" at 100,100; the packet is XXXXXX/000000 in silver; the engine
        // is ENG with steps 0 at address 3. There is no image, and its size is 100 by 100.
        const LayoutSettings counted
            = read("[Point_Control]\nCount=2\n[Point_1]\n[Point_2]\n[Packet_Control]\nCount=1\n"
                   "[Packet_1]\n[Engine]\nCount=1\n[Eng_1]\n[Engine_Forms]\nCount=0\n");
        QCOMPARE(counted.points, (QList<LayoutPointControl> {{{}, 17, QStringLiteral("0"), 100, 100}, {}}));
        QCOMPARE(counted.packets,
            (QList<LayoutPacketControl> {{QStringLiteral("XXXXXX"), QStringLiteral("000000"), 0, 0, 12632256}}));
        QCOMPARE(counted.engines, (QList<LayoutEngineButton> {{0, QStringLiteral("ENG"), 3}}));
        QCOMPARE(counted.imageWidth, 100);
        QCOMPARE(counted.imageHeight, 100);
        QVERIFY(counted.image.isEmpty());
    }

    void anIntegerThatIsNoIntegerGivesItsDefault()
    {
        // Width, Height and Top do not parse and keep the base values, yet Left=0x10 reads as 16,
        // so a 0x prefix is taken as hexadecimal. A word for the address and 3.5 for X give 17 and
        // 100.
        const LayoutSettings layout = read("[Window]\nWidth=wide\nHeight=12x\nTop=\nLeft=0x10\n"
                                           "[Point_Control]\nCount=1\n[Point_1]\nAddress=seventeen\nX=3.5\nValue=9\n");
        QCOMPARE(layout.width, 696);
        QCOMPARE(layout.height, 513);
        QCOMPARE(layout.top, 7);
        QCOMPARE(layout.left, 16);
        QCOMPARE(layout.points.value(0).address, 17);
        QCOMPARE(layout.points.value(0).x, 100);
        // Taken as read, however odd.
        QCOMPARE(layout.points.value(0).value, QStringLiteral("9"));
    }

    // Modes X, Y and y save as 28 steps; J and j save as 128.
    void stepsAreSavedAs28Or128_data()
    {
        QTest::addColumn<char>("mode");
        QTest::addColumn<int>("steps");
        QTest::newRow("X") << 'X' << 28;
        QTest::newRow("Y") << 'Y' << 28;
        QTest::newRow("y") << 'y' << 28;
        QTest::newRow("J") << 'J' << 128;
        QTest::newRow("j") << 'j' << 128;
    }

    void stepsAreSavedAs28Or128()
    {
        QFETCH(char, mode);
        QFETCH(int, steps);
        QCOMPARE(LayoutSteps(mode), steps);
        LayoutSettings layout = current();
        // The button holds LayoutSteps' result, and the Steps key of [Eng_1] must carry the same
        // number.
        layout.engines = {{LayoutSteps(mode), QStringLiteral("E"), 3}};
        QCOMPARE(IniFile::fromText(written(layout)).readInteger(QStringLiteral("Eng_1"), QStringLiteral("Steps"), 0),
            steps);
    }

    void stepsLoadAsModesNotYetSent()
    {
        // Loading turns 28 and 128 into the lower-case letters that EngineTable treats as not yet
        // sent; any other count loads as X.
        QCOMPARE(LayoutStepMode(28), 'y');
        QCOMPARE(LayoutStepMode(128), 'j');
        QCOMPARE(LayoutStepMode(0), 'X');
        QCOMPARE(LayoutStepMode(14), 'X');
        // Whatever else a button holds, only 28 or 128 is written.
        LayoutSettings layout = current();
        // Steps of 7 are saved as 28, so the reload sees 28.
        layout.engines = {{7, QStringLiteral("E"), 3}};
        QCOMPARE(read(written(layout)).engines.value(0).steps, 28);
    }

    void anyEngineAddressIsKeptAsRead()
    {
        // Engine addresses outside 1 to 10239 (0, 10240, -5) are kept as read.
        const LayoutSettings layout
            = read("[Engine]\nCount=3\n[Eng_1]\nAddress=0\n[Eng_2]\nAddress=10240\n[Eng_3]\nAddress=-5\n");
        QCOMPARE(layout.engines.size(), 3);
        QCOMPARE(layout.engines[0].address, 0);
        QCOMPARE(layout.engines[1].address, 10240);
        QCOMPARE(layout.engines[2].address, -5);
        const LayoutSettings back = read(written(layout));
        // Written and read again, each address is unchanged.
        QCOMPARE(back.engines.size(), 3);
        for (int n = 0; n < 3; ++n)
            QCOMPARE(back.engines[n].address, layout.engines[n].address);
    }

    // A count is a claim: only the sections the file holds are items, a
    // missing one is none, and a count beyond them builds nothing more.
    void countsLoadOnlyTheSectionsTheFileHolds_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("packets");
        QTest::addColumn<int>("engines");
        QTest::addColumn<int>("windows");
        QTest::newRow("huge counts, no sections")
            << QByteArray("[Point_Control]\nCount=2147483647\n[Packet_Control]\nCount=2147483647\n"
                          "[Engine]\nCount=2147483647\n[Engine_Forms]\nCount=2147483647\n")
            << 0 << 0 << 0 << 0;
        // Items come from the sections that exist, whatever the counts say: Point_1 and Point_3
        // make 2 points, Packet_2 makes 1 packet, Eng_7 makes 1 engine, and Engine_Window_0 and 5
        // make 2 windows.
        QTest::newRow("huge counts, a few sections with gaps") << QByteArray(
            "[Point_Control]\nCount=2000000000\n[Point_1]\n[Point_3]\nX=4\n[Packet_Control]\nCount=99999\n"
            "[Packet_2]\n[Engine]\nCount=99999\n[Eng_7]\n[Engine_Forms]\nCount=10001\n"
            "[Engine_Window_0]\n[Engine_Window_5]\n") << 2 << 1 << 1
                                                               << 2;
        // Counts below the sections stop early: Count=1 stops before Point_2, and Count=0 loads no
        // engine even though Eng_1 exists.
        QTest::newRow("fewer than the sections")
            << QByteArray("[Point_Control]\nCount=1\n[Point_1]\n[Point_2]\n[Engine]\nCount=0\n[Eng_1]\n"
                          "[Engine_Forms]\nCount=1\n[Engine_Window_0]\n[Engine_Window_1]\n")
            << 1 << 0 << 0 << 1;
        // A negative count loads nothing.
        QTest::newRow("negative") << QByteArray("[Packet_Control]\nCount=-4\n[Packet_1]\n") << 0 << 0 << 0
                                  << 0;
        // Point_01 is not Point_1, so Count=1 finds no point.
        QTest::newRow("a leading zero names no item")
            << QByteArray("[Point_Control]\nCount=1\n[Point_01]\n") << 0 << 0 << 0 << 0;
    }

    void countsLoadOnlyTheSectionsTheFileHolds()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, points);
        QFETCH(int, packets);
        QFETCH(int, engines);
        QFETCH(int, windows);
        const LayoutSettings layout = read(text);
        QCOMPARE(layout.points.size(), points);
        QCOMPARE(layout.packets.size(), packets);
        QCOMPARE(layout.engines.size(), engines);
        QCOMPARE(layout.engineWindows.size(), windows);
        QVERIFY(layout.engineWindowCount <= MaxLayoutCount);
    }

    void countsAreCappedAlsoWhereTheSectionsAreThere()
    {
        // Builds MaxLayoutCount + 1 point sections, plus 150 window sections numbered from 0 whose
        // addresses run from 1 to 150.
        QByteArray text = "[Point_Control]\nCount=10001\n[Engine_Forms]\nCount=150\n";
        for (int n = 1; n <= MaxLayoutCount + 1; ++n)
            text += "[Point_" + QByteArray::number(n) + "]\n";
        for (int n = 0; n < 150; ++n)
            text += "[Engine_Window_" + QByteArray::number(n) + "]\nAddress=" + QByteArray::number(n + 1)
                + "\n";
        Track::LayoutReadReport report;
        const LayoutSettings layout = ReadLayout(IniFile::fromText(text), LayoutSettings(), &report);
        // Points stop at MaxLayoutCount although one more section exists.
        QCOMPARE(layout.points.size(), MaxLayoutCount);
        // The window count stays 150, but only MaxEngineWindows windows are built, the lowest
        // numbers first, so the last one built has address MaxEngineWindows.
        QCOMPARE(layout.engineWindowCount, 150);
        QCOMPARE(layout.engineWindows.size(), MaxEngineWindows);
        QCOMPARE(layout.engineWindows.last().address, TEngineAddress(MaxEngineWindows));
        // The window says how many it did not open.
        QCOMPARE(report.engineWindowsNotOpened, 50);
        // No text was long enough to be cut.
        QCOMPARE(report.textsCut, 0);
    }

    // Positions far beyond any screen are clamped before the window adds a
    // size to them, so the sum always fits.
    void positionsAreClampedToWhatAWindowCanTake_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("size");
        // The largest int clamps to MaxCoordinate for both positions and sizes. The smallest int
        // clamps to -MaxCoordinate for positions but to 0 for sizes, so width and height never go
        // negative. 16777215 reads as MaxCoordinate.
        QTest::newRow("largest int") << QByteArray("2147483647") << MaxCoordinate << MaxCoordinate;
        QTest::newRow("smallest int") << QByteArray("-2147483648") << -MaxCoordinate << 0;
        QTest::newRow("at the bound") << QByteArray("16777215") << MaxCoordinate << MaxCoordinate;
        QTest::newRow("ordinary") << QByteArray("-40") << -40 << 0;
    }

    void positionsAreClampedToWhatAWindowCanTake()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, position);
        QFETCH(int, size);
        // One value fills every coordinate key: the window's size and position, the X and Y of a
        // point and a packet, and an engine window's Top and Left.
        const LayoutSettings layout = read("[Window]\nWidth=" + value + "\nHeight=" + value + "\nTop=" + value
            + "\nLeft=" + value + "\n[Point_Control]\nCount=1\n[Point_1]\nX=" + value + "\nY=" + value
            + "\n[Packet_Control]\nCount=1\n[Packet_1]\nX=" + value + "\nY=" + value
            + "\n[Engine_Forms]\nCount=1\n[Engine_Window_0]\nTop=" + value + "\nLeft=" + value + "\n");
        QCOMPARE(layout.width, size);
        QCOMPARE(layout.height, size);
        QCOMPARE(layout.top, position);
        QCOMPARE(layout.left, position);
        QCOMPARE(layout.points.value(0).x, position);
        QCOMPARE(layout.points.value(0).y, position);
        QCOMPARE(layout.packets.value(0).x, position);
        QCOMPARE(layout.packets.value(0).y, position);
        QCOMPARE(layout.engineWindows.value(0).top, position);
        QCOMPARE(layout.engineWindows.value(0).left, position);
    }

    void aLayoutFileHoldsOneOfTheSectionsASaveWrites_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("layout");
        // Empty text, plain words, foreign sections, an item section without its control section,
        // and binary bytes are not layouts.
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("text without sections") << QByteArray("just some words\nKey=1\n") << false;
        QTest::newRow("other sections") << QByteArray("[TimeTable]\nEvents=2\n[Event_1]\nTime=1\n") << false;
        QTest::newRow("an item without its count") << QByteArray("[Point_1]\nX=1\n") << false;
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << false;
        for (const char *section :
            {"Window", "Track", "Engine", "Point_Control", "Packet_Control", "Functions", "Engine_Forms"})
            QTest::newRow(section) << QByteArray("[") + section + "]\n" << true;
        // Section names match in any letter case.
        QTest::newRow("any case") << QByteArray("[engine_FORMS]\ncount=0\n") << true;
        // What a save of current() writes must itself be recognised.
        QTest::newRow("what a save writes") << written(current()) << true;
    }

    void aLayoutFileHoldsOneOfTheSectionsASaveWrites()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, layout);
        QCOMPARE(HoldsLayout(IniFile::fromText(text)), layout);
    }

    void lineBreaksAreNotWritten()
    {
        // Carriage returns and line feeds are removed from every text written, not replaced, so
        // Two\r\nLines reads back as TwoLines with no space.
        LayoutSettings layout = current();
        layout.engines = {{28, QStringLiteral("Two\r\nLines"), 3}};
        layout.points = {{QStringLiteral("a\nb"), 1, QStringLiteral("0\r"), 0, 0}};
        layout.packets = {{QStringLiteral("p\rq"), QStringLiteral("H\n"), 0, 0, 0}};
        layout.labels = {{3, 1, QStringLiteral("Bell\nRing")}};
        EngineWindowSetting window;
        window.title = QStringLiteral("Title\nbreak");
        layout.engineWindows = {window};
        const QByteArray text = written(layout);
        const LayoutSettings back = read(text);
        QCOMPARE(back.engines.value(0).label, QStringLiteral("TwoLines"));
        QCOMPARE(back.points.value(0).label, QStringLiteral("ab"));
        QCOMPARE(back.points.value(0).value, QStringLiteral("0"));
        QCOMPARE(back.packets.value(0).label, QStringLiteral("pq"));
        QCOMPARE(back.packets.value(0).packet, QStringLiteral("H"));
        QCOMPARE(back.labels.value(0).label, QStringLiteral("BellRing"));
        QCOMPARE(back.engineWindows.value(0).title, QStringLiteral("Titlebreak"));
        // Nothing else reads as a key of its own.
        QVERIFY(!text.contains("\nLines"));
        QVERIFY(!text.contains("\nRing"));
        QVERIFY(!text.contains("\nbreak"));
    }

    // Each row spells the same file a different way: another letter case; CRLF with ; and #
    // comment lines and a blank line; a byte order mark with spaces around names and values; bare
    // CR line ends.
    void readerCompatibility_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("other case") << QByteArray("[WINDOW]\nwidth=640\n[point_control]\nCOUNT=1\n[POINT_1]\nlabel=P\n"
                                                  "[engine]\ncount=1\n[eng_1]\nlabel=\n");
        QTest::newRow("CRLF and comments")
            << QByteArray("; a layout\r\n[Window]\r\n# width follows\r\nWidth=640\r\n\r\n[Point_Control]\r\n"
                          "Count=1\r\n[Point_1]\r\nLabel=P\r\n[Engine]\r\nCount=1\r\n[Eng_1]\r\nLabel=\r\n");
        QTest::newRow("byte order mark and blanks")
            << QByteArray("\xEF\xBB\xBF[Window]\n  Width = 640 \n[Point_Control]\nCount=1\n[Point_1]\nLabel = P\n"
                          "[Engine]\nCount=1\n[Eng_1]\nLabel=\n");
        QTest::newRow("CR only") << QByteArray("[Window]\rWidth=640\r[Point_Control]\rCount=1\r[Point_1]\rLabel=P\r"
                                               "[Engine]\rCount=1\r[Eng_1]\rLabel=\r");
    }

    void readerCompatibility()
    {
        QFETCH(QByteArray, text);
        const LayoutSettings layout = read(text);
        // Every row sets only Width, so Height still comes from current().
        QCOMPARE(layout.width, 640);
        QCOMPARE(layout.height, 513);
        QCOMPARE(layout.points.value(0).label, QStringLiteral("P"));
        // An empty value is a value: the label is empty, not "ENG".
        QCOMPARE(layout.engines.value(0).label, QString());
        // No Address key is given, so the engine gets the default 3.
        QCOMPARE(layout.engines.value(0).address, 3);
    }

    void anOlderLayoutWithEngineWindows()
    {
        // Engine windows whose buttons are kept as one tag each, and a
        // window of an address no engine has.
        const LayoutSettings layout = read("[Window]\nWidth=700\nHeight=500\nTop=0\nLeft=0\n"
                                           "[Engine]\nCount=0\n[Point_Control]\nCount=0\n[Packet_Control]\nCount=0\n"
                                           "[Engine_Window_0]\nAddress=5\nTop=10\nLeft=20\nTitle=Five\n"
                                           "Buttons=2\nButton_1_Tag=64\nButton_2_Tag=35\n"
                                           "[Engine_Window_1]\nAddress=20000\n"
                                           "[Engine_Window_2]\nAddress=7\n"
                                           "[Engine_Forms]\nCount=3\n");
        // The count stays 3, but only two windows are kept: the one at address 20000 is not.
        QCOMPARE(layout.engineWindowCount, 3);
        QCOMPARE(layout.engineWindows.size(), 2);
        const EngineWindowSetting &five = layout.engineWindows[0];
        QCOMPARE(five.address, TEngineAddress(5));
        QCOMPARE(five.title, QStringLiteral("Five"));
        QCOMPARE(five.top, 10);
        QCOMPARE(five.left, 20);
        // The two old tags turn into buttons captioned F0 and F3 with the numbers shown.
        QCOMPARE(five.buttons,
            (QList<EngineButtonSetting> {{QStringLiteral("F0"), 0, 2}, {QStringLiteral("F3"), 0, 1}}));
        QCOMPARE(layout.engineWindows[1].address, TEngineAddress(7));
        // With no Title key, the title is the address as text.
        QCOMPARE(layout.engineWindows[1].title, QStringLiteral("7"));
        // Without Top and Left, where a window just made stands.
        QCOMPARE(layout.engineWindows[1].top, EngineWindowDesignTop);
        QCOMPARE(layout.engineWindows[1].left, EngineWindowDesignLeft);

        // Saved again, in the current form.
        const QByteArray text = written(layout);
        // It is rewritten with captions instead of tags, and the count now matches the two windows
        // kept.
        QVERIFY(!text.contains("_Tag"));
        QVERIFY(text.contains("Button_2_Caption=F3\n"));
        QCOMPARE(IniFile::fromText(text).readInteger(QStringLiteral("Engine_Forms"), QStringLiteral("Count"), -1), 2);
    }

    void aSaveRewritesTheFileWhole()
    {
        // Both the foreign section and the stale label key vanish, because a save leaves exactly
        // the seven sections it writes, in this order.
        IniFile ini = IniFile::fromText("[Old]\nKey=1\n[Functions]\nF3_Label_Eng_9=Old\n");
        WriteLayout(ini, current());
        QVERIFY(!ini.sectionExists(QStringLiteral("Old")));
        QVERIFY(labelKeys(ini.toText()).isEmpty());
        QCOMPARE(ini.sections(),
            (QStringList {QStringLiteral("Window"), QStringLiteral("Track"), QStringLiteral("Engine"),
                QStringLiteral("Point_Control"), QStringLiteral("Packet_Control"), QStringLiteral("Functions"),
                QStringLiteral("Engine_Forms")}));
    }
};

} // namespace

QTEST_GUILESS_MAIN(TestLayoutFile)
#include "test_layout_file.moc"
