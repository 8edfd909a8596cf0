/*
 * Tests the parsers that turn controller reply lines into structured values: track-status "TS:"
 * lines, engine-status "ES:" lines, potentiometer lines and CV read-back lines, plus the bit
 * lookup for function groups. Each data-driven slot is paired with a _data table of raw byte lines
 * and the values the parser must yield, and QTest runs the slot once per row. Rows where a parser
 * returns an empty result check that the line is not taken as that kind of reply. Unreadable
 * numeric fields are checked either as empty optionals or as fixed fallback captions and values.
 */
#include "controller_replies.h"

#include <QTest>

using Link::TrackStatus;
using Link::FunctionGroups;
using Link::FunctionOn;
using Link::CVReply;
using Current = TrackStatus::Current;

namespace {

// The reply lines that every work window reads, taken apart once.
class TestControllerReplies : public QObject
{
    Q_OBJECT

private slots:
    // Rows fix the status layout: "TS:", a mark for output A at byte 3 and for B at byte 4, one
    // skipped byte, then the current from byte 6 on. An upper-case letter means on, '*' means
    // overloaded and off, and anything else, lower case included, means off.
    void statusLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("a");
        QTest::addColumn<bool>("b");
        QTest::addColumn<bool>("overload");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("numeric");
        // "TS:AB 120": both marks are upper-case letters, so both outputs are on, and the digits
        // give a Milliamps current captioned "120mA".
        QTest::newRow("both powered") << QByteArray("TS:AB 120") << true << true << false << "120mA" << true;
        QTest::newRow("both off") << QByteArray("TS:-- 0") << false << false << false << "0mA" << true;
        QTest::newRow("overload on A") << QByteArray("TS:*B 2500") << false << true << true << "2500mA" << true;
        QTest::newRow("overload on B") << QByteArray("TS:A* 2500") << true << false << true << "2500mA" << true;
        QTest::newRow("overload on both") << QByteArray("TS:** 9") << false << false << true << "9mA" << true;
        // The caption is rebuilt from the number rather than the text, so "00042" reads as 42 and
        // shows "42mA".
        QTest::newRow("leading zeros") << QByteArray("TS:AB 00042") << true << true << false << "42mA" << true;
        QTest::newRow("sixth character not read") << QByteArray("TS:ABx7") << true << true << false << "7mA" << true;
        // A field that starts with a digit but does not read whole as a number is captioned "TS
        // ERROR" and is not numeric; a trailing unit, a carriage return or an overflowing
        // eleven-digit value all land here.
        QTest::newRow("digits then junk")
            << QByteArray("TS:AB 12mA") << true << true << false << "TS ERROR" << false;
        QTest::newRow("digit then carriage return")
            << QByteArray("TS:AB 12\r") << true << true << false << "TS ERROR" << false;
        QTest::newRow("too many digits")
            << QByteArray("TS:AB 99999999999") << true << true << false << "TS ERROR" << false;
        // A field led by a non-digit is shown verbatim and is not numeric, so "-5" stays text and
        // a minus sign never gives a negative current.
        QTest::newRow("no sensor") << QByteArray("TS:AB NO-INA219") << true << true << false << "NO-INA219" << false;
        QTest::newRow("text with markup shown as it comes")
            << QByteArray("TS:A- <b>x</b>") << true << false << false << "<b>x</b>" << false;
        QTest::newRow("sign is text") << QByteArray("TS:AB -5") << true << true << false << "-5" << false;
        QTest::newRow("lower-case marks") << QByteArray("TS:ab 1") << false << false << false << "1mA" << true;
    }

    // Every row here must parse; whether the current was read as a number is checked through
    // Current::Milliamps.
    void statusLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, a);
        QFETCH(bool, b);
        QFETCH(bool, overload);
        QFETCH(QString, current);
        QFETCH(bool, numeric);
        const auto reply = ParseTrackStatusLine(line);
        QVERIFY(reply);
        QCOMPARE(reply->outputA, a);
        QCOMPARE(reply->outputB, b);
        // Either mark, as the operating and timetable windows count an overload.
        QCOMPARE(reply->overloadA || reply->overloadB, overload);
        // CurrentCaption yields the number plus "mA", the raw text, or "TS ERROR", depending on
        // how the current field was read.
        QCOMPARE(reply->CurrentCaption(), current);
        QCOMPARE(reply->current == Current::Milliamps, numeric);
    }

    // A status line needs at least seven bytes, because the current starts at byte 6; "TS:AB " has
    // six and yields nothing.
    void shortStatusLinesAreIgnored_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("prefix only") << QByteArray("TS:");
        QTest::newRow("six characters") << QByteArray("TS:AB ");
    }

    void shortStatusLinesAreIgnored()
    {
        QFETCH(QByteArray, line);
        QVERIFY(!ParseTrackStatusLine(line));
    }

    // The same layout with ':' at byte 5; that byte is never checked, which the "sixth character
    // skipped" row shows.
    void statusLinesGiveTheOutputsAndTheCurrent_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("overload");
        QTest::addColumn<bool>("aOn");
        QTest::addColumn<bool>("bOn");
        QTest::addColumn<QString>("current");
        QTest::newRow("both on") << QByteArray("TS:AB:250") << false << true << true << "250mA";
        QTest::newRow("leading zero") << QByteArray("TS:AB:0123") << false << true << true << "123mA";
        QTest::newRow("both off") << QByteArray("TS:--:0") << false << false << false << "0mA";
        QTest::newRow("A overload") << QByteArray("TS:*B:900") << true << false << true << "900mA";
        QTest::newRow("B overload") << QByteArray("TS:A*:900") << true << true << false << "900mA";
        QTest::newRow("no sensor") << QByteArray("TS:AB:NO-INA219") << false << true << true << "NO-INA219";
        QTest::newRow("digits then text") << QByteArray("TS:AB:12x") << false << true << true << "TS ERROR";
        QTest::newRow("carriage return") << QByteArray("TS:AB:12\r") << false << true << true << "TS ERROR";
        QTest::newRow("too large") << QByteArray("TS:AB:99999999999") << false << true << true << "TS ERROR";
        // "TS:AB5-7": byte 5 is '5' and is skipped, leaving "-7", which is led by a non-digit and
        // so is shown as text.
        QTest::newRow("sixth character skipped") << QByteArray("TS:AB5-7") << false << true << true << "-7";
        QTest::newRow("lower case marks") << QByteArray("TS:ab:1") << false << false << false << "1mA";
    }

    void statusLinesGiveTheOutputsAndTheCurrent()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, overload);
        QFETCH(bool, aOn);
        QFETCH(bool, bOn);
        QFETCH(QString, current);
        const auto status = ParseTrackStatusLine(line);
        QVERIFY(status);
        QCOMPARE(status->overloadA || status->overloadB, overload);
        QCOMPARE(status->outputA, aOn);
        QCOMPARE(status->outputB, bOn);
        QCOMPARE(status->CurrentCaption(), current);
    }

    // Besides length, the prefix must be exactly upper-case "TS:" at byte 0, so a leading blank or
    // a lower-case prefix rejects the line.
    void otherLinesAreNotStatusLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("six characters") << QByteArray("TS:AB:");
        QTest::newRow("other prefix") << QByteArray("ES:3:0:0:0:0:0:0:Y:0");
        QTest::newRow("lower case prefix") << QByteArray("ts:AB:100");
        QTest::newRow("prefix later") << QByteArray(" TS:AB:100");
        QTest::newRow("empty") << QByteArray();
    }

    void otherLinesAreNotStatusLines()
    {
        QFETCH(QByteArray, line);
        QVERIFY(!ParseTrackStatusLine(line));
    }

    // Fields after "ES:" are split on ':' as address, speed, four function-group bytes, volume,
    // step letter and potentiometer. Numeric fields that cannot be read come out as empty
    // optionals, written here as an invalid variant or -1, rather than rejecting the whole line.
    void engineStatusLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("address");
        QTest::addColumn<QVariant>("speed"); // invalid: not read
        QTest::addColumn<QList<int>>("groups"); // -1: not read
        QTest::addColumn<int>("volume"); // -1: not read
        QTest::addColumn<QByteArray>("letter");
        QTest::addColumn<int>("pot");
        QTest::newRow("forward") << QByteArray("ES:3:10:17:128:0:0:100:Y:0") << 3 << QVariant(10)
                                 << QList<int> {17, 128, 0, 0} << 100 << QByteArray("Y") << 0;
        // A signed speed such as -100 is kept as is, and group and volume bytes may reach 255.
        QTest::newRow("reverse, 128 steps") << QByteArray("ES:1234:-100:0:0:255:1:255:J:3") << 1234
                                            << QVariant(-100) << QList<int> {0, 0, 255, 1} << 255
                                            << QByteArray("J") << 3;
        // 10239 is accepted as an address, while 10240 is rejected in the table of lines that
        // change nothing.
        QTest::newRow("highest address") << QByteArray("ES:10239:0:0:0:0:0:0:Y:8") << 10239 << QVariant(0)
                                         << QList<int> {0, 0, 0, 0} << 0 << QByteArray("Y") << 8;
        QTest::newRow("extra fields ignored") << QByteArray("ES:5:1:0:0:0:0:0:Y:0:extra:more") << 5 << QVariant(1)
                                              << QList<int> {0, 0, 0, 0} << 0 << QByteArray("Y") << 0;
        QTest::newRow("speed unreadable") << QByteArray("ES:5:fast:1:2:3:4:5:Y:0") << 5 << QVariant()
                                          << QList<int> {1, 2, 3, 4} << 5 << QByteArray("Y") << 0;
        // Group and volume values must fit 0..255: 256, -1 and "x" become absent, 7 is kept, and a
        // volume of 300 becomes absent.
        QTest::newRow("groups outside a byte") << QByteArray("ES:5:1:256:-1:x:7:300:Y:0") << 5 << QVariant(1)
                                               << QList<int> {-1, -1, -1, 7} << -1 << QByteArray("Y") << 0;
        // The step letter is copied through as given, so "Z" comes back unchanged.
        QTest::newRow("other step letter") << QByteArray("ES:5:1:0:0:0:0:0:Z:0") << 5 << QVariant(1)
                                           << QList<int> {0, 0, 0, 0} << 0 << QByteArray("Z") << 0;
        QTest::newRow("empty fields") << QByteArray("ES:5:::::::Y:0") << 5 << QVariant()
                                      << QList<int> {-1, -1, -1, -1} << -1 << QByteArray("Y") << 0;
        // The potentiometer falls back to 0 when the field is 200, unreadable, or followed by a
        // carriage return, while 3 and 8 are kept.
        QTest::newRow("no such potentiometer") << QByteArray("ES:5:1:0:0:0:0:0:Y:200") << 5 << QVariant(1)
                                               << QList<int> {0, 0, 0, 0} << 0 << QByteArray("Y") << 0;
        QTest::newRow("potentiometer unreadable") << QByteArray("ES:5:1:0:0:0:0:0:Y:two") << 5 << QVariant(1)
                                                  << QList<int> {0, 0, 0, 0} << 0 << QByteArray("Y") << 0;
        QTest::newRow("carriage return spoils the last field") << QByteArray("ES:5:1:0:0:0:0:0:Y:2\r") << 5
                                                               << QVariant(1) << QList<int> {0, 0, 0, 0} << 0
                                                               << QByteArray("Y") << 0;
    }

    // Absent optionals map to -1 so that one int column covers both cases; groups holds four
    // entries indexed 0 to 3.
    void engineStatusLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, address);
        QFETCH(QVariant, speed);
        QFETCH(QList<int>, groups);
        QFETCH(int, volume);
        QFETCH(QByteArray, letter);
        QFETCH(int, pot);
        const auto reply = ParseEngineStatusLine(line);
        QVERIFY(reply);
        QCOMPARE(reply->address, address);
        QCOMPARE(reply->speed.has_value(), speed.isValid());
        if (speed.isValid())
            QCOMPARE(*reply->speed, speed.toInt());
        for (int group = 0; group < 4; ++group) {
            const auto &value = reply->groups[std::size_t(group)];
            QCOMPARE(value ? int(*value) : -1, groups.at(group));
        }
        QCOMPARE(reply->volume ? int(*reply->volume) : -1, volume);
        QCOMPARE(reply->stepLetter, letter);
        QCOMPARE(int(reply->pot), pot);
        // The raw split fields stay on the reply, at least nine of them with the address text
        // first, so callers can reach fields the parser does not name.
        QVERIFY(reply->fields.size() >= 9);
        QCOMPARE(reply->fields.at(0), QByteArray::number(address));
    }

    // Only fewer than nine fields or a bad address reject an engine line; faults in the other
    // fields just leave them empty.
    void engineStatusLinesThatChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("eight fields") << QByteArray("ES:3:10:17:128:0:0:100:Y");
        QTest::newRow("prefix only") << QByteArray("ES:");
        // The empty last field is dropped, leaving eight.
        QTest::newRow("trailing empty field") << QByteArray("ES:5::::::::");
        // The address must read as a number from 1 to 10239; 0, 10240, a sign, trailing letters or
        // an empty field all reject the line.
        QTest::newRow("address 0") << QByteArray("ES:0:10:17:128:0:0:100:Y:0");
        QTest::newRow("address 10240") << QByteArray("ES:10240:10:17:128:0:0:100:Y:0");
        QTest::newRow("negative address") << QByteArray("ES:-3:10:17:128:0:0:100:Y:0");
        QTest::newRow("address not a number") << QByteArray("ES:3a:10:17:128:0:0:100:Y:0");
        QTest::newRow("empty address") << QByteArray("ES::10:17:128:0:0:100:Y:0");
    }

    void engineStatusLinesThatChangeNothing()
    {
        QFETCH(QByteArray, line);
        QVERIFY(!ParseEngineStatusLine(line));
    }

    // FunctionOn takes one group's byte and a function number and tests that function's bit within
    // its group.
    void functionBitsFollowTheGroups()
    {
        // 17 = 0x11: FL and F1 on, F2 to F4 off.
        QVERIFY(FunctionOn(17, 0));
        QVERIFY(FunctionOn(17, 1));
        for (int f = 2; f <= 4; ++f)
            QVERIFY(!FunctionOn(17, f));
        // 128 in the second byte: F12 only.
        QVERIFY(FunctionOn(128, 12));
        for (int f = 5; f <= 11; ++f)
            QVERIFY(!FunctionOn(128, f));
        // The same two byte values also light F13, F20, F21 and F28, so each of those functions
        // maps to one bit of its group's byte.
        QVERIFY(FunctionOn(1, 13));
        QVERIFY(FunctionOn(128, 20));
        QVERIFY(FunctionOn(1, 21));
        QVERIFY(FunctionOn(128, 28));
        // Every function lies in exactly one group, in order.
        int next = 0;
        // The groups must follow on from one another starting at 0, and ending at 29 means
        // together they cover F0 to F28.
        for (const auto &group : FunctionGroups) {
            QCOMPARE(group.first, next);
            next = group.last + 1;
        }
        QCOMPARE(next, 29);
    }

    // Potentiometer lines carry the step letter at byte 1, then address and speed as ':' fields
    // after "AY:". At least two fields are needed, later ones are ignored, and either number
    // failing to read rejects the line.
    void potentiometerReports_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("read");
        QTest::addColumn<char>("letter");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("speed");
        QTest::newRow("28 steps") << QByteArray("AY:3:12") << true << 'Y' << 3 << 12;
        QTest::newRow("128 steps reverse") << QByteArray("AJ:1234:-100") << true << 'J' << 1234 << -100;
        QTest::newRow("more fields") << QByteArray("AY:3:12:9") << true << 'Y' << 3 << 12;
        // Rejected rows carry placeholder values that are never compared, since the slot returns
        // once the parse fails.
        QTest::newRow("one field") << QByteArray("AY:3") << false << '\0' << 0 << 0;
        QTest::newRow("empty") << QByteArray("AY:") << false << '\0' << 0 << 0;
        QTest::newRow("address unreadable") << QByteArray("AY:x:12") << false << '\0' << 0 << 0;
        QTest::newRow("speed unreadable") << QByteArray("AY:3:1-2") << false << '\0' << 0 << 0;
        // The action values of the window's tick are ordinary numbers here.
        QTest::newRow("a speed like an action") << QByteArray("AY:3:-1002") << true << 'Y' << 3 << -1002;
    }

    void potentiometerReports()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, read);
        QFETCH(char, letter);
        QFETCH(int, address);
        QFETCH(int, speed);
        const auto reply = ParseAnalogSpeedLine(line);
        // The parse result must exist exactly when the row says the line is readable.
        QCOMPARE(bool(reply), read);
        if (!reply)
            return;
        QCOMPARE(reply->stepLetter, letter);
        QCOMPARE(reply->address, address);
        QCOMPARE(reply->speed, speed);
    }

    // IsCVReplyLine checks only the shape of the line, so a line can pass it yet fail
    // ParseCVReply; the two columns keep those answers apart.
    void cvReplies_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("isCVLine");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("cv");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << QByteArray("CV29=35") << true << true << 29 << 35;
        // Blanks around both numbers are trimmed, and the next rows show that a trailing carriage
        // return and a leading '+' are tolerated too.
        QTest::newRow("blanks around both") << QByteArray("CV 70 =  12 ") << true << true << 70 << 12;
        QTest::newRow("carriage return") << QByteArray("CV29=35\r") << true << true << 29 << 35;
        QTest::newRow("signed numbers") << QByteArray("CV+3=+7") << true << true << 3 << 7;
        // The value must fit a byte, 0..255, so 256 and -1 are refused even though the line has a
        // CV shape.
        QTest::newRow("value above a byte") << QByteArray("CV1=256") << true << false << 0 << 0;
        QTest::newRow("negative value") << QByteArray("CV1=-1") << true << false << 0 << 0;
        QTest::newRow("number not a number") << QByteArray("CVxy=3") << true << false << 0 << 0;
        QTest::newRow("empty value") << QByteArray("CV13=") << true << false << 0 << 0;
        // Shape needs "CV" at byte 0 and an '=': "CV1=" with four bytes is refused while "CV13="
        // with five passes, and text before "CV" fails.
        QTest::newRow("no equals sign") << QByteArray("CV300") << false << false << 0 << 0;
        QTest::newRow("too short") << QByteArray("CV1=") << false << false << 0 << 0;
        QTest::newRow("other prefix") << QByteArray("OK CV1=2") << false << false << 0 << 0;
    }

    void cvReplies()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, isCVLine);
        QFETCH(bool, read);
        QFETCH(int, cv);
        QFETCH(int, value);
        QCOMPARE(IsCVReplyLine(line), isCVLine);
        // ParseCVReply is called on every row, including those IsCVReplyLine refuses, and must
        // return nothing for those.
        const std::optional<CVReply> reply = ParseCVReply(line);
        QCOMPARE(bool(reply), read);
        if (reply) {
            QCOMPARE(reply->cv, cv);
            QCOMPARE(reply->value, value);
        }
    }
};

} // namespace

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, and the moc include below supplies
// the meta-object code that a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(TestControllerReplies)
#include "test_controller_replies.moc"
