/*
 * Checks ManufacturerName against the maker table: a named id gives its text exactly, trailing
 * blanks, doubled ampersands and non-ASCII letters included, and an unnamed id gives "Unknown "
 * followed by the id in decimal. The count test walks all 256 ids and relies on that prefix to
 * tell named entries from gaps.
 */
#include "dcc_types.h"

#include <QTest>

namespace {

class TestDccTypes : public QObject
{
    Q_OBJECT

private slots:
    void manufacturerNameGivesTheTableText_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("first") << 1 << QStringLiteral("CML Electronics Limited");
        // The trailing blank belongs to the expected text, so trimming the table entry would fail
        // this row.
        QTest::newRow("trailing blank") << 2 << QStringLiteral("Train Technology ");
        QTest::newRow("doubled ampersand") << 13 << QStringLiteral("Public Domain && DIY");
        // Built from UTF-8 so the en dash and the letters below compare as the same Unicode
        // characters the table returns.
        QTest::newRow("en dash") << 14 << QString::fromUtf8("PSI \u2013Dynatrol");
        QTest::newRow("en dash between blanks") << 26 << QString::fromUtf8("MBTronik \u2013 PiN GITmBH");
        QTest::newRow("second trailing blank") << 19 << QStringLiteral("AMW ");
        QTest::newRow("lenz") << 99 << QStringLiteral("Lenz Elektronik GmbH");
        QTest::newRow("umlaut") << 118 << QString::fromUtf8("M\u00dcT GmbH");
        QTest::newRow("umlaut and ring") << 126 << QString::fromUtf8("M\u00f6llehem G\u00e5rdsproduktion");
        QTest::newRow("zimo") << 145 << QStringLiteral("Zimo Elektronik");
        QTest::newRow("third en dash") << 173 << QString::fromUtf8("Arnold \u2013 Rivarossi");
        QTest::newRow("last named") << 225 << QStringLiteral("Blue Digital");
        // Ids outside the table, in its gaps or beyond its last entry at 225, all fall back to
        // "Unknown " and the number, e.g. 226 gives "Unknown 226".
        QTest::newRow("zero") << 0 << QStringLiteral("Unknown 0");
        QTest::newRow("gap after two") << 3 << QStringLiteral("Unknown 3");
        QTest::newRow("sixteen") << 16 << QStringLiteral("Unknown 16");
        QTest::newRow("121") << 121 << QStringLiteral("Unknown 121");
        QTest::newRow("just below the last") << 224 << QStringLiteral("Unknown 224");
        QTest::newRow("above the table") << 226 << QStringLiteral("Unknown 226");
        QTest::newRow("top") << 255 << QStringLiteral("Unknown 255");
    }

    void manufacturerNameGivesTheTableText()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        // Every row's id lies within 0 to 255, so the cast keeps it unchanged.
        QCOMPARE(ManufacturerName(std::uint8_t(id)), name);
    }

    void theTableHoldsItsHundredAndFiftySevenMakers()
    {
        // The gaps of the id list, as the decoders' makers were registered.
        int named = 0;
        // Covers every value an unsigned 8-bit id can take.
        for (int id = 0; id < 256; ++id)
            named += !ManufacturerName(std::uint8_t(id)).startsWith(QStringLiteral("Unknown "));
        QCOMPARE(named, 157);
    }
};

} // namespace

QTEST_GUILESS_MAIN(TestDccTypes)
#include "test_dcc_types.moc"
