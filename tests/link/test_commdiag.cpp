/*
 * Tests the communications log window through the program's global CommDiagForm, and through
 * ComPortForm's link where traffic has to pass the real send and read paths. Each test starts from
 * a new WindowFixture made in init, and the tests expect the log to hold only the title line at
 * that point. Link tests open the link onto a pseudo-terminal run by ScriptedController, send
 * commands through ComPortForm, feed it lines, read them back, and compare Lines() with what went
 * out and came in. Most checks also compare the memo's block count with the log's line count, so
 * the shown text and the counted log stay in step.
 */
#include "brakmor_start.h"
#include "commdiag.h"
#include "commport.h"
#include "protocol.h"
#include "scripted_controller.h"
#include "track_form.h"
#include "ui_commdiag.h"
#include "window_fixture.h"
#include "windows.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using Link::ControllerLink;

namespace {

// The first line of a new log. Copy puts it first on the clipboard, and the cap removes it like
// any other line.
const QString Title = QStringLiteral("Vorlok DIAGNOSTICS");

using Call = QPair<QByteArray, bool>; // a text handed to the log, and whether it was sent

// A QtTest suite: each private slot is one test, a _data slot gives its rows, and init and cleanup
// run around every test.
class TestCommdiag : public QObject
{
    Q_OBJECT

private:
    // Made in init and destroyed in cleanup, so no state it holds carries over into the next test.
    std::unique_ptr<WindowFixture> fixture; // the window shows no box of its own
    // Set only by openSerialLink and reset in cleanup, so a pseudo-terminal opened by one test
    // never reaches the next.
    std::unique_ptr<ScriptedController> controller;

    // The memo whose document is compared with the log: one block per log line.
    static QPlainTextEdit *memo() { return CommDiagForm->form()->memDiag; }

    // A received text is trimmed and always adds one line, even when it is empty.
    static void logReceived(const QByteArray &line) { CommDiagForm->LogTraffic(line, false); }

    static void fill(int lines)
    {
        for (int i = 1; i <= lines; ++i)
            logReceived("line " + QByteArray::number(i));
    }

    // Each line of the log is one line of the memo, whatever it holds.
    static void compareMemoWithLog()
    {
        // Lines() and LineCount() must agree whether or not anything has been shown.
        const QStringList lines = CommDiagForm->Lines();
        QCOMPARE(CommDiagForm->LineCount(), lines.size());
        // An empty QTextDocument still has one block, so for a log of zero lines the block count
        // would be 1 against 0 and is not compared.
        if (!lines.isEmpty())
            QCOMPARE(memo()->document()->blockCount(), lines.size());
    }

    // Opens the link straight onto a pseudo-terminal, as a serial connect would.
    bool openSerialLink()
    {
        // Null when no pseudo-terminal can be made; the test then fails through QVERIFY on the
        // false return.
        controller = ScriptedController::pty(ComPortForm->link());
        if (!controller)
            return false;
        // The link's serial handle is set by hand, and IsWifi cleared, so sends and reads go
        // through the serial path to the pseudo-terminal.
        ComPortForm->link().SerialHandle = OpenSerialPort(controller->devicePath());
        ComPortForm->link().IsWifi = false;
        // True only when OpenSerialPort gave a usable handle.
        return ComPortForm->link().SerialHandle != InvalidHandle;
    }

private slots:
    // A new fixture for every test, so each starts from the state the fixture sets up.
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        // The log under test is the window itself, not the fixture's recorder in front of it.
        ComPortForm->link().setTrafficLog(CommDiagForm.get());
    }

    // The dialog check is read before the fixture goes and is asserted only after both resets. A
    // failing check therefore still tears down the fixture and the pseudo-terminal.
    void cleanup()
    {
        QString report;
        const bool answered = fixture->dialogsAnswered(&report);
        fixture.reset();
        controller.reset();
        QVERIFY2(answered, qPrintable(report));
    }

    // What a reading logs shows at its end in one change of the memo, and
    // the log is then line for line what it is when each text is shown as
    // it comes: the cap, empty lines, sent texts of several commands and
    // an empty or cleared log alike.
    void aBatchEndsWithTheLogThatLineByLineLoggingGives_data()
    {
        QTest::addColumn<int>("before"); // lines logged first, one by one; -1: the log cleared, -2: cleared, then an empty line
        QTest::addColumn<QList<Call>>("batch");
        QTest::addColumn<bool>("noTrim");
        // Builds calls numbered from "from": every 7th is a sent text of three commands, every
        // 11th a lone carriage return, every 13th an empty received line, and the others status
        // lines. The earlier test wins, so 77 is the sent text and 143 (11 times 13) is the
        // carriage return.
        const auto lines = [](int count, int from = 1) {
            QList<Call> calls;
            for (int n = from; n < from + count; ++n) {
                if (n % 7 == 0)
                    calls.append({"M0\nM0\n?VER\n", true});
                else if (n % 11 == 0)
                    calls.append({"\r", false});
                else if (n % 13 == 0)
                    calls.append({"", false});
                else
                    calls.append({"TS:AB " + QByteArray::number(n) + "\r", false});
            }
            return calls;
        };
        // Five status lines onto the title line: no trimming in either log.
        QTest::newRow("a few lines after the first line") << 0 << lines(5) << false;
        // 250 lines first and 450 more go far past the 200-line cap, so the batch has to trim as
        // it goes, exactly as the one-by-one log does.
        QTest::newRow("a full log, and a batch past the cap") << 250 << lines(450) << false;
        QTest::newRow("a full log, and a batch of one") << 250 << lines(1) << false;
        // Begins from a log of zero lines after a clear.
        QTest::newRow("a cleared log") << -1 << lines(300) << false;
        // Begins from a log whose only line is empty.
        QTest::newRow("a log of one empty line") << -2 << lines(3) << false;
        // NoTrim is set only after the 150 lines, so the cap is lifted for the batch alone.
        QTest::newRow("without the cap") << 150 << lines(300) << true;
        // BeginBatch and EndBatch with nothing between them must leave the memo as it was.
        QTest::newRow("an empty batch") << 10 << QList<Call> {} << false;
    }

    void aBatchEndsWithTheLogThatLineByLineLoggingGives()
    {
        QFETCH(int, before);
        QFETCH(QList<Call>, batch);
        QFETCH(bool, noTrim);
        // Two local windows rather than the global one: one shows each text as it comes, the other
        // inside a batch, and both get the same setup.
        TCommDiagForm oneByOne;
        TCommDiagForm batched;
        for (TCommDiagForm *log : {&oneByOne, &batched}) {
            // Status traffic is ignored by default; here it is logged, so the status lines of the
            // batch count.
            log->pumoIgnoreTSMessages->setChecked(false);
            // -1 clears the log; -2 clears it and then logs one empty line. The loop below runs
            // only for positive values.
            if (before < 0)
                log->ClearLog();
            if (before == -2)
                log->LogTraffic("", false);
            for (int n = 1; n <= before; ++n)
                log->LogTraffic("line " + QByteArray::number(n), false);
            // Set after the lines logged first, so NoTrim applies only to the batch.
            log->NoTrim = noTrim;
        }
        for (const Call &call : batch)
            oneByOne.LogTraffic(call.first, call.second);
        QTextDocument *memo = batched.form()->memDiag->document();
        // The memo as it was before the batch, to show the batch changes nothing in it until
        // EndBatch.
        const int blocksBefore = memo->blockCount();
        const QString textBefore = memo->toPlainText();
        batched.BeginBatch();
        for (const Call &call : batch)
            batched.LogTraffic(call.first, call.second);
        // Nothing of it is in the memo yet, but the log counts it.
        QCOMPARE(memo->blockCount(), blocksBefore);
        QCOMPARE(memo->toPlainText(), textBefore);
        // The line count is already up to date during the batch, though the memo is not.
        QCOMPARE(batched.LineCount(), oneByOne.LineCount());
        batched.EndBatch();
        QCOMPARE(batched.Lines(), oneByOne.Lines());
        QCOMPARE(batched.LineCount(), oneByOne.LineCount());
        QCOMPARE(memo->blockCount(), oneByOne.form()->memDiag->document()->blockCount());
        // The batched change leaves no undo step behind.
        QCOMPARE(memo->availableUndoSteps(), 0);
        // Logging goes on one by one after it.
        oneByOne.LogTraffic("OK", false);
        batched.LogTraffic("OK", false);
        QCOMPARE(memo->blockCount(), oneByOne.form()->memDiag->document()->blockCount());
        QCOMPARE(batched.Lines(), oneByOne.Lines());
    }

    // A tick's reading of a busy controller, with a command its handler
    // sends between the lines: the memo changes once, after the reading,
    // and shows the texts in the order they came and went.
    void theLinesOfAReadingReachTheLogTogetherAfterIt()
    {
        // Fails when no pseudo-terminal could be opened.
        QVERIFY(openSerialLink());
        CommDiagForm->pumoIgnoreTSMessages->setChecked(false);
        // From an empty log, so Lines() must equal the expected list exactly.
        CommDiagForm->ClearLog();
        QByteArray burst;
        // Thirty status lines in one send, so a single reading finds them all waiting.
        for (int n = 1; n <= 30; ++n)
            burst += "TS:AB " + QByteArray::number(n) + '\n';
        controller->send(burst);
        controller->serve(ComPortForm->link());
        QTextDocument *memo = CommDiagForm->form()->memDiag->document();
        QStringList expected;
        int handled = 0;
        // The handler records each line, and the command it sends, in the order the log should
        // show them.
        ControllerLink::ReadWaitingLines([](QByteArray &line) { return ComPortForm->ReadLine(line); },
            [&](const QByteArray &line) {
                expected.append(QString::fromLatin1(line));
                // The memo is left as it was while the reading goes on.
                if (memo->characterCount() > 1)
                    return false;
                // After every 10th line a command is sent, and its "Q" is expected right after
                // that line.
                if (++handled % 10 == 0) {
                    ComPortForm->SendCommand(CmdQueryEngine);
                    expected.append(QStringLiteral("Q"));
                }
                return true;
            });
        // All 30 lines were handled, so the memo stayed empty all through the reading.
        QCOMPARE(handled, 30);
        // The received lines and the sent commands are interleaved in the order they came and
        // went.
        QCOMPARE(CommDiagForm->Lines(), expected);
    }

    void startsWithTheTitleLineAndIgnoringStatusTraffic()
    {
        // The window title differs from the title line the log starts with.
        QCOMPARE(CommDiagForm->windowTitle(), QStringLiteral("Vorlok Communications"));
        QCOMPARE(CommDiagForm->Lines(), QStringList {Title});
        QVERIFY(!CommDiagForm->NoTrim);
        QVERIFY(memo()->isReadOnly());
        QCOMPARE(memo()->lineWrapMode(), QPlainTextEdit::NoWrap);

        QStringList captions;
        for (QAction *item : CommDiagForm->pumuCommDiag->actions())
            captions << item->text();
        // The context menu's items, in their order.
        QCOMPARE(captions,
            (QStringList {"Clear", "Copy", "Close", "Freeze", "Show Receive From Controller Only",
                "Ignore Track Status Messages", "Send LPB Query", "Send CST Query", "Send ADC Query",
                "Send Amp Query"}));
        QVERIFY(!CommDiagForm->pumoFreeze->isChecked());
        QVERIFY(!CommDiagForm->pumoRxOnly->isChecked());
        QVERIFY(CommDiagForm->pumoIgnoreTSMessages->isChecked());
        // The four query items stay hidden until a showing finds an ADC or debug mode.
        for (QAction *query : {CommDiagForm->pumoSendLPBQuery, CommDiagForm->pumoSendCSTQuery,
                 CommDiagForm->pumoSendADCQuery, CommDiagForm->pumoSendAmpQuery})
            QVERIFY(!query->isVisible());
    }

    void eachTextBecomesLogLinesByTheRules_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("ignoreStatus");
        QTest::addColumn<QStringList>("added");

        // Sent texts are split at line feeds; the parts stay as they are, the rest is trimmed.
        QTest::newRow("version query: three lines")
            << QByteArray("M0\nM0\n?VER\n") << true << true << QStringList {"M0", "M0", "?VER"};
        QTest::newRow("single character") << QByteArray("Q") << true << true << QStringList {"Q"};
        QTest::newRow("stop twice in one text") << QByteArray("00") << true << true << QStringList {"00"};
        QTest::newRow("empty parts add nothing")
            << QByteArray("\n\nE3\n\n") << true << true << QStringList {"E3"};
        // Parts ended by a line feed keep their spaces and carriage returns; only the tail after
        // the last line feed is trimmed, so "\tJQ \r" gives "JQ".
        QTest::newRow("parts unchanged, the rest trimmed") << QByteArray("  AR=3 \nFR=0\r\n\tJQ \r") << true
                                                           << true << QStringList {"  AR=3 ", "FR=0\r", "JQ"};
        // The tail " " trims to nothing, yet still adds an empty line.
        QTest::newRow("blank rest adds an empty line")
            << QByteArray("E3\n ") << true << true << QStringList {"E3", ""};
        // An empty sent text adds no line, unlike an empty received one.
        QTest::newRow("empty text") << QByteArray() << true << true << QStringList {};

        // Received lines are trimmed, and even an empty one adds a line.
        QTest::newRow("carriage return goes") << QByteArray("OK\r") << false << true << QStringList {"OK"};
        QTest::newRow("carriage return alone") << QByteArray("\r") << false << true << QStringList {""};
        QTest::newRow("empty line") << QByteArray() << false << true << QStringList {""};
        QTest::newRow("control characters both ends")
            << QByteArray("\x01 CV1=3 \x1f\r") << false << true << QStringList {"CV1=3"};
        // Only ends are trimmed: a carriage return inside a line stays, and the line is not split
        // there.
        QTest::newRow("carriage return inside stays one line")
            << QByteArray("AB\rCD") << false << true << QStringList {"AB\rCD"};
        // Markup reaches the memo as plain text.
        QTest::newRow("markup is text") << QByteArray("!<b>E1</b> &amp; <img src=x>") << false << true
                                        << QStringList {"!<b>E1</b> &amp; <img src=x>"};
        // Each byte counts as one Latin-1 character, so 0xE9 shows as "é".
        QTest::newRow("bytes above 127")
            << QByteArray("V\xe9rsion") << false << true << QStringList {QStringLiteral("V\u00e9rsion")};

        // Status traffic, sent or received, anywhere in the text.
        QTest::newRow("status query ignored") << QByteArray("?TS\n") << true << true << QStringList {};
        QTest::newRow("status line ignored") << QByteArray("TS:AB 0120") << false << true << QStringList {};
        // One status query anywhere in a sent text drops the whole text, so "PA1" is not logged
        // either.
        QTest::newRow("text holding a status query ignored whole")
            << QByteArray("PA1\n?TS\n") << true << true << QStringList {};
        QTest::newRow("status mark inside a line ignored")
            << QByteArray("xxTS:yy") << false << true << QStringList {};
        QTest::newRow("TS without colon logged")
            << QByteArray("TS AB") << false << true << QStringList {"TS AB"};
        QTest::newRow("split query logged") << QByteArray("?T S\n") << true << true << QStringList {"?T S"};
        QTest::newRow("status query logged when not ignored")
            << QByteArray("PA1\n?TS\n") << true << false << QStringList {"PA1", "?TS"};
        QTest::newRow("status line logged when not ignored")
            << QByteArray("TS:A* 0450\r") << false << false << QStringList {"TS:A* 0450"};
    }

    // The item starts checked, so a single trigger is enough to turn status logging on.
    void eachTextBecomesLogLinesByTheRules()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, sent);
        QFETCH(bool, ignoreStatus);
        QFETCH(QStringList, added);
        if (!ignoreStatus)
            CommDiagForm->pumoIgnoreTSMessages->trigger();
        QCOMPARE(CommDiagForm->pumoIgnoreTSMessages->isChecked(), ignoreStatus);
        CommDiagForm->LogTraffic(text, sent);
        QCOMPARE(CommDiagForm->Lines(), QStringList {Title} + added);
        compareMemoWithLog();
    }

    void capDeletesOneFirstLineBeforeAddingWhenOver200_data()
    {
        QTest::addColumn<int>("filled"); // received lines added after the title line
        QTest::addColumn<bool>("noTrimWhileFilling");
        QTest::addColumn<QList<Call>>("then"); // with the cap active
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");

        QTest::newRow("one line per call settles at 201")
            << 299 << false << QList<Call> {{"last", false}} << 201 << "line 100"
            << "last";
        // Title plus 199 lines is 200, so "last" makes 201 without removing anything.
        QTest::newRow("200 added lines keep the title line")
            << 199 << false << QList<Call> {{"last", false}} << 201 << Title << "last";
        // Title plus 200 lines is 201, so "last" removes the title first.
        QTest::newRow("the title line goes first")
            << 200 << false << QList<Call> {{"last", false}} << 201 << "line 1"
            << "last";
        // Each line of a sent text after its first makes room for itself.
        QTest::newRow("three lines onto 201 give 201")
            << 200 << false << QList<Call> {{"A\nB\nC\n", true}} << 201 << "line 3"
            << "C";
        QTest::newRow("a later call of one line removes one")
            << 200 << false << QList<Call> {{"A\nB\nC\n", true}, {"D", false}} << 201 << "line 4"
            << "D";
        QTest::newRow("texts of two lines again and again settle at 201")
            << 200 << false << QList<Call>(500, {"E3\nQ\n", true}) << 201 << "Q"
            << "Q";
        // 191 lines plus 3 stays under the limit at every step: 194.
        QTest::newRow("three lines with room for them: nothing removed")
            << 190 << false << QList<Call> {{"A\nB\nC\n", true}} << 194 << Title << "C";
        // The text adds no line, yet it still removes one from the 201 held, leaving 200.
        QTest::newRow("a text that adds nothing still removes one")
            << 200 << false << QList<Call> {{"\n", true}} << 200 << "line 1"
            << "line 200";
        // Ignored status traffic neither adds nor removes a line.
        QTest::newRow("an ignored text removes nothing")
            << 200 << false << QList<Call> {{"TS:AB 0120", false}, {"?TS\n", true}} << 201 << Title
            << "line 200";
        // NoTrim during filling keeps all 300 lines and the title.
        QTest::newRow("NoTrim lifts the cap") << 300 << true << QList<Call> {} << 301 << Title << "line 300";
        // Back under the cap, "last" removes only one line from 301, so the log stays at 301 and
        // is not cut to 201.
        QTest::newRow("cap comes back after NoTrim")
            << 300 << true << QList<Call> {{"last", false}} << 301 << "line 1"
            << "last";
    }

    void capDeletesOneFirstLineBeforeAddingWhenOver200()
    {
        QFETCH(int, filled);
        QFETCH(bool, noTrimWhileFilling);
        QFETCH(QList<Call>, then);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        // NoTrim applies only while filling; the calls after it run with the cap.
        CommDiagForm->NoTrim = noTrimWhileFilling;
        fill(filled);
        CommDiagForm->NoTrim = false;
        for (const Call &call : then)
            CommDiagForm->LogTraffic(call.first, call.second);
        const QStringList lines = CommDiagForm->Lines();
        QCOMPARE(lines.size(), count);
        QCOMPARE(lines.constFirst(), first);
        QCOMPARE(lines.constLast(), last);
        compareMemoWithLog();
    }

    void emptyLinesAreLinesOfTheirOwn_data()
    {
        QTest::addColumn<bool>("clearFirst");
        QTest::addColumn<QList<Call>>("calls");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("an empty line, then a line, after a clear")
            << true << QList<Call> {{"", false}, {"X", false}} << QStringList {"", "X"};
        QTest::newRow("several empty lines after a clear")
            << true << QList<Call> {{"", false}, {"\r", false}, {" ", true}, {"X", false}}
            << QStringList {"", "", "", "X"};
        QTest::newRow("an empty line, then a sent text")
            << true << QList<Call> {{"", false}, {"M0\nM0\n", true}} << QStringList {"", "M0", "M0"};
        QTest::newRow("an empty line after the title")
            << false << QList<Call> {{"", false}, {"X", false}} << QStringList {Title, "", "X"};
    }

    void emptyLinesAreLinesOfTheirOwn()
    {
        QFETCH(bool, clearFirst);
        QFETCH(QList<Call>, calls);
        QFETCH(QStringList, lines);
        if (clearFirst)
            CommDiagForm->pumoClear->trigger();
        for (const Call &call : calls)
            CommDiagForm->LogTraffic(call.first, call.second);
        QCOMPARE(CommDiagForm->Lines(), lines);
        compareMemoWithLog();
    }

    void capCountsRightAfterALeadingEmptyLine()
    {
        CommDiagForm->pumoClear->trigger();
        logReceived("");
        fill(300);
        const QStringList lines = CommDiagForm->Lines();
        QCOMPARE(lines.size(), 201);
        QCOMPARE(lines.constFirst(), QStringLiteral("line 100"));
        QCOMPARE(lines.constLast(), QStringLiteral("line 300"));
        compareMemoWithLog();
    }

    void longSessionKeepsNoHistoryOfTheLog()
    {
        // Each added and each deleted line would otherwise stay in the
        // memo's undo history for as long as the program runs.
        QTextDocument *document = memo()->document();
        // 1000 lines under the cap: 201 blocks and no undo steps.
        fill(1000);
        QCOMPARE(document->availableUndoSteps(), 0);
        QCOMPARE(document->blockCount(), 201);
        CommDiagForm->pumoClear->trigger();
        CommDiagForm->NoTrim = true; // as during the hardware test
        // NoTrim lets 300 lines build up after a clear. Then each later line removes one before it
        // is added, so the log stays at 300.
        fill(300);
        CommDiagForm->NoTrim = false;
        fill(1000);
        QCOMPARE(document->availableUndoSteps(), 0);
        QCOMPARE(document->availableRedoSteps(), 0);
        // Undo is turned off for the document, not just emptied.
        QVERIFY(!document->isUndoRedoEnabled());
        QCOMPARE(document->blockCount(), 300);
    }

    void freezeStopsLoggingAndCatchesNothingUp()
    {
        CommDiagForm->pumoFreeze->trigger();
        QVERIFY(CommDiagForm->pumoFreeze->isChecked());
        // Lines logged while frozen are dropped, not kept back for later.
        fill(250); // would also have trimmed
        CommDiagForm->LogTraffic("M1\n", true);
        QCOMPARE(CommDiagForm->Lines(), QStringList {Title});

        CommDiagForm->pumoFreeze->trigger();
        QVERIFY(!CommDiagForm->pumoFreeze->isChecked());
        // After unfreezing only new lines appear; the 250 lines from the frozen time are gone.
        logReceived("after");
        QCOMPARE(CommDiagForm->Lines(), (QStringList {Title, "after"}));
    }

    void clearRemovesTheTitleLineToo()
    {
        fill(3);
        CommDiagForm->pumoClear->trigger();
        // Clear leaves zero lines, so the next text starts the log.
        QCOMPARE(CommDiagForm->Lines(), QStringList {});
        QCOMPARE(CommDiagForm->LineCount(), 0);
        CommDiagForm->LogTraffic("E3\nS5\n", true);
        QCOMPARE(CommDiagForm->Lines(), (QStringList {"E3", "S5"}));
        compareMemoWithLog();

        // After a clear an empty received line is a line of its own.
        CommDiagForm->pumoClear->trigger();
        // A received lone carriage return trims to an empty line, which is the whole log.
        logReceived("\r");
        QCOMPARE(CommDiagForm->Lines(), QStringList {""});
        QCOMPARE(CommDiagForm->LineCount(), 1);
    }

    void copyPutsTheWholeLogOnTheClipboardAndLeavesNothingSelected()
    {
        CommDiagForm->LogTraffic("M0\nM0\n?VER\n", true);
        logReceived("Vorlok V2.1-PI06-\r");
        logReceived("AB\rCD");
        logReceived("<i>x</i>");
        // Something already on the clipboard, to show that Copy replaces it.
        QApplication::clipboard()->setText(QStringLiteral("old"));
        CommDiagForm->pumoCopy->trigger();
        // Lines joined by line feeds with none at the end. The carriage return inside a line is
        // kept, and markup stays as text.
        QCOMPARE(QApplication::clipboard()->text(),
            QStringLiteral("Vorlok DIAGNOSTICS\nM0\nM0\n?VER\nVorlok V2.1-PI06-\nAB\rCD\n<i>x</i>"));
        // Copy takes the whole log without leaving a selection in the memo.
        QVERIFY(!memo()->textCursor().hasSelection());
    }

    void closeHidesAndTheLogGoesOnMeanwhile()
    {
        CommDiagForm->Show();
        QVERIFY(CommDiagForm->isVisible());
        // Receive-only turned on before the window is hidden, to check it survives hiding and
        // showing.
        CommDiagForm->pumoRxOnly->trigger();
        CommDiagForm->pumoClose->trigger();
        QVERIFY(!CommDiagForm->isVisible());
        logReceived("while hidden");
        CommDiagForm->Show();
        // A line logged while the window is hidden is in the log when it is shown again.
        QCOMPARE(CommDiagForm->Lines(), (QStringList {Title, "while hidden"}));
        QVERIFY(CommDiagForm->pumoRxOnly->isChecked());
        QVERIFY(CommDiagForm->pumoIgnoreTSMessages->isChecked());
    }

    void linkLogsWhatItSendsAndReadsUnlessReceiveOnly()
    {
        QVERIFY(openSerialLink());
        // One SendCommand carrying three commands gives three log lines.
        ComPortForm->SendCommand(QByteArray(CmdModeIdle) + CmdModeIdle + CmdReadVersion);
        ComPortForm->SendCommand(CmdWake);
        ComPortForm->SendCommand(CmdWake);
        controller->send("Vorlok V2.1-PI06-\r\n");
        controller->serve(ComPortForm->link());
        QByteArray line;
        ComPortForm->ReadLine(line);
        // Each CmdWake is logged as its own line "Z", after the version query and before the
        // reply.
        QCOMPARE(
            CommDiagForm->Lines(), (QStringList {Title, "M0", "M0", "?VER", "Z", "Z", "Vorlok V2.1-PI06-"}));

        // With receive-only on, only read lines are logged from here.
        CommDiagForm->pumoRxOnly->trigger();
        QVERIFY(CommDiagForm->pumoRxOnly->isChecked());
        CommDiagForm->pumoClear->trigger();
        ComPortForm->SendCommand(CmdModeOperate);
        controller->send("OK\n");
        controller->serve(ComPortForm->link());
        ComPortForm->ReadLine(line);
        // The command went out all the same; only the read line is logged.
        QCOMPARE(controller->received(), QByteArray("M0\nM0\n?VER\nZZM1\n"));
        QCOMPARE(CommDiagForm->Lines(), QStringList {"OK"});

        // Receive-only off again: sent commands are logged again.
        CommDiagForm->pumoRxOnly->trigger();
        ComPortForm->SendCommand("E3\n");
        QCOMPARE(CommDiagForm->Lines(), (QStringList {"OK", "E3"}));
    }

    void queryItemsPutTheirQueryInFrontOfTheNextCommand()
    {
        QVERIFY(openSerialLink());
        // ADC and debug mode are known before Show, so the showing makes all four query items
        // visible.
        ComPortForm->link().HasADC = true;
        ComPortForm->DebugMode = true;
        CommDiagForm->Show();
        for (QAction *query : {CommDiagForm->pumoSendLPBQuery, CommDiagForm->pumoSendCSTQuery,
                 CommDiagForm->pumoSendADCQuery, CommDiagForm->pumoSendAmpQuery}) {
            QVERIFY(query->isVisible());
            query->trigger();
        }
        const ControllerLink &link = ComPortForm->link();
        // Each trigger only sets a flag on the link.
        QVERIFY(link.QueryLPB && link.QueryCST && link.QueryADC && link.QueryAMP);
        // A click sends nothing by itself.
        controller->serve(link);
        QCOMPARE(controller->received(), QByteArray());
        QCOMPARE(CommDiagForm->Lines(), QStringList {Title});

        // The first command after the triggers carries every query in front of it, in the order
        // AMP, ADC, CST, LPB whatever order they were chosen in. The flags are then cleared, so
        // "Q" goes out alone.
        ComPortForm->SendCommand(CmdModeOperate);
        ComPortForm->SendCommand(CmdQueryEngine);
        controller->serve(link);
        QCOMPARE(controller->received(), QByteArray("?AMP\n?ADC\n?CST\n?LPB\nM1\nQ"));
        QVERIFY(!link.QueryLPB && !link.QueryCST && !link.QueryADC && !link.QueryAMP);
        // The log holds the commands as their callers gave them.
        QCOMPARE(CommDiagForm->Lines(), (QStringList {Title, "M1", "Q"}));
    }

    void queryItemsAreShownByWhatWasKnownAtShowing_data()
    {
        QTest::addColumn<bool>("hasAdc");
        QTest::addColumn<bool>("debug");
        QTest::newRow("neither") << false << false;
        QTest::newRow("ADC") << true << false;
        QTest::newRow("debug") << false << true;
        QTest::newRow("both") << true << true;
    }

    void queryItemsAreShownByWhatWasKnownAtShowing()
    {
        QFETCH(bool, hasAdc);
        QFETCH(bool, debug);
        // The ADC item follows HasADC; the other three follow DebugMode.
        const auto compareItems = [](bool adc, bool debugItems) {
            QCOMPARE(CommDiagForm->pumoSendADCQuery->isVisible(), adc);
            QCOMPARE(CommDiagForm->pumoSendLPBQuery->isVisible(), debugItems);
            QCOMPARE(CommDiagForm->pumoSendCSTQuery->isVisible(), debugItems);
            QCOMPARE(CommDiagForm->pumoSendAmpQuery->isVisible(), debugItems);
        };

        // Shown before the controller was known: learning it later changes nothing.
        CommDiagForm->Show();
        // Learned only after the window is showing, so the items still reflect the earlier state.
        ComPortForm->link().HasADC = hasAdc;
        ComPortForm->DebugMode = debug;
        compareItems(false, false);
        // A Show while already visible does not check again.
        CommDiagForm->Show(); // already showing: not shown anew
        compareItems(false, false);

        // Hidden and shown anew, the items now follow what is known.
        CommDiagForm->pumoClose->trigger();
        CommDiagForm->Show();
        compareItems(hasAdc, debug);

        // A later controller without potentiometers takes the item away at the next showing.
        ComPortForm->link().HasADC = false;
        // Changing HasADC while the window is showing changes nothing until the next showing.
        compareItems(hasAdc, debug);
        CommDiagForm->pumoClose->trigger();
        CommDiagForm->Show();
        compareItems(false, debug);
    }

    // The settings line that every connect logs shows whole, without a
    // scroll bar, in the window's own width.
    void theSettingsLineFitsTheWindow()
    {
        // A settings line of the kind logged at connect.
        const QByteArray settings = "CST:0:128:L:9:9:1:1:12800:12800:255";
        logReceived(settings);
        CommDiagForm->Show();
        QVERIFY(QTest::qWaitForWindowExposed(CommDiagForm.get()));
        // The window's height when shown.
        QCOMPARE(CommDiagForm->height(), 316);
        // Polls until the layout has settled: no horizontal scrolling once the line is laid out.
        QTRY_COMPARE(memo()->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(CommDiagForm->Lines().last(), QString::fromLatin1(settings));
    }

    // Opened by a window, it stands beside that window, wherever that
    // window is: to its right, or to its left where the screen ends.
    void opensBesideTheWindowThatAsksForIt()
    {
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        const QRect screen = MainForm->screen()->availableGeometry();
        // Two places with room on the right, and one against the screen's right edge, where the
        // log has to open on the left.
        const QList<QPoint> places {screen.topLeft() + QPoint(10, 20), screen.topLeft() + QPoint(40, 90),
            QPoint(screen.right() + 1 - MainForm->frameGeometry().width(), screen.top() + 30)};
        for (const QPoint &place : places) {
            CommDiagForm->hide();
            MainForm->move(place);
            // Waits until the window system has actually moved the window before the log is asked
            // for.
            QTRY_COMPARE(MainForm->frameGeometry().topLeft(), place);
            MainForm->Image2DblClick();
            QVERIFY(CommDiagForm->isVisible());
            const QRect owner = MainForm->frameGeometry();
            const QRect shown = CommDiagForm->frameGeometry();
            QVERIFY2(!shown.intersects(owner),
                qPrintable(QStringLiteral("at %1,%2").arg(place.x()).arg(place.y())));
            // Whichever side it takes, the log stays on the available screen and shares the
            // owner's top edge.
            QVERIFY(screen.contains(shown));
            QCOMPARE(shown.top(), owner.top());
            // Right beside it, on one side or the other.
            QVERIFY(std::min(std::abs(shown.left() - owner.right()), std::abs(owner.left() - shown.right()))
                < 20);
        }
        // Already showing, it stays where it is.
        const QPoint before = CommDiagForm->pos();
        MainForm->move(places.first());
        MainForm->Image2DblClick();
        QCOMPARE(CommDiagForm->pos(), before);
        CommDiagForm->hide();
        MainForm->hide();
    }

    // Engine windows usually stand right of the window that asks for the
    // log: it opens where it covers none of the program's windows, so a
    // click meant for an engine window's Stop never lands in the log.
    void opensWhereItCoversNoWindowOfTheProgram()
    {
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        const QRect screen = MainForm->screen()->availableGeometry();
        const QPoint place = screen.topLeft() + QPoint(10, 20);
        MainForm->move(place);
        QTRY_COMPARE(MainForm->frameGeometry().topLeft(), place);
        const QRect owner = MainForm->frameGeometry();
        // Two engine windows side by side right of it, then a third below it.
        const QList<QRect> engines {QRect(owner.right() + 4, owner.top(), 200, 300),
            QRect(owner.right() + 208, owner.top(), 200, 300),
            QRect(owner.left(), owner.bottom() + 4, 200, 300)};
        std::vector<std::unique_ptr<QWidget>> shown;
        for (const QRect &engine : engines) {
            // Hidden each round, so the double click opens it anew and chooses its place again.
            CommDiagForm->hide();
            auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
            window->setGeometry(engine);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            shown.push_back(std::move(window));
            MainForm->Image2DblClick();
            QVERIFY(CommDiagForm->isVisible());
            const QRect log = CommDiagForm->frameGeometry();
            QVERIFY(screen.contains(log));
            QVERIFY(!log.intersects(owner));
            for (const auto &other : shown)
                QVERIFY2(!log.intersects(other->frameGeometry()),
                    qPrintable(QStringLiteral("with %1 engine windows, the log at %2,%3 covers one")
                                   .arg(shown.size())
                                   .arg(log.left())
                                   .arg(log.top())));
        }
        CommDiagForm->hide();
        MainForm->hide();
    }

    void staysUsableWhileAWorkWindowIsOpen()
    {
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        CommDiagForm->Show();
        QVERIFY(QTest::qWaitForWindowExposed(CommDiagForm.get()));
        // A top-level window with no parent.
        QVERIFY(CommDiagForm->parentWidget() == nullptr);

        bool checked = false;
        // ShowModal blocks in its own event loop, so the checks run from a zero-delay timer inside
        // that loop.
        QTimer::singleShot(0, [&checked] {
            // Whatever happens here, the work window closes again.
            const auto closeWorkWindow = qScopeGuard([] { TrackForm->Close(); });
            // The track window is the active modal one, modal only to its own window chain.
            QCOMPARE(QApplication::activeModalWidget(), TrackForm.existing());
            QCOMPARE(TrackForm->windowModality(), Qt::WindowModal);
            // With neither parent nor transient parent, the log is outside that chain and is not
            // blocked by the modal window.
            QVERIFY(!CommDiagForm->windowHandle()->transientParent());

            // A real right click on the log, through the window system, opens the menu...
            QWindow *window = CommDiagForm->windowHandle();
            const QPoint onLog
                = memo()->viewport()->mapTo(CommDiagForm.get(), memo()->viewport()->rect().center());
            // The click goes through the QWindow, as a real mouse click would, not straight to the
            // widget.
            QTest::mouseClick(window, Qt::RightButton, {}, onLog);
            QMenu *menu = CommDiagForm->pumuCommDiag;
            QTRY_VERIFY(menu->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            // ...and choosing "Freeze" in it works.
            QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {},
                menu->actionGeometry(CommDiagForm->pumoFreeze).center());
            // The item is checked, so the menu worked while the modal window was open.
            QTRY_VERIFY(CommDiagForm->pumoFreeze->isChecked());
            checked = true;
        });
        TrackForm->ShowModal();
        // Fails if the timer's checks never reached their end.
        QVERIFY(checked);
    }
};

} // namespace

// Builds the QApplication and runs every test slot of the suite in order.
QTEST_MAIN(TestCommdiag)
#include "test_commdiag.moc"
