/*
 * Checks the value helpers behind the service-mode window with Qt data-driven tests: each slot
 * ending in _data builds a table of rows, and the slot of the same name without the suffix fetches
 * each row and compares one helper's result. The helpers cover CV number lists, typed CV values,
 * controller command strings, the CV29 boxes, the long-address CV pair and the ack pulse offset
 * entry. No window or controller is involved, so each case is a plain call and a comparison.
 */
#include "sm_values.h"

#include <QTest>

using Service::LongAddressCVs;
using Service::APOCheck;
using Service::APOEntry;

namespace {

class TestSmValues : public QObject
{
    Q_OBJECT

private slots:
    // How the run reports name CVs and steps: runs of three or more as a
    // range, and past the cap the rest only counted.
    void numberLists_data()
    {
        QTest::addColumn<QList<int>>("numbers");
        // A maxParts of -1 means no cap on how many parts are written before the rest is only
        // counted.
        QTest::addColumn<int>("maxParts");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QList<int> {} << -1 << "";
        // A run of only two, like 9 and 10, stays as two single entries; only 3 to 6 becomes a
        // range.
        QTest::newRow("runs and pairs") << QList<int> {1, 3, 4, 5, 6, 9, 10} << -1 << "1, 3-6, 9, 10";
        QTest::newRow("within the cap") << QList<int> {1, 3, 4, 5, 6, 9} << 3 << "1, 3-6, 9";
        QTest::newRow("past the cap, in a pair") << QList<int> {1, 3, 4, 5, 6, 9, 10} << 3 << "1, 3-6, 9 and 1 more";
        // The count after "and" is of numbers, not parts: with a cap of 2 the parts 1 and 3 are
        // written and 5-8 is left, so 5, 6, 7 and 8 give "and 4 more".
        QTest::newRow("past the cap, a range left") << QList<int> {1, 3, 5, 6, 7, 8} << 2 << "1, 3 and 4 more";
    }

    void numberLists()
    {
        QFETCH(QList<int>, numbers);
        QFETCH(int, maxParts);
        QFETCH(QString, text);
        QCOMPARE(NumberList(numbers, maxParts), text);
    }

    void cvValuesTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value"); // -1: refused
        // Accepted text is a decimal from 0 to 255 after trimming blanks, with an optional plus
        // sign; hex, non-ASCII digits, trailing letters and values too big for an int are refused.
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("top") << "255" << 255;
        QTest::newRow("leading zeros") << "007" << 7;
        QTest::newRow("blanks") << " 12 " << 12;
        QTest::newRow("plus sign") << "+5" << 5;
        QTest::newRow("above") << "256" << -1;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("letters") << "abc" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("digits then letters") << "12a" << -1;
        QTest::newRow("hex") << "0x10" << -1;
        QTest::newRow("arabic digits") << QString::fromUtf8("\u0661\u0662") << -1;
        QTest::newRow("huge") << "99999999999999" << -1;
    }

    void cvValuesTyped()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        const std::optional<int> parsed = CVValueFromText(text);
        // value_or(-1) turns a refused entry into the table's -1, which no accepted text can
        // produce.
        QCOMPARE(parsed.value_or(-1), value);
    }

    void commands()
    {
        // Read and write commands carry no line end, while the APO command ends in a newline;
        // CVOfCommand gives the CV only for RV and WV commands and nullopt for others such as PA0.
        QCOMPARE(ReadCVCommand(29), QByteArray("RV29"));
        QCOMPARE(WriteCVCommand(17, 195), QByteArray("WV17=195"));
        QCOMPARE(APOCommand(40), QByteArray("APO=40\n"));
        QCOMPARE(CVOfCommand("RV17"), std::optional<int>(17));
        QCOMPARE(CVOfCommand("WV18=232"), std::optional<int>(18));
        QCOMPARE(CVOfCommand("PA0"), std::nullopt);
        QCOMPARE(CVOfCommand("OLRST"), std::nullopt);
    }

    void cv29Bits_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("boxes"); // bit 0 first
        QTest::addColumn<int>("written");
        QTest::newRow("35") << 35 << "110001" << 35;
        // 163 is 10100011 in binary; the boxes hold only bits 0 to 5, so bits 6 and 7 are dropped
        // and writing the boxes back gives 35.
        QTest::newRow("163 hides bit 7") << 163 << "110001" << 35;
        QTest::newRow("reverse and long address") << 33 << "100001" << 33;
        QTest::newRow("zero") << 0 << "000000" << 0;
        QTest::newRow("all six") << 63 << "111111" << 63;
        QTest::newRow("only the hidden bits") << 192 << "000000" << 0;
    }

    void cv29Bits()
    {
        QFETCH(int, value);
        QFETCH(QString, boxes);
        QFETCH(int, written);
        const CV29Bits bits = CV29BitsOf(value);
        QString shown;
        for (bool bit : bits)
            shown += bit ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(shown, boxes);
        QCOMPARE(CV29ValueOf(bits), written);
    }

    void longAddress_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("cv17");
        QTest::addColumn<int>("cv18");
        // CV17 is 192 plus the high byte and CV18 is the low byte: 1000 is 3 × 256 + 232, so CV17
        // is 195 and CV18 is 232.
        QTest::newRow("1000") << 1000 << 195 << 232;
        QTest::newRow("0") << 0 << 192 << 0;
        QTest::newRow("10239") << 10239 << 231 << 255;
        QTest::newRow("255") << 255 << 192 << 255;
        QTest::newRow("256") << 256 << 193 << 0;
    }

    void longAddress()
    {
        QFETCH(int, address);
        QFETCH(int, cv17);
        QFETCH(int, cv18);
        const LongAddressCVs cvs = LongAddressToCVs(address);
        QCOMPARE(cvs.cv17, cv17);
        QCOMPARE(cvs.cv18, cv18);
        QCOMPARE(LongAddressFromCVs(cv17, cv18), std::optional<int>(address));
    }

    void longAddressOutsideTheRangeIsNoAddress()
    {
        // A CV17 below 192 or above 231 gives no long address, whatever CV18 holds; 231 with 255
        // is the top address, 10239.
        QCOMPARE(LongAddressFromCVs(191, 0), std::nullopt);
        QCOMPARE(LongAddressFromCVs(232, 0), std::nullopt);
        QCOMPARE(LongAddressFromCVs(255, 255), std::nullopt);
        QCOMPARE(LongAddressFromCVs(0, 3), std::nullopt);
    }

    void ackPulseOffset_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("check");
        QTest::addColumn<int>("value");
        // Offsets from 10 to 80 are Ok; outside that span the check is OutOfRange but the parsed
        // value is still returned, while text that is no number gives NotANumber with value 0.
        QTest::newRow("10") << "10" << int(APOCheck::Ok) << 10;
        QTest::newRow("80") << "80" << int(APOCheck::Ok) << 80;
        QTest::newRow("blanks") << " 40 " << int(APOCheck::Ok) << 40;
        QTest::newRow("leading zero") << "040" << int(APOCheck::Ok) << 40;
        QTest::newRow("9") << "9" << int(APOCheck::OutOfRange) << 9;
        QTest::newRow("81") << "81" << int(APOCheck::OutOfRange) << 81;
        QTest::newRow("word") << "forty" << int(APOCheck::NotANumber) << 0;
        // A newline followed by another command makes the whole text NotANumber instead of
        // accepting the 40 in front.
        QTest::newRow("command behind") << "40\nPA1" << int(APOCheck::NotANumber) << 0;
    }

    void ackPulseOffset()
    {
        QFETCH(QString, text);
        QFETCH(int, check);
        QFETCH(int, value);
        const APOEntry entry = CheckAPO(text);
        QCOMPARE(int(entry.check), check);
        QCOMPARE(entry.value, value);
    }
};

} // namespace

// The helpers need no widgets, so a GUI-less main is enough.
QTEST_GUILESS_MAIN(TestSmValues)
#include "test_sm_values.moc"
