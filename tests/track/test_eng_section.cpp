/*
 * Tests how one engine-window section of the layout file is read into an EngineWindowSetting and
 * written back as text. Each case builds an IniFile from literal text, calls
 * ReadEngineWindowSection or WriteEngineWindowSection with a section number, and compares fields
 * or the exact output text. Together the cases pin down the defaults, the fallbacks for bad or
 * out-of-range values, the older per-button Tag keys, the written key order and the round trip
 * from write to read.
 */
#include "coordinates.h"
#include "eng_section.h"
#include "ini_file.h"

#include <QTest>

using Common::IniFile;
using Track::EngineButtonSetting;
using Track::EngineWindowSetting;

// Lets QTest::addColumn and QFETCH carry an EngineWindowSetting as a data column; without it the
// data-driven cases below would not compile.
Q_DECLARE_METATYPE(Track::EngineWindowSetting)

namespace {

// Builds an expected setting in one expression. Each button initializer is {caption, onDuration,
// iconIndex}: {"F2", 500, 0} matches Button_1_Caption=F2, Button_1_On_Duration=500 and
// Button_1_Image_Index=0 in the rows below.
EngineWindowSetting setting(int address, int top, int left, const QString &title, double scale,
    QList<EngineButtonSetting> buttons)
{
    EngineWindowSetting s;
    s.address = TEngineAddress(address);
    s.top = top;
    s.left = left;
    s.title = title;
    s.windowScale = scale;
    s.buttons = std::move(buttons);
    return s;
}

// The position a section without Top or Left gives: where a window just created stands.
constexpr int defaultTop = 300;
constexpr int defaultLeft = 732;

// The engine-window section of the layout file, as the file gives it and as it is written back.
class TestEngSection : public QObject
{
    Q_OBJECT

private slots:
    void readsTheSection_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<EngineWindowSetting>("expected");

        // Keys may come in any order: Buttons is the last key, after the per-button keys it
        // counts. An Image_Index of -1 is read back unchanged.
        QTest::newRow("current form") << QByteArray("[Engine_Window_0]\nAddress=1025\nTop=40\nLeft=50\n"
                                                    "Title=Shunter\nWindowScale=1.1025\n"
                                                    "Button_1_Image_Index=0\nButton_1_Caption=F2\n"
                                                    "Button_1_On_Duration=500\n"
                                                    "Button_2_Image_Index=-1\nButton_2_Caption=F28\n"
                                                    "Button_2_On_Duration=0\nButtons=2\n")
                                      << setting(1025, 40, 50, "Shunter", 1.1025, {{"F2", 500, 0}, {"F28", 0, -1}});
        // When Tag is present it decides both caption and icon: Caption=F9, On_Duration=1000 and
        // Image_Index=4 are all ignored, giving {"F5", 0, 2}. With no Title, Top or Left, the
        // title becomes the address as text and the position takes the defaults.
        QTest::newRow("older form, tag 69 is light on F5")
            << QByteArray("[Engine_Window_0]\nAddress=7\nButtons=1\nButton_1_Tag=69\n"
                          "Button_1_Caption=F9\nButton_1_On_Duration=1000\nButton_1_Image_Index=4\n")
            << setting(7, defaultTop, defaultLeft, "7", 1.0, {{"F5", 0, 2}});
        // The choice is made for each button separately. Tag=-1 makes button 1 fall back to its
        // own Caption key (F1, icon -1), while Tag=28 on button 2 gives F28 with icon 0.
        QTest::newRow("older form beside the current one, button by button")
            << QByteArray("[Engine_Window_0]\nAddress=7\nButtons=2\nButton_1_Tag=-1\nButton_1_Caption=F1\n"
                          "Button_2_Tag=28\n")
            << setting(7, defaultTop, defaultLeft, "7", 1.0, {{"F1", 0, -1}, {"F28", 0, 0}});
        // An empty section still yields a value: address 3, title "3", the default position and
        // scale 1.0.
        QTest::newRow("empty section: defaults")
            << QByteArray("[Engine_Window_0]\n") << setting(3, defaultTop, defaultLeft, "3", 1.0, {});
        // A file without the numbered section also yields defaults rather than no value. The
        // Address=9 under another section is not picked up.
        QTest::newRow("no section at all: defaults")
            << QByteArray("[Other]\nAddress=9\n") << setting(3, defaultTop, defaultLeft, "3", 1.0, {});
        // An explicitly empty Title is kept and is not replaced by the address.
        QTest::newRow("empty title stays empty")
            << QByteArray("[Engine_Window_0]\nAddress=12\nTitle=\n") << setting(12, defaultTop, defaultLeft, "", 1.0, {});
        // Buttons 1 and 3 have no keys at all and are dropped, so Buttons=3 yields the single
        // button F3.
        QTest::newRow("a button without any key is none")
            << QByteArray("[Engine_Window_0]\nButtons=3\nButton_2_Caption=F3\n")
            << setting(3, defaultTop, defaultLeft, "3", 1.0, {{"F3", 0, -1}});
        // A missing caption reads as F0, a missing duration as 0 and a missing image index as -1.
        QTest::newRow("the missing keys of a button give their defaults")
            << QByteArray("[Engine_Window_0]\nButtons=2\nButton_1_On_Duration=500\nButton_2_Image_Index=3\n")
            << setting(3, defaultTop, defaultLeft, "3", 1.0, {{"F0", 500, -1}, {"F0", 0, 3}});
        // A comma decimal, an empty value, words and a fraction in an integer key all fall back to
        // defaults. Tag=abc is ignored as if absent, so the button's current-form defaults apply.
        QTest::newRow("unreadable numbers give their defaults")
            << QByteArray("[Engine_Window_0]\nAddress=x\nTop=1,5\nLeft=\nButtons=1\n"
                          "Button_1_Image_Index=two\nButton_1_On_Duration=0.5\nButton_1_Tag=abc\n")
            << setting(3, defaultTop, defaultLeft, "3", 1.0, {{"F0", 0, -1}});
        // Section and key names match regardless of letter case.
        QTest::newRow("key names in any case") << QByteArray("[engine_window_0]\naddress=44\nbuttons=1\nbutton_1_caption=F4\n")
                                               << setting(44, defaultTop, defaultLeft, "44", 1.0, {{"F4", 0, -1}});
        QTest::newRow("negative position is read as it stands (the window keeps it on screen)")
            << QByteArray("[Engine_Window_0]\nTop=-40\nLeft=-7\n") << setting(3, -40, -7, "3", 1.0, {});
        // Values at the int limits become ±MaxCoordinate; even -2147483648 maps to -MaxCoordinate,
        // not to a smaller value.
        QTest::newRow("a position beyond what a window takes is clamped")
            << QByteArray("[Engine_Window_0]\nTop=2147483647\nLeft=-2147483648\n")
            << setting(3, MaxCoordinate, -MaxCoordinate, "3", 1.0, {});
    }

    // Compares field by field, and each button separately, so a failure names the field that
    // differs.
    void readsTheSection()
    {
        QFETCH(QByteArray, text);
        QFETCH(EngineWindowSetting, expected);
        const IniFile ini = IniFile::fromText(text);
        const std::optional<EngineWindowSetting> read = ReadEngineWindowSection(ini, 0);
        // Checked before the dereferences below; an empty optional here means the section was
        // refused.
        QVERIFY(read);
        QCOMPARE(read->address, expected.address);
        QCOMPARE(read->top, expected.top);
        QCOMPARE(read->left, expected.left);
        QCOMPARE(read->title, expected.title);
        QCOMPARE(read->windowScale, expected.windowScale);
        QCOMPARE(read->buttons.size(), expected.buttons.size());
        for (int k = 0; k < expected.buttons.size(); ++k) {
            QCOMPARE(read->buttons[k].caption, expected.buttons[k].caption);
            QCOMPARE(read->buttons[k].onDuration, expected.buttons[k].onDuration);
            QCOMPARE(read->buttons[k].iconIndex, expected.buttons[k].iconIndex);
        }
    }

    // A caption becomes the start of a command on the wire: only "F0" to "F28" are taken.
    void captionsOtherThanAFunctionBecomeF0_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("read");
        QTest::newRow("F0") << "F0" << "F0";
        QTest::newRow("F28") << "F28" << "F28";
        QTest::newRow("F29") << "F29" << "F0";
        QTest::newRow("leading zero") << "F05" << "F0";
        QTest::newRow("lower case") << "f5" << "F0";
        QTest::newRow("emergency stop") << "!" << "F0";
        QTest::newRow("DCC reset") << "X" << "F0";
        QTest::newRow("stop all") << "H" << "F0";
        // The escaped backslash puts a backslash and an n into the caption, not a line break, so
        // the text is one line in the file and the whole caption is refused.
        QTest::newRow("a second command after it") << "F1=1\\nX" << "F0";
        QTest::newRow("empty") << "" << "F0";
        QTest::newRow("negative") << "F-1" << "F0";
    }

    void captionsOtherThanAFunctionBecomeF0()
    {
        QFETCH(QString, caption);
        QFETCH(QString, read);
        // The caption is pasted into the file text as UTF-8 exactly as given.
        const IniFile ini = IniFile::fromText(
            "[Engine_Window_0]\nButtons=1\nButton_1_Caption=" + caption.toUtf8() + "\n");
        // value(0) gives a default button instead of reading out of range when no button is read,
        // so the comparison fails cleanly.
        QCOMPARE(ReadEngineWindowSection(ini, 0)->buttons.value(0).caption, read);
    }

    void olderTagsBeyondF28BecomeF0()
    {
        // 31 is F31 in the old encoding: no such function.
        const IniFile ini = IniFile::fromText("[Engine_Window_0]\nButtons=1\nButton_1_Tag=95\n");
        // The icon 2 from the tag is kept even though its function number falls back to F0,
        // matching the tag 69 case above.
        const EngineButtonSetting button = ReadEngineWindowSection(ini, 0)->buttons.value(0);
        QCOMPARE(button.caption, QStringLiteral("F0"));
        QCOMPARE(button.iconIndex, 2);
    }

    void windowScaleOnlyWithinBounds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("scale");
        QTest::newRow("1.1025") << "1.1025" << 1.1025;
        // The bounds 0.2 and 5 are inclusive. Anything outside them, non-finite or not a number
        // resets the scale to 1.0 instead of clamping it.
        QTest::newRow("lower bound") << "0.2" << 0.2;
        QTest::newRow("upper bound") << "5" << 5.0;
        QTest::newRow("below") << "0.19" << 1.0;
        QTest::newRow("above") << "5.01" << 1.0;
        QTest::newRow("zero") << "0" << 1.0;
        QTest::newRow("negative") << "-1.5" << 1.0;
        QTest::newRow("huge") << "1e300" << 1.0;
        QTest::newRow("inf") << "inf" << 1.0;
        QTest::newRow("nan") << "nan" << 1.0;
        QTest::newRow("comma") << "1,5" << 1.0;
    }

    void windowScaleOnlyWithinBounds()
    {
        QFETCH(QString, text);
        QFETCH(double, scale);
        const IniFile ini = IniFile::fromText("[Engine_Window_0]\nWindowScale=" + text.toUtf8() + "\n");
        QCOMPARE(ReadEngineWindowSection(ini, 0)->windowScale, scale);
    }

    // Buttons is only an upper limit. Keys must exist for a button to count, and the result never
    // exceeds MaxEngineWindowButtons, even with 300 fully keyed buttons. A negative count yields
    // no buttons at all.
    void theButtonCountIsAClaimBoundedByTheKeysAndCapped()
    {
        const IniFile claim
            = IniFile::fromText("[Engine_Window_0]\nButtons=2147483647\nButton_1_Caption=F1\n");
        QCOMPARE(ReadEngineWindowSection(claim, 0)->buttons.size(), 1);
        QByteArray text = "[Engine_Window_0]\nButtons=300\n";
        for (int k = 1; k <= 300; ++k)
            text += "Button_" + QByteArray::number(k) + "_Caption=F1\n";
        QCOMPARE(ReadEngineWindowSection(IniFile::fromText(text), 0)->buttons.size(),
            MaxEngineWindowButtons);
        const IniFile negative = IniFile::fromText("[Engine_Window_0]\nButtons=-5\nButton_1_Caption=F1\n");
        QVERIFY(ReadEngineWindowSection(negative, 0)->buttons.isEmpty());
    }

    void addressOutsideTheRangeIsRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        // Accepted addresses run from 1 to 10239 inclusive. Anything else makes the read return no
        // value at all, unlike other bad values, which fall back to defaults.
        QTest::newRow("0") << "0" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("10239") << "10239" << true;
        QTest::newRow("10240") << "10240" << false;
        // 65539 would become 3 if cut to 16 bits; its refusal shows the full number is
        // range-checked.
        QTest::newRow("65539 (3 in 16 bits)") << "65539" << false;
        QTest::newRow("-3") << "-3" << false;
    }

    void addressOutsideTheRangeIsRefused()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        const IniFile ini = IniFile::fromText("[Engine_Window_0]\nAddress=" + address.toUtf8() + "\n");
        const auto read = ReadEngineWindowSection(ini, 0);
        QCOMPARE(bool(read), accepted);
        if (accepted)
            QCOMPARE(int(read->address), address.toInt());
    }

    void readsTheNumberedSection()
    {
        const IniFile ini = IniFile::fromText("[Engine_Window_0]\nAddress=5\n[Engine_Window_12]\nAddress=6\n");
        // The index argument selects the section Engine_Window_<index>, so section 0 is passed
        // over here.
        QCOMPARE(ReadEngineWindowSection(ini, 12)->address, TEngineAddress(6));
    }

    void writesTheSection_data()
    {
        QTest::addColumn<EngineWindowSetting>("window");
        QTest::addColumn<QByteArray>("text");
        // The written order is Address, Top, Left, Title, WindowScale, then the Image_Index,
        // Caption and On_Duration of each button, with Buttons last.
        QTest::newRow("two buttons") << setting(1025, 40, 50, "Shunter", 1.1025, {{"F2", 500, 0}, {"F28", 0, -1}})
                                     << QByteArray("[Engine_Window_3]\nAddress=1025\nTop=40\nLeft=50\nTitle=Shunter\n"
                                                   "WindowScale=1.1025\n"
                                                   "Button_1_Image_Index=0\nButton_1_Caption=F2\n"
                                                   "Button_1_On_Duration=500\n"
                                                   "Button_2_Image_Index=-1\nButton_2_Caption=F28\n"
                                                   "Button_2_On_Duration=0\nButtons=2\n");
        // A whole scale is written as 1.0, not 1. Negative positions and an empty title are
        // written as they stand.
        QTest::newRow("scale 1 keeps its point, empty title")
            << setting(3, -20, 0, "", 1.0, {})
            << QByteArray("[Engine_Window_3]\nAddress=3\nTop=-20\nLeft=0\nTitle=\nWindowScale=1.0\nButtons=0\n");
        // The product of two 0.95 factors is written in its short form 0.9025.
        QTest::newRow("scale after shrinking") << setting(3, 0, 0, "3", 0.95 * 0.95, {})
                                               << QByteArray("[Engine_Window_3]\nAddress=3\nTop=0\nLeft=0\nTitle=3\n"
                                                             "WindowScale=0.9025\nButtons=0\n");
    }

    void writesTheSection()
    {
        QFETCH(EngineWindowSetting, window);
        QFETCH(QByteArray, text);
        IniFile ini;
        // Always written as section 3, which is why every expected text starts with
        // [Engine_Window_3].
        WriteEngineWindowSection(ini, 3, window);
        QCOMPARE(ini.toText(), text);
    }

    // A section written over one read from an older file leaves none of its keys behind: a stale
    // "Button_1_Tag" would win over the new keys when the file is read again.
    void rewritingReplacesTheOldKeysInPlace()
    {
        IniFile ini = IniFile::fromText("[Engine_Forms]\nCount=1\n[Engine_Window_0]\nAddress=7\nButtons=2\n"
                                        "Button_1_Tag=69\nButton_2_Tag=3\n[After]\nKey=1\n");
        WriteEngineWindowSection(ini, 0, setting(7, 1, 2, "7", 1.0, {{"F9", 0, -1}}));
        // The rewritten section keeps its place between [Engine_Forms] and [After]. A blank line
        // is emitted before each following section.
        QCOMPARE(ini.toText(),
            QByteArray("[Engine_Forms]\nCount=1\n\n[Engine_Window_0]\nAddress=7\nTop=1\nLeft=2\nTitle=7\n"
                       "WindowScale=1.0\nButton_1_Image_Index=-1\nButton_1_Caption=F9\nButton_1_On_Duration=0\n"
                       "Buttons=1\n\n[After]\nKey=1\n"));
        // Reading back confirms that no stale Tag key remains to override the new caption.
        QCOMPARE(ReadEngineWindowSection(ini, 0)->buttons.value(0).caption, QStringLiteral("F9"));
    }

    void whatIsWrittenReadsBack()
    {
        // The title holds ; # = and brackets, which INI text can take as comment, separator or
        // section marks. The round trip shows they survive being written and parsed again, as do a
        // 1.05-cubed scale and the top valid address.
        const EngineWindowSetting window
            = setting(10239, 12, 34, "Big Boy ; # = [x]", 1.05 * 1.05 * 1.05, {{"F0", 5000, 6}, {"F17", 2000, 3}});
        IniFile ini;
        WriteEngineWindowSection(ini, 0, window);
        const IniFile reread = IniFile::fromText(ini.toText());
        // Compares the whole setting at once, so it relies on EngineWindowSetting's equality
        // operator.
        QCOMPARE(*ReadEngineWindowSection(reread, 0), window);
    }
};

} // namespace

// Runs the tests under a non-GUI application object, since nothing here opens a window.
QTEST_GUILESS_MAIN(TestEngSection)
#include "test_eng_section.moc"
