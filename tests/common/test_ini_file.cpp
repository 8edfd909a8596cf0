/*
 * Drives Common::IniFile through Qt Test, pinning down how it parses text, reads and writes typed
 * values, rebuilds text and saves to disk. Most cases build an object with IniFile::fromText or
 * the default constructor, change it with the write, delete and erase calls, then compare
 * readString, keys, sections or toText with exact expectations. The file cases work inside a
 * QTemporaryDir and go through the path constructor and updateFile. The sentinel missing and the
 * helpers readAll, writeAll and dump are shared by the slots. The locale, size-limit and
 * permission cases change process-wide state and put it back before the process goes on.
 */
#include "ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

using Common::IniFile;

namespace {

// A default no file would contain, so a test can tell "not found" from an empty value.
const QString missing = QStringLiteral("<missing>");

// Gives placeholder bytes instead of an empty array when the file can't be opened, so an
// unreadable file can't compare equal to any text the tests expect.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// Truncates first so a fixture never keeps a tail of earlier content; success needs both the open
// and a write of every byte.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Every section, key and value, so two objects can be compared whole.
QStringList dump(const IniFile &ini)
{
    QStringList lines;
    // Sections come in sections() order and keys in keys() order, so two dumps are equal only if
    // the order matches too; each value is read with missing as its default.
    for (const QString &section : ini.sections()) {
        lines << QLatin1Char('[') + section + QLatin1Char(']');
        for (const QString &key : ini.keys(section))
            lines << key + QLatin1Char('=') + ini.readString(section, key, missing);
    }
    return lines;
}

// Each private slot is one test case; a slot ending in _data fills the table that the slot of the
// same name without the suffix reads with QFETCH, once per row.
class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void readsTextAsWritten_data();
    void readsTextAsWritten();
    void parsedLayoutKeepsFileOrderAndMergesRepeats();
    void readInteger_data();
    void readInteger();
    void readFloat_data();
    void readFloat();
    void readBool_data();
    void readBool();
    void numbersIgnoreTheLocale();
    void writeFloatGivesShortestPlainText_data();
    void writeFloatGivesShortestPlainText();
    void writeIntegerAndBoolGiveDecimalText();
    void valuesComeBackVerbatim_data();
    void valuesComeBackVerbatim();
    void writeReplacesInPlaceAndAppendsNewAtTheEnd();
    void toTextWritesNormalisedLines();
    void theTextIsCountedBeforeItIsBuilt_data();
    void theTextIsCountedBeforeItIsBuilt();
    void roundTripKeepsEverySectionKeyAndValue();
    void bytesThatAreNoUtf8AreWrittenBackAsTheyWere();
    void eraseSectionAndDeleteKeyIgnoreCase();
    void clearKeepsTheFileName();
    void constructorReadsFileWhole();
    void missingFileGivesEmptyObjectThatCanBeSaved();
    void saveReplacesTheFileByRename();
    void failedSaveKeepsThePreviousFile_data();
    void failedSaveKeepsThePreviousFile();
    void saveIntoMissingDirectoryFails();
    void objectFromTextHasNoFileToSave();
};

// Each row is a whole file text plus one lookup; expected is what readString must return, or
// missing when the key must not be found. The lookup names may differ in case from the text.
void TestIniFile::readsTextAsWritten_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Line ends: no '\r' may stay on a value, and a last line without an end still counts.
    QTest::newRow("LF") << QByteArray("[BRAKMOR]\nVersion=2.2\nURL=x\n") << "BRAKMOR"
                        << "Version"
                        << "2.2";
    QTest::newRow("CRLF") << QByteArray("[BRAKMOR]\r\nVersion=2.2\r\nURL=x\r\n") << "BRAKMOR"
                          << "Version"
                          << "2.2";
    // A lone CR must end a line too, or URL would not become a key of its own.
    QTest::newRow("CR only") << QByteArray("[BRAKMOR]\rVersion=2.2\rURL=x\r") << "BRAKMOR"
                             << "URL"
                             << "x";
    // CRLF, CR and LF appear in one text, and y sits between a CR and an LF, so each kind of end
    // has to split lines.
    QTest::newRow("mixed line ends") << QByteArray("[a]\r\nx=1\ry=2\nz=3") << "a"
                                     << "y"
                                     << "2";
    QTest::newRow("last line without end") << QByteArray("[a]\nk=last") << "a"
                                           << "k"
                                           << "last";

    // White space and empty lines.
    QTest::newRow("blanks around header, key and value")
        << QByteArray("  [ a ]  \n\t key \t=\t value with  inner  blanks \t\n") << "a"
        << "key"
        << "value with  inner  blanks";
    // Only the blanks at the ends of the bracket contents are trimmed, so a lookup has to give the
    // two inner blanks exactly.
    QTest::newRow("inner blanks of a section name kept") << QByteArray("[ Main  Line ]\nk=v") << "Main  Line"
                                                         << "k"
                                                         << "v";
    QTest::newRow("empty lines skipped") << QByteArray("\n\n[a]\n\n \t\nk=v\n\n") << "a"
                                         << "k"
                                         << "v";
    // An empty value must be found: readString returns the empty string, not the default, and
    // keyExists is true.
    QTest::newRow("empty value is not missing") << QByteArray("[a]\nk=\n") << "a"
                                                << "k"
                                                << "";
    QTest::newRow("blank value is empty") << QByteArray("[a]\nk=  \t\n") << "a"
                                          << "k"
                                          << "";
    // A line with no equals sign inside a section is neither an error nor a comment but a key
    // whose value is empty.
    QTest::newRow("line without equals is a key with empty value") << QByteArray("[a]\nflag\n") << "a"
                                                                   << "flag"
                                                                   << "";
    // Splitting at the first equals sign leaves an empty key name, and that name can still be
    // looked up.
    QTest::newRow("empty key name") << QByteArray("[a]\n=v\n") << "a"
                                    << ""
                                    << "v";

    // Comments are dropped, but ';' and '#' inside a value are text.
    QTest::newRow("semicolon comment") << QByteArray("[a]\n;k=1\n") << "a"
                                       << ";k" << missing;
    QTest::newRow("hash comment") << QByteArray("[a]\n#k=1\n") << "a"
                                  << "#k" << missing;
    // The lookup key is what the line would give after trimming if it were not a comment; missing
    // proves the line was dropped rather than stored under that name.
    QTest::newRow("indented comment") << QByteArray("[a]\n   ; k=1\n") << "a"
                                      << "; k" << missing;
    QTest::newRow("comment does not end the section") << QByteArray("[a]\n; note\nk=v\n") << "a"
                                                      << "k"
                                                      << "v";
    // A comment marker counts only at the start of a line, after blanks; inside a value it is
    // kept, so nothing is cut off the end.
    QTest::newRow("semicolon inside value") << QByteArray("[a]\nk=v ; not a comment\n") << "a"
                                            << "k"
                                            << "v ; not a comment";
    QTest::newRow("hash inside value") << QByteArray("[a]\nk=#1 # 2\n") << "a"
                                       << "k"
                                       << "#1 # 2";

    // Nothing in a value is interpreted.
    QTest::newRow("split at first equals")
        << QByteArray("[BRAKMOR]\nURL=http://host/get?file=a&v=2\n") << "BRAKMOR"
        << "URL"
        << "http://host/get?file=a&v=2";
    QTest::newRow("double quotes kept") << QByteArray("[a]\nk=\"quoted\"\n") << "a"
                                        << "k"
                                        << "\"quoted\"";
    QTest::newRow("single quotes kept") << QByteArray("[a]\nk='x'\n") << "a"
                                        << "k"
                                        << "'x'";
    QTest::newRow("commas kept") << QByteArray("[a]\nk=1,2, 3\n") << "a"
                                 << "k"
                                 << "1,2, 3";
    // Percent signs are decoded neither as URL escapes nor as environment variables.
    QTest::newRow("percent kept") << QByteArray("[a]\nk=100%25 %HOME%\n") << "a"
                                  << "k"
                                  << "100%25 %HOME%";
    // Backslashes are no escapes: the pairs that look like \n and \t stay two characters each.
    QTest::newRow("backslashes kept") << QByteArray("[a]\nk=C:\\new\\table\n") << "a"
                                      << "k"
                                      << "C:\\new\\table";
    QTest::newRow("UTF-8 value") << QByteArray("[a]\nk=Z\xC3\xBCrich\n") << "a"
                                 << "k" << QString::fromUtf8("Z\xC3\xBCrich");
    // The lone byte E9 is no valid UTF-8, so the row expects one QChar 0xDCE9 in its place, a low
    // surrogate that holds the byte; the byte round-trip test further down relies on this.
    QTest::newRow("a byte that is no UTF-8 kept")
        << QByteArray("[a]\nk=Caf\xE9\n") << "a"
        << "k" << QStringLiteral("Caf") + QChar(0xDCE9);
    // A leading byte order mark must not stick to the first line, or [a] would not be read as a
    // header.
    QTest::newRow("byte order mark skipped") << QByteArray("\xEF\xBB\xBF[a]\nk=v\n") << "a"
                                             << "k"
                                             << "v";

    // Names.
    QTest::newRow("section ignores case") << QByteArray("[BRAKMOR]\nVersion=2.2\n") << "brakmor"
                                          << "Version"
                                          << "2.2";
    QTest::newRow("key ignores case") << QByteArray("[BRAKMOR]\nVersion=2.2\n") << "BRAKMOR"
                                      << "VERSION"
                                      << "2.2";
    // Case folding covers only A to Z: the other case of the two-byte key name must not find it.
    QTest::newRow("only ASCII letters fold")
        << QByteArray("[a]\n\xC3\x84=1\n") << "a" << QString::fromUtf8("\xC3\xA4") << missing;
    // [A] is the same section as [a], so z joins a's keys instead of starting a new section.
    QTest::newRow("repeated section merges") << QByteArray("[a]\nx=1\n[b]\ny=2\n[A]\nz=3\n") << "a"
                                             << "z"
                                             << "3";
    // For a repeated key the first value counts; a later line is not an update.
    QTest::newRow("repeated key: first wins") << QByteArray("[a]\nx=1\nx=2\n") << "a"
                                              << "x"
                                              << "1";
    // First-wins holds across a merged section as well, and since key matching ignores case, X
    // repeats x.
    QTest::newRow("repeated key in repeated section: first wins")
        << QByteArray("[a]\nx=1\n[b]\n[a]\nX=2\n") << "a"
        << "x"
        << "1";
    // Without a closing bracket, [b is no header, so the section is still a and k is found in it.
    QTest::newRow("unclosed bracket is a key, not a header") << QByteArray("[a]\n[b\nk=v\n") << "a"
                                                             << "k"
                                                             << "v";
    // A header may have nothing but blanks after its bracket; [b] x is read as a key line, so a
    // keeps k.
    QTest::newRow("text after the bracket is not a header") << QByteArray("[a]\n[b] x\nk=v\n") << "a"
                                                            << "k"
                                                            << "v";

    // Defaults.
    QTest::newRow("lines before the first section ignored") << QByteArray("x=1\n[a]\ny=2\n") << "a"
                                                            << "x" << missing;
    // Keys before any header belong to no section; for a missing section, a missing key or no text
    // at all, readString gives the default and keyExists is false.
    QTest::newRow("missing section") << QByteArray("[a]\nk=v\n") << "b"
                                     << "k" << missing;
    QTest::newRow("missing key") << QByteArray("[a]\nk=v\n") << "a"
                                 << "j" << missing;
    QTest::newRow("empty text") << QByteArray() << "a"
                                << "k" << missing;
}

// keyExists must agree with readString: it is true exactly when the row expects a real value,
// which is why missing must be a string no row uses as a value.
void TestIniFile::readsTextAsWritten()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    const IniFile ini = IniFile::fromText(text);
    QCOMPARE(ini.readString(section, key, missing), expected);
    QCOMPARE(ini.keyExists(section, key), expected != missing);
}

// One text covers ordering: sections in order of first appearance, keys in order of first
// appearance across each block of a merged section, and an empty header name as a section of its
// own.
void TestIniFile::parsedLayoutKeepsFileOrderAndMergesRepeats()
{
    const IniFile ini = IniFile::fromText("orphan=1\n"
                                          "[Main]\n"
                                          "A=1\n"
                                          "; comment=2\n"
                                          "b=2\n"
                                          "[Second]\n"
                                          "x=9\n"
                                          "[MAIN]\n"
                                          "a=ignored\n"
                                          "flag\n"
                                          "C=3\n"
                                          "[]\n"
                                          "k=v\n");

    // [MAIN] adds no section and keeps the first spelling Main; the orphan line gives no section,
    // and [] gives the section named by the empty string.
    QCOMPARE(ini.sections(), QStringList({"Main", "Second", ""}));
    // a=ignored repeats A and adds no key; flag and C follow b, and the commented line is absent.
    QCOMPARE(ini.keys("main"), QStringList({"A", "b", "flag", "C"}));
    QCOMPARE(ini.keys("Second"), QStringList({"x"}));
    QCOMPARE(ini.readString("", "k", missing), "v");
    QVERIFY(ini.sectionExists("SECOND"));
    QVERIFY(!ini.sectionExists("Third"));
    QVERIFY(ini.keys("Third").isEmpty());
}

// Each value is stored as text and read back as int with default -777; a row expecting def must be
// refused whole, not parsed up to its first bad character.
void TestIniFile::readInteger_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");

    const int def = -777;
    QTest::newRow("decimal") << "12" << 12;
    QTest::newRow("negative") << "-3" << -3;
    QTest::newRow("plus sign") << "+4" << 4;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("surrounding blanks") << " 7 " << 7;
    // Hex takes a 0x, 0X or $ prefix with digits in either case; 1F is 16 + 15 = 31.
    QTest::newRow("hex 0x") << "0x1F" << 31;
    QTest::newRow("hex 0X lower digits") << "0X1f" << 31;
    QTest::newRow("hex dollar") << "$1F" << 31;
    // The sign comes before the prefix: -$10 is minus sixteen, while 0x-1 below is refused.
    QTest::newRow("negative hex") << "-$10" << -16;
    QTest::newRow("largest") << "2147483647" << std::numeric_limits<int>::max();
    QTest::newRow("smallest") << "-2147483648" << std::numeric_limits<int>::min();
    // Range is checked on the signed result, so 0x80000000 fits only when negated: -2147483648 is
    // accepted, but 2147483648 in decimal or hex is not.
    QTest::newRow("smallest in hex") << "-0x80000000" << std::numeric_limits<int>::min();
    QTest::newRow("one past largest") << "2147483648" << def;
    QTest::newRow("one past smallest") << "-2147483649" << def;
    QTest::newRow("hex past largest") << "0x80000000" << def;
    // A number too long for any fixed-width integer must also give the default rather than wrap
    // around.
    QTest::newRow("far out of range") << "99999999999999999999999" << def;
    // Trailing letters, fractions, exponents and group separators all fail, so 1.5 is never cut
    // down to 1.
    QTest::newRow("trailing letter") << "12a" << def;
    QTest::newRow("fraction") << "1.5" << def;
    QTest::newRow("exponent") << "1e3" << def;
    QTest::newRow("group separator") << "1,000" << def;
    QTest::newRow("inner blank") << "1 2" << def;
    QTest::newRow("blank after sign") << "- 3" << def;
    QTest::newRow("two signs") << "--3" << def;
    QTest::newRow("sign after prefix") << "0x-1" << def;
    QTest::newRow("prefix only") << "0x" << def;
    QTest::newRow("dollar only") << "$" << def;
    QTest::newRow("sign only") << "-" << def;
    QTest::newRow("empty") << "" << def;
    QTest::newRow("word") << "twelve" << def;
    // A digit from outside ASCII is not taken as a number.
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("\xD9\xA3") << def;
}

// The value goes in through writeString so the raw text reaches readInteger unchanged; the second
// check shows that an absent key also gives the default.
void TestIniFile::readInteger()
{
    QFETCH(QString, value);
    QFETCH(int, expected);

    IniFile ini;
    ini.writeString("s", "k", value);
    QCOMPARE(ini.readInteger("s", "k", -777), expected);
    QCOMPARE(ini.readInteger("s", "missing", -777), -777);
}

// Only a point separates decimals; hex, infinity, NaN and values past the double range give the
// default, and -999.25 is exact in binary, so comparing with it exactly is sound.
void TestIniFile::readFloat_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("expected");

    const double def = -999.25;
    QTest::newRow("point") << "2.2" << 2.2;
    QTest::newRow("integer") << "2" << 2.0;
    QTest::newRow("surrounding blanks") << " 2.21 " << 2.21;
    QTest::newRow("negative") << "-0.5" << -0.5;
    QTest::newRow("plus sign") << "+1.5" << 1.5;
    QTest::newRow("no integer part") << ".5" << 0.5;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("negative exponent") << "25E-1" << 2.5;
    QTest::newRow("comma") << "2,2" << def;
    QTest::newRow("trailing letter") << "2.2x" << def;
    QTest::newRow("two points") << "1.2.3" << def;
    QTest::newRow("two signs") << "+-1" << def;
    QTest::newRow("hex") << "0x10" << def;
    // 1e999 overflows a double; the reader gives the default instead of infinity.
    QTest::newRow("out of range") << "1e999" << def;
    QTest::newRow("infinity") << "inf" << def;
    QTest::newRow("not a number") << "nan" << def;
    QTest::newRow("word") << "abc" << def;
    QTest::newRow("empty") << "" << def;
}

// On failure the result is printed with 17 significant digits, enough to tell any two doubles
// apart, so a near miss is visible.
void TestIniFile::readFloat()
{
    QFETCH(QString, value);
    QFETCH(double, expected);

    IniFile ini;
    ini.writeString("s", "k", value);
    // Exact comparison: "2.2" must be the double nearest 2.2, not merely close to it.
    QVERIFY2(ini.readFloat("s", "k", -999.25) == expected,
        qPrintable(QString::number(ini.readFloat("s", "k", -999.25), 'g', 17)));
    QCOMPARE(ini.readFloat("s", "missing", -999.25), -999.25);
}

// Booleans are read as integers: zero is false, any other accepted integer is true, and text that
// readInteger would refuse leaves the default. Each row's default differs from what a wrong
// reading would give.
void TestIniFile::readBool_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("def");
    QTest::addColumn<bool>("expected");

    QTest::newRow("0") << "0" << true << false;
    QTest::newRow("1") << "1" << false << true;
    QTest::newRow("other integer") << "2" << false << true;
    QTest::newRow("negative") << "-1" << false << true;
    QTest::newRow("hex zero") << "$0" << true << false;
    QTest::newRow("word true keeps default false") << "true" << false << false;
    QTest::newRow("word false keeps default true") << "false" << true << true;
    QTest::newRow("empty keeps default") << "" << true << true;
    // 99999999999 is past the int range, so, as with readInteger, it is refused and the default
    // false stays even though the text is nonzero.
    QTest::newRow("out of range keeps default") << "99999999999" << false << false;
}

void TestIniFile::readBool()
{
    QFETCH(QString, value);
    QFETCH(bool, def);
    QFETCH(bool, expected);

    IniFile ini;
    ini.writeString("s", "k", value);
    QCOMPARE(ini.readBool("s", "k", def), expected);
    QCOMPARE(ini.readBool("s", "missing", def), def);
}

// Switches both Qt's default locale and the C library's numeric locale to German, whose decimal
// separator is a comma, and checks that IniFile still reads and writes numbers with a point.
void TestIniFile::numbersIgnoreTheLocale()
{
    // Both previous settings are saved first, and the scope guard restores them on every exit, a
    // failed QCOMPARE included, so later tests run under the original locales.
    const QLocale previousDefault;
    // setlocale with a null name only reports the current setting; the name is copied because the
    // next setlocale call may overwrite the buffer it points to.
    const std::string previousNumeric = std::setlocale(LC_NUMERIC, nullptr);
    const auto restore = qScopeGuard([&] {
        QLocale::setDefault(previousDefault);
        std::setlocale(LC_NUMERIC, previousNumeric.c_str());
    });

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
    bool cLocaleIsGerman = false;
    // Installed locale names differ between systems, so each spelling is tried until one is
    // accepted; if none is, only Qt's locale is German.
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            cLocaleIsGerman = true;
            break;
        }
    }
    if (cLocaleIsGerman)
        QCOMPARE(std::strtod("2.5", nullptr), 2.0); // the C library now stops at the '.'
    else
        qInfo("No German C locale installed; only the Qt default locale is German for this test.");

    // Locale-aware parsing here would read 2,2 as a number and 1.000 as one thousand; the checks
    // require both to give their defaults.
    IniFile ini = IniFile::fromText("[BRAKMOR]\nVersion=2.2\nComma=2,2\nThousand=1.000\n");
    QVERIFY(ini.readFloat("BRAKMOR", "Version", 0) == 2.2);
    QCOMPARE(ini.readFloat("BRAKMOR", "Comma", -1), -1.0);
    QCOMPARE(ini.readInteger("BRAKMOR", "Thousand", -1), -1);

    // The written text must use a point and no group separator, where German formatting would give
    // 1.234,5.
    ini.writeFloat("BRAKMOR", "Written", 1234.5);
    QCOMPARE(ini.readString("BRAKMOR", "Written", missing), "1234.5");
}

// Each row is the exact text writeFloat must produce: the fewest digits that read back as the same
// double, plain for moderate sizes and with an exponent for very large or very small ones.
void TestIniFile::writeFloatGivesShortestPlainText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("version") << 2.2 << "2.2";
    QTest::newRow("whole number") << 2.0 << "2";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative fraction") << -0.5 << "-0.5";
    QTest::newRow("million without exponent") << 1e6 << "1000000";
    QTest::newRow("small without exponent") << 0.001 << "0.001";
    // 0.1 + 0.2 is not the double nearest 0.3, so it takes 17 significant digits to name it.
    QTest::newRow("all digits needed") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("many digits") << 123456.789 << "123456.789";
    QTest::newRow("huge uses exponent") << 1e300 << "1e+300";
    QTest::newRow("tiny uses exponent") << 1.5e-12 << "1.5e-12";
}

// Beyond the exact text, the value must survive toText and fromText and compare exactly equal, so
// the shortest form also loses nothing.
void TestIniFile::writeFloatGivesShortestPlainText()
{
    QFETCH(double, value);
    QFETCH(QString, text);

    IniFile ini;
    ini.writeFloat("s", "k", value);
    QCOMPARE(ini.readString("s", "k", missing), text);
    QVERIFY(IniFile::fromText(ini.toText()).readFloat("s", "k", -1) == value);
}

// writeBool stores 1 and 0, which readBool reads back; writeInteger of the int minimum gives its
// full digits, and new keys appear in the order they were written.
void TestIniFile::writeIntegerAndBoolGiveDecimalText()
{
    IniFile ini;
    ini.writeInteger("s", "negative", -42);
    ini.writeInteger("s", "smallest", std::numeric_limits<int>::min());
    ini.writeBool("s", "yes", true);
    ini.writeBool("s", "no", false);

    QCOMPARE(ini.toText(), QByteArray("[s]\nnegative=-42\nsmallest=-2147483648\nyes=1\nno=0\n"));
    QCOMPARE(ini.readInteger("s", "smallest", 0), std::numeric_limits<int>::min());
    QCOMPARE(ini.readBool("s", "yes", false), true);
    QCOMPARE(ini.readBool("s", "no", true), false);
}

// Each value holds characters that mean something at the start of a line or in other INI dialects;
// the empty row checks that an empty value comes back empty, not as missing.
void TestIniFile::valuesComeBackVerbatim_data()
{
    QTest::addColumn<QString>("value");

    QTest::newRow("quotes") << "\"quoted\" and 'single'";
    QTest::newRow("commas") << "a,b,,c";
    QTest::newRow("percent") << "100% %20 %PATH%";
    QTest::newRow("equals") << "x=y=z";
    QTest::newRow("semicolon") << "; not a comment";
    QTest::newRow("hash") << "# not a comment";
    QTest::newRow("brackets") << "[not a section]";
    QTest::newRow("backslashes") << "C:\\layouts\\main.dsf";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Z\xC3\xBCrich \xE2\x82\xAC");
    QTest::newRow("inner blanks") << "a  b\tc";
    QTest::newRow("empty") << "";
}

// The value must survive both a direct read and a full toText and fromText round trip.
void TestIniFile::valuesComeBackVerbatim()
{
    QFETCH(QString, value);

    IniFile ini;
    ini.writeString("Main", "key", value);
    QCOMPARE(ini.readString("Main", "key", missing), value);
    QCOMPARE(IniFile::fromText(ini.toText()).readString("Main", "key", missing), value);
}

// Writing an existing key in any case changes its value where it stands and keeps the stored
// spelling; a new key goes after the last key of its section, and a new section goes after all
// others, behind an empty line.
void TestIniFile::writeReplacesInPlaceAndAppendsNewAtTheEnd()
{
    IniFile ini = IniFile::fromText("[a]\nx=1\ny=2\n\n[b]\nz=3\n");

    ini.writeString("A", "Y", "20"); // stored names keep their case
    ini.writeString("a", "w", "4"); // after y, not after b's keys
    // c is new, so it follows b; B then resolves to b, and new goes after z, still before c.
    ini.writeString("c", "k", "v");
    ini.writeString("B", "new", "5");

    QCOMPARE(ini.toText(),
        QByteArray("[a]\n"
                   "x=1\n"
                   "y=20\n"
                   "w=4\n"
                   "\n"
                   "[b]\n"
                   "z=3\n"
                   "new=5\n"
                   "\n"
                   "[c]\n"
                   "k=v\n"));
}

// An empty object gives no bytes. From a messy text, toText keeps only sections and keys:
// comments, orphan lines and blank lines go, names and values lose outer blanks, a bare key gains
// '=', each line ends in LF, and one empty line separates sections, even one without keys.
void TestIniFile::toTextWritesNormalisedLines()
{
    QCOMPARE(IniFile().toText(), QByteArray());

    const IniFile ini = IniFile::fromText("; header comment\r\n"
                                          "stray=1\r\n"
                                          "  [ BRAKMOR ]  \r\n"
                                          "\r\n"
                                          "Version = 2.2\r\n"
                                          "# comment\r\n"
                                          "URL=http://host/a?b=c\r\n"
                                          "flag\r\n"
                                          "[Empty]\r\n"
                                          "[Last]\r\n"
                                          "k=v");
    QCOMPARE(ini.toText(),
        QByteArray("[BRAKMOR]\n"
                   "Version=2.2\n"
                   "URL=http://host/a?b=c\n"
                   "flag=\n"
                   "\n"
                   "[Empty]\n"
                   "\n"
                   "[Last]\n"
                   "k=v\n"));
}

// A save asks for the size of its text before it builds it, so that a
// text past the read limit is refused without being made; a text that is
// made takes one piece of its own size, never the room of a doubling.
void TestIniFile::theTextIsCountedBeforeItIsBuilt_data()
{
    // The rows run from no text to a large one, so the counted size must match for empty, small,
    // non-UTF-8 and large texts alike.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("one section") << QByteArray("[Window]\nWidth=640\n");
    QTest::newRow("empty sections and values") << QByteArray("[a]\n\n[b]\nflag=\n\n[c]\nk=\n");
    // The name and value hold UTF-8 sequences of several lengths, so a size counted in characters
    // instead of bytes would be off.
    QTest::newRow("UTF-8 of every length")
        << QByteArray("[Gare \xc3\x89t\xc3\xa9]\nF5_Label_Eng_3=\xe2\x82\xac\xe2\x82\xac \xf0\x9f\x9a\x82\n");
    QTest::newRow("bytes that are no UTF-8")
        << QByteArray("[Gare \xC9t\xE9]\nQuai\xB2=Entr\xE9\x65 \xAB nord \xBB\nvalid=Z\xC3\xBCrich\n");
    // Two thousand keys with values of 1 to 50 x's make a text big enough that a buffer grown by
    // doubling would end with spare capacity.
    QTest::newRow("a label on many engines") << [] {
        QByteArray text = "[Functions]\nPanelSize=22\n";
        for (int address = 1; address <= 2000; ++address)
            text += "F5_Label_Eng_" + QByteArray::number(address) + "=\xe2\x82\xac Horn "
                + QByteArray(1 + address % 50, 'x') + '\n';
        return text;
    }();
}

// Each text must come back byte for byte, textSize must equal its length, and the built array's
// capacity must equal its size, which the test takes to mean nothing beyond the text was
// allocated.
void TestIniFile::theTextIsCountedBeforeItIsBuilt()
{
    QFETCH(QByteArray, text);
    const IniFile ini = IniFile::fromText(text);
    const QByteArray built = ini.toText();
    QCOMPARE(built, text);
    QCOMPARE(ini.textSize(), qint64(text.size()));
    QCOMPARE(built.capacity(), built.size());

    // Written anew, with values that are changed, added and taken out.
    IniFile changed = IniFile::fromText(text);
    // The edits add multi-byte text, replace a value with a longer one, delete a key and add a
    // lone high surrogate, which has no UTF-8 form; the count must still match what toText writes.
    changed.writeString(QStringLiteral("Added"), QStringLiteral("Name"), QString(40, QChar(0x20AC)));
    changed.writeString(QStringLiteral("Window"), QStringLiteral("Width"), QStringLiteral("1280"));
    changed.deleteKey(QStringLiteral("a"), QStringLiteral("flag"));
    changed.writeString(QStringLiteral("Lone"), QStringLiteral("Half"), QString(QChar(0xD800)));
    const QByteArray again = changed.toText();
    QCOMPARE(changed.textSize(), qint64(again.size()));
    QCOMPARE(again.capacity(), again.size());
}

// Parsing toText's output must give the same sections, keys and values in the same order, and a
// second toText must give the same bytes, so the output is a fixed point.
void TestIniFile::roundTripKeepsEverySectionKeyAndValue()
{
    const IniFile first = IniFile::fromText("[Layout]\r\n"
                                            "Name = Main line\r\n"
                                            "List=1,2,3\r\n"
                                            "Quoted=\"a b\"\r\n"
                                            "[Empty]\r\n"
                                            "[layout]\r\n"
                                            "Extra=%x%\r\n"
                                            "; dropped\r\n"
                                            "[Timetable]\r\n"
                                            "Start=06:00\r\n"
                                            "flag\r\n");
    const IniFile second = IniFile::fromText(first.toText());

    QCOMPARE(dump(second), dump(first));
    // [layout] merges into Layout, so Extra follows Quoted, Empty stays second, and the bare flag
    // gains an explicit empty value.
    QCOMPARE(dump(first),
        QStringList({"[Layout]", "Name=Main line", "List=1,2,3", "Quoted=\"a b\"", "Extra=%x%", "[Empty]",
            "[Timetable]", "Start=06:00", "flag="}));
    QCOMPARE(second.toText(), first.toText());
}

// A hand-edited file in Latin-1 goes back byte for byte while nobody
// changes it; a value written anew is UTF-8.
void TestIniFile::bytesThatAreNoUtf8AreWrittenBackAsTheyWere()
{
    const QByteArray text = "[Gare \xC9t\xE9]\nQuai\xB2=Entr\xE9\x65 \xAB nord \xBB\nvalid=Z\xC3\xBCrich\n";
    IniFile ini = IniFile::fromText(text);
    // Untouched, the non-UTF-8 bytes in the section name, key and value all come back exactly.
    QCOMPARE(ini.toText(), text);
    QCOMPARE(ini.sections().size(), 1);
    const QString section = ini.sections().constFirst();
    const QString key = ini.keys(section).constFirst();
    // Appending to the value read keeps its old bytes: the unchanged part is written back as the
    // original bytes, not re-encoded.
    ini.writeString(section, key, ini.readString(section, key, {}) + QStringLiteral("!"));
    QVERIFY(ini.toText().contains("Quai\xB2=Entr\xE9\x65 \xAB nord \xBB!\n"));
    // A wholly new value from a QString is written as UTF-8, while the section name and key keep
    // their original bytes.
    ini.writeString(section, key, QStringLiteral("Entr\u00e9e"));
    QCOMPARE(ini.toText(), QByteArray("[Gare \xC9t\xE9]\nQuai\xB2=Entr\xC3\xA9\x65\nvalid=Z\xC3\xBCrich\n"));
}

// Names in any case find the stored section or key; a removal keeps the order of what remains, and
// later lookups still work.
void TestIniFile::eraseSectionAndDeleteKeyIgnoreCase()
{
    IniFile ini = IniFile::fromText("[a]\nx=1\ny=2\nz=3\n[b]\nk=v\n[c]\nm=n\n");

    ini.eraseSection("B");
    QCOMPARE(ini.sections(), QStringList({"a", "c"}));
    QCOMPARE(ini.readString("b", "k", missing), missing);
    QCOMPARE(ini.readString("c", "m", missing), "n"); // later sections still found after the removal

    ini.deleteKey("A", "Y");
    QCOMPARE(ini.keys("a"), QStringList({"x", "z"}));
    QCOMPARE(ini.readString("a", "z", missing), "3");
    QCOMPARE(ini.readString("a", "y", missing), missing);

    // Removing what is not there changes nothing.
    ini.deleteKey("a", "nope");
    ini.deleteKey("nope", "x");
    ini.eraseSection("nope");
    // One empty line stands between a and c, and nothing of b's text is left.
    QCOMPARE(ini.toText(), QByteArray("[a]\nx=1\nz=3\n\n[c]\nm=n\n"));

    // Written again, a removed entry is new and goes to the end.
    ini.writeString("a", "y", "again");
    ini.writeString("b", "k", "back");
    // Re-added entries don't get their old place back: y follows z and b follows c.
    QCOMPARE(ini.keys("a"), QStringList({"x", "z", "y"}));
    QCOMPARE(ini.sections(), QStringList({"a", "c", "b"}));

    // A section whose keys are all gone is still there.
    ini.deleteKey("c", "m");
    QVERIFY(ini.sectionExists("c"));
    QVERIFY(ini.keys("c").isEmpty());
    // An emptied section is still written as its header followed by the separating empty line.
    QCOMPARE(ini.toText(), QByteArray("[a]\nx=1\nz=3\ny=again\n\n[c]\n\n[b]\nk=back\n"));
}

// clear drops every section but keeps the file name, so a later updateFile writes only the new
// content to the same path.
void TestIniFile::clearKeepsTheFileName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("layout.dsf");
    QVERIFY(writeAll(path, "[a]\nk=v\n"));

    IniFile ini(path);
    ini.clear();
    QVERIFY(ini.sections().isEmpty());
    QCOMPARE(ini.readString("a", "k", missing), missing);
    QCOMPARE(ini.fileName(), path);

    ini.writeString("b", "j", "w");
    QVERIFY(ini.updateFile());
    // The old [a] section is gone from the file, so the save writes the whole object and does not
    // merge with what the file held.
    QCOMPARE(readAll(path), QByteArray("[b]\nj=w\n"));
}

// The file has CRLF ends and no end on its last line, so reading through a path must parse the
// whole text just as fromText does.
void TestIniFile::constructorReadsFileWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("timetable.ttf");
    QVERIFY(writeAll(path, "[Train 1]\r\nFrom=A\r\nTo=B\r\n\r\n[Train 2]\r\nFrom=C\r\nTo=D"));

    const IniFile ini(path);
    QCOMPARE(ini.fileName(), path);
    QCOMPARE(ini.sections(), QStringList({"Train 1", "Train 2"}));
    QCOMPARE(ini.readString("Train 1", "To", missing), "B");
    QCOMPARE(ini.readString("Train 2", "To", missing), "D");
}

// A path to a file that doesn't exist gives an empty object that keeps the path; the file appears
// only when updateFile runs.
void TestIniFile::missingFileGivesEmptyObjectThatCanBeSaved()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("new.dsf");

    IniFile ini(path);
    QCOMPARE(ini.fileName(), path);
    QVERIFY(ini.sections().isEmpty());
    QVERIFY(!QFileInfo::exists(path)); // reading alone creates nothing

    ini.writeInteger("Layout", "Blocks", 12);
    QVERIFY(ini.updateFile());
    QCOMPARE(readAll(path), QByteArray("[Layout]\nBlocks=12\n"));
}

// The save has to write a new file and rename it over the path: a second hard link then keeps the
// old text, the new file has no leftover tail, and no temporary file remains.
void TestIniFile::saveReplacesTheFileByRename()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("layout.dsf");
    const QString otherName = dir.filePath("other-name.dsf");
    const QByteArray old("[Old]\nLong=a value much longer than anything written afterwards\n");
    QVERIFY(writeAll(path, old));
    // A second name for the same file: writing in place would change what it shows, a rename does not.
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(otherName).constData()), 0);

    IniFile ini(path);
    ini.eraseSection("Old");
    ini.writeString("New", "k", "v");
    QVERIFY(ini.updateFile());

    QCOMPARE(readAll(path), QByteArray("[New]\nk=v\n")); // whole: nothing of the longer old text remains
    QCOMPARE(readAll(otherName), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        QStringList({"layout.dsf", "other-name.dsf"})); // no temporary file left behind
}

void TestIniFile::failedSaveKeepsThePreviousFile_data()
{
    // failure picks how the save is made to fail; valueLength sets the size of a value added
    // before the save, which makes the text far larger than the 64-byte limit set below.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("valueLength");

    // The size limit cuts the write short for any user: a small text fails when the write buffer is
    // flushed, a large one on its way past the buffer. The read-only directory fails the save at the
    // start, but root ignores permission bits.
    QTest::newRow("buffered write cut short") << "size limit" << 4096;
    QTest::newRow("large write cut short") << "size limit" << 256 * 1024;
    QTest::newRow("read-only directory") << "read-only" << 4096;
}

// After a failed save the previous file must be unchanged, no temporary file may remain, and the
// object must still hold its change so a retry succeeds.
void TestIniFile::failedSaveKeepsThePreviousFile()
{
    QFETCH(QString, failure);
    QFETCH(int, valueLength);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("layout.dsf");
    const QByteArray old("[Old]\nk=v\n");
    QVERIFY(writeAll(path, old));

    IniFile ini(path);
    const QString longValue(valueLength, u'x');
    ini.writeString("Old", "long", longValue);

    bool saved = true;
    if (failure == "size limit") {
        // The current limits are read first so the same struct can restore them; only the soft
        // limit drops, to 64 bytes, well below either new text with its thousands of value
        // characters.
        rlimit previous {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit small = previous;
        small.rlim_cur = 64;
        // Past the limit a write fails with EFBIG instead of killing the process, once SIGXFSZ is ignored.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        saved = ini.updateFile();
        // Limit and handler are restored right after the save and before any check, so a failing
        // check can't leave the process unable to write files.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    } else {
        // QSKIP ends the slot here, before any permission is changed.
        if (geteuid() == 0)
            QSKIP("Running as root, which writes into read-only directories.");
        // Restored however this ends, so the temporary directory can still be removed.
        const auto writable = qScopeGuard([&] {
            QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        // Without write permission on the directory no new file can be made in it, so a save that
        // first creates a file beside the target fails at once.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        saved = ini.updateFile();
    }

    QVERIFY(!saved);
    QCOMPARE(readAll(path), old);
    // Hidden files are listed too, so a leftover dot-named temporary file would fail the check.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"layout.dsf"}));

    // Nothing was lost in memory: once the cause is gone, the same object saves.
    QVERIFY(ini.updateFile());
    // A fresh object reads the file, showing that the value written before the failure reached the
    // disk on the retry.
    QCOMPARE(IniFile(path).readString("Old", "long", missing), longValue);
}

// updateFile must not create the missing parent directory: the save fails and the directory stays
// absent.
void TestIniFile::saveIntoMissingDirectoryFails()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("missing/layout.dsf");

    IniFile ini(path);
    ini.writeString("a", "k", "v");
    QVERIFY(!ini.updateFile());
    QVERIFY(!QFileInfo::exists(dir.filePath("missing")));
}

// An object made from text, like a default-built one, has an empty file name, and updateFile
// returns false instead of writing anywhere.
void TestIniFile::objectFromTextHasNoFileToSave()
{
    const IniFile ini = IniFile::fromText("[BRAKMOR]\nVersion=2.2\n");
    QVERIFY(ini.fileName().isEmpty());
    QVERIFY(!ini.updateFile());
    QVERIFY(!IniFile().updateFile());
}

} // namespace

// Runs the tests with a QCoreApplication and no GUI; the included moc output supplies the
// meta-object code through which the private slots are found.
QTEST_GUILESS_MAIN(TestIniFile)
#include "test_ini_file.moc"
