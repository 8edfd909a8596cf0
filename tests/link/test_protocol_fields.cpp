/*
 * Checks the parsers for the pieces of controller lines in Qt's data-driven style: each _data
 * function builds a table of inputs and expected results, and the slot of the same name fetches
 * one row at a time and compares. Optional results are folded through value_or(-1000), so one int
 * column holds both numbers and refusals.
 */
#include "protocol_fields.h"

#include <QTest>

using Link::NumberForm;
using Link::Blanks;

namespace {

// The pieces of the controller's lines, and of the typed texts and file
// lines that share their forms.
class TestProtocolFields : public QObject
{
    Q_OBJECT

private slots:
    void integerFieldsAreDecimalOnly_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("value"); // -1000 for no number
        QTest::newRow("digits") << QByteArray("128") << 128;
        QTest::newRow("zero") << QByteArray("0") << 0;
        QTest::newRow("minus") << QByteArray("-5") << -5;
        // A single leading plus or minus is taken, but two signs, a bare sign, blanks, a trailing
        // carriage return, any hexadecimal prefix or a decimal point refuse the whole text, with
        // no partial reading of the leading digits.
        QTest::newRow("plus") << QByteArray("+5") << 5;
        QTest::newRow("plus and minus") << QByteArray("+-5") << -1000;
        QTest::newRow("signs only") << QByteArray("+") << -1000;
        QTest::newRow("empty") << QByteArray() << -1000;
        QTest::newRow("leading blank") << QByteArray(" 5") << -1000;
        QTest::newRow("trailing carriage return") << QByteArray("5\r") << -1000;
        QTest::newRow("hexadecimal") << QByteArray("0x10") << -1000;
        QTest::newRow("dollar hexadecimal") << QByteArray("$10") << -1000;
        QTest::newRow("real") << QByteArray("1.5") << -1000;
        // Eleven nines overflow int, and the parser refuses rather than wrapping or clamping.
        QTest::newRow("too large") << QByteArray("99999999999") << -1000;
    }

    void integerFieldsAreDecimalOnly()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, value);
        QCOMPARE(ToInteger(text).value_or(-1000), value);
    }

    void digitsFormTakesNineDigitsAndNoSign_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("value"); // -1000 for no number
        QTest::newRow("digits") << QByteArray("128") << 128;
        // Leading zeros count toward the nine-digit limit, so "0000000001" is refused although its
        // value is 1: the limit is on length, not size. Nine nines is the largest text admitted
        // and still fits an int.
        QTest::newRow("leading zeros") << QByteArray("007") << 7;
        QTest::newRow("nine digits") << QByteArray("999999999") << 999999999;
        QTest::newRow("ten digits") << QByteArray("0000000001") << -1000;
        QTest::newRow("plus") << QByteArray("+5") << -1000;
        QTest::newRow("minus") << QByteArray("-5") << -1000;
        QTest::newRow("empty") << QByteArray() << -1000;
        // This form does no trimming, so a trailing blank refuses the text.
        QTest::newRow("blank") << QByteArray("5 ") << -1000;
    }

    void digitsFormTakesNineDigitsAndNoSign()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, value);
        QCOMPARE(ToInteger(text, NumberForm::Digits).value_or(-1000), value);
    }

    void allDigitsIsOneOrMoreDecimalDigits()
    {
        // AllDigits takes byte and UTF-16 views, needs at least one character, and accepts only
        // ASCII 0 to 9.
        QVERIFY(AllDigits(QByteArrayView("0123456789")));
        QVERIFY(AllDigits(QStringView(u"42")));
        QVERIFY(!AllDigits(QByteArrayView("")));
        QVERIFY(!AllDigits(QStringView(u"")));
        QVERIFY(!AllDigits(QByteArrayView("-1")));
        QVERIFY(!AllDigits(QStringView(u"1 ")));
        // Other scripts' digits are no decimal digits here.
        QVERIFY(!AllDigits(QStringView(u"\u0665")));
        // IsDigit keeps the same ASCII-only rule, so the fullwidth digit one is refused.
        QVERIFY(!IsDigit(QChar(u'\uff11')));
    }

    void typedIntegersTrimWhenAsked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("refused"); // -1000 for no number
        QTest::addColumn<int>("trimmed");
        // Each row gives the result with Blanks::Refused, then with Blanks::Trimmed. Trimming
        // works only at the ends, so "1 2" and the Arabic-Indic digits fail either way.
        QTest::newRow("digits") << "12" << 12 << 12;
        QTest::newRow("sign") << "-12" << -12 << -12;
        QTest::newRow("blanks") << " 12\t" << -1000 << 12;
        QTest::newRow("blank inside") << "1 2" << -1000 << -1000;
        QTest::newRow("not ASCII") << "\u0661\u0662" << -1000 << -1000;
        QTest::newRow("empty") << "" << -1000 << -1000;
    }

    void typedIntegersTrimWhenAsked()
    {
        QFETCH(QString, text);
        QFETCH(int, refused);
        QFETCH(int, trimmed);
        QCOMPARE(TypedInteger(text, Blanks::Refused).value_or(-1000), refused);
        QCOMPARE(TypedInteger(text, Blanks::Trimmed).value_or(-1000), trimmed);
    }

    void trimBlanksRemovesControlCharactersAtBothEnds()
    {
        // Blanks and control bytes are removed at both ends, here space, tab, CR, LF and 0x01,
        // while the inner space stays. Blanks alone trim to empty.
        QCOMPARE(TrimBlanks(QByteArray(" \t\r12 3\n\x01")), QByteArray("12 3"));
        QCOMPARE(TrimBlanks(QByteArray("   ")), QByteArray());
    }

    void splitAtColons_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<QByteArray>>("fields");
        QTest::newRow("three fields") << QByteArray("a:b:c") << QList<QByteArray> {"a", "b", "c"};
        // A trailing colon adds no empty field, yet an empty field between colons is kept, so
        // "a::b" gives three fields and a lone colon gives one.
        QTest::newRow("trailing colon") << QByteArray("a:") << QList<QByteArray> {"a"};
        QTest::newRow("empty middle") << QByteArray("a::b") << QList<QByteArray> {"a", "", "b"};
        QTest::newRow("single colon") << QByteArray(":") << QList<QByteArray> {""};
        QTest::newRow("empty") << QByteArray() << QList<QByteArray> {};
        // Fields are not trimmed, so a carriage return stays in the last field.
        QTest::newRow("carriage return stays") << QByteArray("3:-12\r") << QList<QByteArray> {"3", "-12\r"};
    }

    void splitAtColons()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<QByteArray>, fields);
        // The stale entry proves the list is replaced, not appended to.
        QList<QByteArray> list {"old"};
        SplitAtColons(text, list);
        QCOMPARE(list, fields);
    }

    void cvAssignments_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("form"); // "CV" and "="
        QTest::addColumn<int>("signedCV"); // -1000 for none
        QTest::addColumn<int>("signedValue");
        QTest::addColumn<int>("digitsCV");
        QTest::addColumn<int>("digitsValue");
        // Each row gives whether the text has the CV...= form, then CV and value as read with
        // NumberForm::Signed and with NumberForm::Digits.
        QTest::newRow("plain") << QByteArray("CV29=35") << true << 29 << 35 << 29 << 35;
        QTest::newRow("blanks around the numbers") << QByteArray("CV 70 = 12 ") << true << 70 << 12 << 70 << 12;
        // Signs are read only by the signed form; the digits form still finds the assignment but
        // reads neither number.
        QTest::newRow("signs") << QByteArray("CV+3=-7") << true << 3 << -7 << -1000 << -1000;
        // Only the first equals sign splits, leaving the value text "4=5", which neither form
        // reads, while CV 3 still reads.
        QTest::newRow("second equals sign is the value's") << QByteArray("CV3=4=5") << true << 3 << -1000 << 3
                                                            << -1000;
        QTest::newRow("empty numbers") << QByteArray("CV=") << true << -1000 << -1000 << -1000 << -1000;
        // Without an uppercase CV prefix and an equals sign no assignment is returned, and these
        // rows' zeros are never compared.
        QTest::newRow("no equals sign") << QByteArray("CV29") << false << 0 << 0 << 0 << 0;
        QTest::newRow("no CV") << QByteArray("WV29=1") << false << 0 << 0 << 0 << 0;
        QTest::newRow("lower case") << QByteArray("cv29=1") << false << 0 << 0 << 0 << 0;
    }

    void cvAssignments()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, form);
        const auto asSigned = ReadCVAssignment(text, NumberForm::Signed);
        const auto asDigits = ReadCVAssignment(text, NumberForm::Digits);
        QCOMPARE(bool(asSigned), form);
        QCOMPARE(bool(asDigits), form);
        if (!form)
            return;
        QTEST(asSigned->cv.value_or(-1000), "signedCV");
        QTEST(asSigned->value.value_or(-1000), "signedValue");
        QTEST(asDigits->cv.value_or(-1000), "digitsCV");
        QTEST(asDigits->value.value_or(-1000), "digitsValue");
    }
};

} // namespace

// These parsers need no event loop, so no application object is made.
QTEST_APPLESS_MAIN(TestProtocolFields)
#include "test_protocol_fields.moc"
