/*
 * Checks the CV file format with data-driven Qt tests. ParseCVFileLine sorts one line into a
 * write, a maker line, a blank or anything else, and gives the write command for a write.
 * CVFileLines splits raw bytes into lines on any common line end. CVFileText turns read replies
 * into file text. The last test chains all three, so that text saved from replies parses back into
 * the commands that restore them.
 */
#include "cv_file.h"

#include <QTest>

using Link::CVReply;
using Service::CVFileEntry;

// Lets the entry kind serve as a column type in the data tables below.
Q_DECLARE_METATYPE(Service::CVFileEntry::Kind)

namespace {

class TestCvFile : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a raw line, the kind it parses as, and its write command, which is empty for
    // every kind but Write.
    void lines_data()
    {
        using Kind = CVFileEntry::Kind;
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("saved reply") << QByteArray("CV1=3") << Kind::Write << QByteArray("WV1=3");
        // A trailing carriage return is dropped, and blanks around the parts and around '=' are
        // allowed.
        QTest::newRow("saved reply with carriage return")
            << QByteArray("CV29=6\r") << Kind::Write << QByteArray("WV29=6");
        QTest::newRow("blanks around the parts")
            << QByteArray("  CV 17 = 195  ") << Kind::Write << QByteArray("WV17=195");
        // Leading zeros are dropped in the command, so CV007=009 becomes WV7=9.
        QTest::newRow("leading zeros") << QByteArray("CV007=009") << Kind::Write << QByteArray("WV7=9");
        QTest::newRow("highest CV") << QByteArray("CV1024=255") << Kind::Write << QByteArray("WV1024=255");
        // Any CV 8 line is Maker and gives no command, even with a zero or blanks in it.
        QTest::newRow("maker") << QByteArray("CV8=8") << Kind::Maker << QByteArray();
        QTest::newRow("maker with a zero") << QByteArray("CV08=8") << Kind::Maker << QByteArray();
        QTest::newRow("maker with blanks") << QByteArray("CV8 = 8") << Kind::Maker << QByteArray();
        // A line of only blanks, tabs or carriage returns counts as Blank, like an empty one.
        QTest::newRow("empty") << QByteArray() << Kind::Blank << QByteArray();
        QTest::newRow("blanks only") << QByteArray(" \t\r") << Kind::Blank << QByteArray();
        QTest::newRow("comment") << QByteArray("# my decoder") << Kind::Other << QByteArray();
        QTest::newRow("a command") << QByteArray("PA0") << Kind::Other << QByteArray();
        QTest::newRow("a write command") << QByteArray("WV8=8") << Kind::Other << QByteArray();
        // The accepted bounds are CV 1 to 1024 and values 0 to 255. Signs, missing parts, trailing
        // text, lower case and overflowing numbers all give Other.
        QTest::newRow("CV 0") << QByteArray("CV0=1") << Kind::Other << QByteArray();
        QTest::newRow("CV 1025") << QByteArray("CV1025=1") << Kind::Other << QByteArray();
        QTest::newRow("value 256") << QByteArray("CV1=256") << Kind::Other << QByteArray();
        QTest::newRow("negative value") << QByteArray("CV1=-1") << Kind::Other << QByteArray();
        QTest::newRow("signed number") << QByteArray("CV+1=1") << Kind::Other << QByteArray();
        QTest::newRow("no value") << QByteArray("CV1=") << Kind::Other << QByteArray();
        QTest::newRow("no equals sign") << QByteArray("CV1") << Kind::Other << QByteArray();
        // Text after a line feed makes the whole line Other, so one line carries at most one
        // command.
        QTest::newRow("something behind") << QByteArray("CV1=3\nPA0") << Kind::Other << QByteArray();
        QTest::newRow("two values") << QByteArray("CV1=3=4") << Kind::Other << QByteArray();
        QTest::newRow("lower case") << QByteArray("cv1=3") << Kind::Other << QByteArray();
        QTest::newRow("blank inside a number") << QByteArray("CV1 0=3") << Kind::Other << QByteArray();
        QTest::newRow("huge number") << QByteArray("CV99999999999=3") << Kind::Other << QByteArray();
    }

    void lines()
    {
        QFETCH(QByteArray, line);
        QFETCH(CVFileEntry::Kind, kind);
        QFETCH(QByteArray, command);
        const CVFileEntry entry = ParseCVFileLine(line);
        QCOMPARE(entry.kind, kind);
        QCOMPARE(entry.command, command);
    }

    // CR, LF and CR LF each end one line, while LF then CR counts as two ends. A final end adds no
    // empty line, and no bytes give no lines.
    void lineEnds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::newRow("line feeds") << QByteArray("a\nb\n") << QByteArrayList {"a", "b"};
        QTest::newRow("no end at the end") << QByteArray("a\nb") << QByteArrayList {"a", "b"};
        QTest::newRow("carriage return and line feed")
            << QByteArray("a\r\nb\r\n") << QByteArrayList {"a", "b"};
        QTest::newRow("carriage returns alone") << QByteArray("a\rb\r") << QByteArrayList {"a", "b"};
        QTest::newRow("mixed") << QByteArray("a\r\r\nb\nc") << QByteArrayList {"a", "", "b", "c"};
        QTest::newRow("empty lines") << QByteArray("a\n\nb") << QByteArrayList {"a", "", "b"};
        QTest::newRow("line feed and carriage return")
            << QByteArray("a\n\rb") << QByteArrayList {"a", "", "b"};
        QTest::newRow("one empty line") << QByteArray("\r\n") << QByteArrayList {""};
        QTest::newRow("nothing") << QByteArray() << QByteArrayList {};
    }

    void lineEnds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArrayList, lines);
        QCOMPARE(CVFileLines(bytes), lines);
    }

    // CV 8 is saved but parses to an empty command, so a restore never writes it. An empty reply
    // list gives empty text.
    void aSavedFileReadsBackLineForLine()
    {
        const QList<CVReply> answers {{1, 3}, {7, 42}, {8, 13}, {29, 6}, {1024, 255}};
        const QByteArray text = CVFileText(answers);
        QCOMPARE(text, QByteArray("CV1=3\nCV7=42\nCV8=13\nCV29=6\nCV1024=255\n"));
        QByteArrayList commands;
        for (const QByteArray &line : CVFileLines(text))
            commands << ParseCVFileLine(line).command;
        QCOMPARE(commands, (QByteArrayList {"WV1=3", "WV7=42", "", "WV29=6", "WV1024=255"}));
        QCOMPARE(CVFileText({}), QByteArray());
    }
};

} // namespace

// No widgets are involved, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestCvFile)
#include "test_cv_file.moc"
