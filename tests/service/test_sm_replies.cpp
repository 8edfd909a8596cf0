/*
 * Table-driven checks of ParseServiceReply, which turns one raw controller line into a
 * ServiceReply holding an optional track status, an optional CV reading and the dropped, overload
 * and controller-error flags. Each _data slot builds named rows of a line and the fields it should
 * yield. Its paired slot fetches one row, parses the line and compares. It also checks that the
 * kinds of reply the row does not expect stay empty. The slots share no state, so any row can run
 * alone.
 */
#include "sm_replies.h"

#include <QTest>

using Service::ServiceReply;

namespace {

class TestSmReplies : public QObject
{
    Q_OBJECT

private slots:
    // A status line reads "TS:", then the A mark at index 3 and the B mark at index 4, then one
    // character at index 5 that is skipped, then the current text from index 6. A letter means the
    // output is on; '-' or '*' means off, and '*' is also the overload mark.
    void statusLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("overload");
        QTest::addColumn<bool>("aOn");
        QTest::addColumn<bool>("bOn");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("measured");
        QTest::newRow("both powered") << QByteArray("TS:AB 0250") << false << true << true << "250mA" << true;
        QTest::newRow("both marks") << QByteArray("TS:** 250") << true << false << false << "250mA" << true;
        QTest::newRow("one mark is no overload")
            << QByteArray("TS:*B 12") << false << false << true << "12mA" << true;
        QTest::newRow("other mark alone")
            << QByteArray("TS:A* 12") << false << true << false << "12mA" << true;
        QTest::newRow("both off") << QByteArray("TS:-- 0") << false << false << false << "0mA" << true;
        // A current that does not start with a digit is shown as it stands, without "mA", and
        // counts as not measured.
        QTest::newRow("no sensor") << QByteArray("TS:A- NO-INA219") << false << true << false << "NO-INA219"
                                   << false;
        // Text that starts with a digit but is not wholly a number gives "TS ERROR" and still
        // counts as measured, so "25x" and "250\r" both fail.
        QTest::newRow("digits then junk")
            << QByteArray("TS:AB 25x") << false << true << true << "TS ERROR" << true;
        QTest::newRow("carriage return makes the number unreadable")
            << QByteArray("TS:AB 250\r") << false << true << true << "TS ERROR" << true;
        // 99999999999 lies beyond a 32-bit int, so the number fails to read and the row expects
        // "TS ERROR", as it does for junk.
        QTest::newRow("too large") << QByteArray("TS:AB 99999999999") << false << true << true << "TS ERROR"
                                   << true;
        // A leading sign makes the current text rather than a number, so "-5" is shown unchanged
        // and counts as unmeasured.
        QTest::newRow("sign is text") << QByteArray("TS:AB -5") << false << true << true << "-5" << false;
        // Seven characters is the shortest status line that parses; "TS:AB " in otherLines_data,
        // with six, yields no status at all.
        QTest::newRow("seven characters") << QByteArray("TS:AB 7") << false << true << true << "7mA" << true;
        QTest::newRow("sixth character is skipped whatever it is")
            << QByteArray("TS:ABx40") << false << true << true << "40mA" << true;
    }

    void statusLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, overload);
        QFETCH(bool, aOn);
        QFETCH(bool, bOn);
        QFETCH(QString, text);
        QFETCH(bool, measured);
        // A status line must give a status and nothing else; only the overload flag goes along
        // with it.
        const ServiceReply reply = ParseServiceReply(line);
        QVERIFY(reply.status);
        QVERIFY(!reply.cv);
        QVERIFY(!reply.dropped);
        QVERIFY(!reply.controllerError);
        // Both marks, as this window counts an overload.
        QCOMPARE(reply.status->overloadA && reply.status->overloadB, overload);
        QCOMPARE(reply.overload, overload);
        QCOMPARE(reply.status->outputA, aOn);
        QCOMPARE(reply.status->outputB, bOn);
        QCOMPARE(reply.status->CurrentCaption(), text);
        QCOMPARE(reply.status->measured(), measured);
    }

    // A CV line splits at its first '='. Both sides are trimmed of blanks and a carriage return,
    // and the value must lie in 0 to 255. A line that fails these checks sets dropped and carries
    // no CV.
    void cvLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("isCV");
        QTest::addColumn<int>("cv");
        QTest::addColumn<int>("value");
        QTest::newRow("zero") << QByteArray("CV1=0") << false << true << 1 << 0;
        QTest::newRow("top") << QByteArray("CV1=255") << false << true << 1 << 255;
        QTest::newRow("above") << QByteArray("CV1=256") << true << false << 0 << 0;
        QTest::newRow("negative") << QByteArray("CV1=-1") << true << false << 0 << 0;
        QTest::newRow("blanks around both") << QByteArray("CV 70 =  12 ") << false << true << 70 << 12;
        QTest::newRow("carriage return") << QByteArray("CV29=35\r") << false << true << 29 << 35;
        QTest::newRow("speed table first") << QByteArray("CV67=9") << false << true << 67 << 9;
        QTest::newRow("speed table last") << QByteArray("CV94=255") << false << true << 94 << 255;
        QTest::newRow("maker") << QByteArray("CV8=145") << false << true << 8 << 145;
        QTest::newRow("version") << QByteArray("CV7=42") << false << true << 7 << 42;
        QTest::newRow("number not a number") << QByteArray("CVxy=3") << true << false << 0 << 0;
        QTest::newRow("value not a number") << QByteArray("CV3=abc") << true << false << 0 << 0;
        QTest::newRow("empty value") << QByteArray("CV13=") << true << false << 0 << 0;
        // "CV300" has no '=' and "CV1=" has only four characters, so neither is kept or dropped.
        // "CV13=", with five characters, counts as dropped.
        QTest::newRow("no equals sign") << QByteArray("CV300") << false << false << 0 << 0;
        QTest::newRow("too short") << QByteArray("CV1=") << false << false << 0 << 0;
        // The split at the first '=' leaves "4=5" as the value, which is not a number, so the line
        // is dropped.
        QTest::newRow("second equals sign belongs to the value")
            << QByteArray("CV3=4=5") << true << false << 0 << 0;
    }

    void cvLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, dropped);
        QFETCH(bool, isCV);
        QFETCH(int, cv);
        QFETCH(int, value);
        const ServiceReply reply = ParseServiceReply(line);
        QCOMPARE(reply.dropped, dropped);
        QCOMPARE(bool(reply.cv), isCV);
        QVERIFY(!reply.status);
        QVERIFY(!reply.overload);
        QVERIFY(!reply.controllerError);
        // reply.cv is empty when no CV is expected, so its fields are read only for rows that
        // expect one.
        if (isCV) {
            QCOMPARE(reply.cv->cv, cv);
            QCOMPARE(reply.cv->value, value);
        }
    }

    // A line counts as a controller error when it carries '!' and at least one more character; a
    // lone "!" and an empty line count as nothing.
    void otherLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("error");
        QTest::newRow("ok") << QByteArray("OK") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("lone exclamation mark") << QByteArray("!") << false;
        QTest::newRow("controller error") << QByteArray("!Bad value: WV7=1") << true;
        QTest::newRow("two characters") << QByteArray("!x") << true;
        QTest::newRow("short status line") << QByteArray("TS:AB ") << false;
        // A CV-prefixed line with no '=' that holds a '!' is expected to count as a controller
        // error, unlike "CV300", which counts as nothing.
        QTest::newRow("cv line without value that leaves an error behind") << QByteArray("CV!ab") << true;
    }

    void otherLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, error);
        const ServiceReply reply = ParseServiceReply(line);
        QCOMPARE(reply.controllerError, error);
        QVERIFY(!reply.status);
        QVERIFY(!reply.cv);
        QVERIFY(!reply.dropped);
        QVERIFY(!reply.overload);
    }
};

} // namespace

// QTEST_GUILESS_MAIN is enough because the parser needs no widgets.
QTEST_GUILESS_MAIN(TestSmReplies)
#include "test_sm_replies.moc"
