// The reading of a window's tick and the controller-error box, over a real
// socket pair and on a fake clock. The input is a run of steps: the
// controller sends lines (error lines among them), time passes, ticks
// read, the window sends a command, and the controller's end goes (it
// stops sending and may read on, it closes, it closes with commands unread,
// which resets the connection). Each tick reads the lines waiting, in
// order, until none is waiting or the read budget has passed (at least one
// when one waits), every line reaches the communications log once, and the
// error box follows its rule exactly: never two at a time, none within five
// seconds of the last one closing, one for the first error line after that,
// and none lost: the latest line that the quiet kept back is shown with the
// first tick after it (or with the next line, then counted), with the number
// of the others. However the far end goes, the link's own box comes once at
// most, and a controller that only stopped sending still gets every command.
// A command the link could not write is logged as not sent, and only such.

#include "controller_error_box.h"
#include "controller_link.h"
#include "fake_clock.h"
#include "fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <deque>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

using Link::ControllerErrorBox;
using Link::ControllerLink;
using Link::TrafficLog;

namespace {

// Every line the link hands to the communications window, and every
// command.
class LogCheck final : public TrafficLog
{
public:
    void LogTraffic(const QByteArray &text, bool sent) override { (sent ? sentLogged : logged).push_back(text); }
    void LogUnsent(const QByteArray &text) override
    {
        sentLogged.push_back(text);
        ++unsent;
    }
    bool RxOnly() const override { return false; }

    std::deque<QByteArray> logged;
    std::deque<QByteArray> sentLogged;
    int unsent = 0; // of sentLogged, logged as not sent
};

// The box's rule, told over again: when a box is due, and its text. Error
// lines that come while a box is open or within the quiet after one are
// kept: the latest, and how many.
struct BoxRule
{
    std::optional<qint64> closedAt; // when the last box closed
    QByteArray held;
    int heldCount = 0;

    bool mayShow(bool open, qint64 now) const
    {
        return !open && !(closedAt && now - *closedAt < ControllerErrorBox::QuietAfterMs);
    }
    static QString text(const QByteArray &line, int more)
    {
        QString text = QStringLiteral("Controller error: ") + QString::fromLatin1(line);
        if (more > 0)
            text += QStringLiteral(" (and ") + QString::number(more)
                + QStringLiteral(" more since the last box)");
        return text;
    }
    // An error line: the text of the box it opens, or none (then kept).
    std::optional<QString> line(const QByteArray &line, bool open, qint64 now)
    {
        if (!mayShow(open, now)) {
            held = line;
            ++heldCount;
            return std::nullopt;
        }
        const QString shown = text(line, heldCount);
        heldCount = 0;
        return shown;
    }
    // The end of a tick: the text of the box for the line kept, or none.
    std::optional<QString> tick(bool open, qint64 now)
    {
        if (heldCount == 0 || !mayShow(open, now))
            return std::nullopt;
        const QString shown = text(held, heldCount - 1);
        heldCount = 0;
        return shown;
    }
};

constexpr char LinkBoxStart[] = "Vorlok Wifi connection error: ";

// The operator: each box stays open for the time the input says, and a
// line handled while one is open (an engine window's timer, say) asks for
// another box, which must be refused and kept for later.
class Operator final : public AnswerEveryBox
{
public:
    FakeClock *clock = nullptr;
    ControllerErrorBox *box = nullptr;
    BoxRule *rule = nullptr;
    int openMs = 0;
    bool nestedTry = false;
    int shown = 0;
    int linkBoxes = 0;
    bool open = false;
    QString lastText;

    Common::MsgResult messageDlg(const QString &text, Common::MsgKind, Common::MsgButtons) override
    {
        if (text.startsWith(QLatin1String(LinkBoxStart))) {
            // One loss of the link, one box.
            FUZZ_REQUIRE(++linkBoxes == 1);
            return Common::MsgResult::Ok;
        }
        FUZZ_REQUIRE(!open);
        FUZZ_REQUIRE(text.startsWith(QStringLiteral("Controller error: !")));
        open = true;
        ++shown;
        lastText = text;
        if (nestedTry) {
            FUZZ_REQUIRE(!rule->line("!while a box is open", true, clock->monotonicMs()));
            FUZZ_REQUIRE(!box->Show("!while a box is open"));
            FUZZ_REQUIRE(!box->ShowHeld());
        }
        clock->advance(openMs);
        open = false;
        return Common::MsgResult::Ok;
    }
};

// Whether a box comes and what it says, for the rule's expectation and
// what the box did; the box closed now when one came.
void checkBox(
    const std::optional<QString> &expected, bool shown, int shownBefore, Operator &op, BoxRule &rule)
{
    FUZZ_REQUIRE(shown == expected.has_value());
    FUZZ_REQUIRE(op.shown == shownBefore + (shown ? 1 : 0));
    if (!shown)
        return;
    FUZZ_REQUIRE(op.lastText == *expected);
    rule.closedAt = op.clock->monotonicMs();
}

// An error line handled in a tick.
void checkErrorLine(const QByteArray &line, ControllerErrorBox &box, Operator &op, BoxRule &rule)
{
    const int before = op.shown;
    const std::optional<QString> expected = rule.line(line, false, op.clock->monotonicMs());
    checkBox(expected, box.Show(line), before, op, rule);
    FUZZ_REQUIRE(box.Holding() == (rule.heldCount > 0));
}

// The end of a tick, where the windows show a line kept back.
void checkTickEnd(ControllerErrorBox &box, Operator &op, BoxRule &rule)
{
    const int before = op.shown;
    const std::optional<QString> expected = rule.tick(false, op.clock->monotonicMs());
    checkBox(expected, box.ShowHeld(), before, op, rule);
    FUZZ_REQUIRE(box.Holding() == (rule.heldCount > 0));
}

// A line of the controller: no line feed inside; an error line begins
// "!". Most are of a few kinds, numbered, so that an input of a few bytes
// can stand for a stream of thousands of lines.
QByteArray lineText(int kind, FuzzedDataProvider &input, int &counter)
{
    ++counter;
    switch (kind) {
    case 0:
        return "!E" + QByteArray::number(counter);
    case 1:
        return "TS:AB " + QByteArray::number(counter);
    case 2:
        return {}; // a line feed alone
    case 3:
        return "ES:3:" + QByteArray::number(counter % 29) + ":0:0:0:0:0:Y:0";
    default: {
        const std::string text = input.ConsumeRandomLengthString(80);
        QByteArray line(text.data(), qsizetype(text.size()));
        line.replace('\n', ' ');
        return line;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    FakeClock clock;
    ControllerLink link;
    LogCheck log;
    link.setTrafficLog(&log);
    link.WifiSocket = pair[0];
    link.IsWifi = true;
    ControllerErrorBox box;
    static Operator *theOperator = [] {
        auto *made = new Operator;
        Common::Dialogs::setInstance(made);
        return made;
    }();
    Operator &op = *theOperator;
    BoxRule rule;
    op.clock = &clock;
    op.box = &box;
    op.rule = &rule;
    op.shown = 0;
    op.linkBoxes = 0;
    op.open = false;

    FuzzedDataProvider input(data, size);
    std::deque<QByteArray> waiting; // sent, not yet read, empty lines included
    qsizetype bytesWaiting = 0;
    bool inSync = true;
    int counter = 0;
    // The far end: it stopped sending (it may still read), it is closed.
    bool farStopped = false;
    bool farClosed = false;
    QByteArray commandsSent; // by the window, not yet taken in by the far end
    int commandsUnread = 0; // writes since the far end last read
    // Well within what the socket pair holds however small the writes.
    constexpr int FarEndReadsAfter = 32;
    // Reads what reached the far end; while it is open and the link is not
    // lost, that is every command the window sent, in order.
    const auto farEndReads = [&] {
        QByteArray got;
        char chunk[4096];
        for (;;) {
            const ssize_t n = recv(pair[1], chunk, sizeof chunk, MSG_DONTWAIT);
            if (n <= 0)
                break;
            got.append(chunk, n);
        }
        if (!link.ConnectionLost) {
            FUZZ_REQUIRE(got == commandsSent);
            commandsSent.clear();
        }
    };
    for (int step = 0; step < 4000 && inSync && input.remaining_bytes() > 0; ++step) {
        switch (input.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: {
            if (farStopped || farClosed)
                break;
            // Lines from the controller, well within what the socket holds:
            // of many kinds, or a run of one kind.
            const int count = input.ConsumeIntegralInRange<int>(1, 2000);
            const int runKind = input.ConsumeIntegralInRange<int>(-1, 3); // -1: mixed
            for (int n = 0; n < count && bytesWaiting < 32 * 1024; ++n) {
                const int kind = runKind >= 0 ? runKind : input.ConsumeIntegralInRange<int>(0, 4);
                const QByteArray line = lineText(kind, input, counter);
                const QByteArray bytes = line + '\n';
                if (send(pair[1], bytes.constData(), size_t(bytes.size()), MSG_DONTWAIT) != bytes.size()) {
                    inSync = false;
                    break;
                }
                waiting.push_back(line);
                bytesWaiting += bytes.size();
            }
            break;
        }
        case 1:
            clock.advance(input.ConsumeIntegralInRange<int>(0, 6000));
            break;
        case 4: {
            // The window sends a command (a status query, a stop): it is
            // logged whatever became of the link. A controller takes in
            // what it is sent: were the far end never to read, the socket
            // would fill (each small write takes far more of its room than
            // its bytes) and the send block, until an alarm of the fuzzer
            // cut it short and the link rightly took that for a loss.
            if (!farClosed && commandsUnread >= FarEndReadsAfter) {
                farEndReads();
                commandsUnread = 0;
            }
            ++commandsUnread;
            const QByteArray command = input.ConsumeBool() ? QByteArray("?TS\n") : QByteArray("!");
            const bool written = !link.ConnectionLost;
            log.unsent = 0;
            link.SendCommand(command);
            FUZZ_REQUIRE(log.sentLogged.size() == 1 && log.sentLogged.back() == command);
            // As not sent exactly when it was not: the link was lost
            // before, or by this very write.
            FUZZ_REQUIRE(log.unsent == (link.ConnectionLost ? 1 : 0));
            log.sentLogged.clear();
            if (written && !farClosed)
                commandsSent += command;
            // A controller that only stopped sending is not lost by a write.
            if (!farClosed)
                FUZZ_REQUIRE(!link.ConnectionLost);
            break;
        }
        case 5:
            if (farClosed)
                break;
            switch (input.ConsumeIntegralInRange<int>(0, 3)) {
            case 0:
                shutdown(pair[1], SHUT_WR);
                farStopped = true;
                break;
            case 1:
                // Closed with what it took in read: the end of the stream.
                farEndReads();
                close(pair[1]);
                farClosed = true;
                break;
            case 2:
                // Closed with commands unread: the connection is reset.
                close(pair[1]);
                farClosed = true;
                break;
            default:
                farEndReads();
                break;
            }
            break;
        default: {
            // A tick; each line takes the time the input says to handle.
            const int handleMs = input.ConsumeIntegralInRange<int>(0, 3);
            op.openMs = input.ConsumeIntegralInRange<int>(0, 8000);
            op.nestedTry = input.ConsumeBool();
            const qint64 start = clock.monotonicMs();
            const bool anyWaiting = !waiting.empty();
            int calls = 0;
            bool endedEmpty = false; // the reading ended with nothing complete left
            QByteArray lastRead;
            const int read = ControllerLink::ReadWaitingLines(
                [&](QByteArray &line) {
                    // No line is read once the budget has passed.
                    FUZZ_REQUIRE(calls == 0 || clock.monotonicMs() - start < ControllerLink::ReadBudgetMs);
                    ++calls;
                    const std::size_t loggedBefore = log.logged.size();
                    if (!link.ReadLine(line)) {
                        // A lost link reads nothing more: what still waited
                        // with the system is never read.
                        if (link.ConnectionLost)
                            waiting.clear();
                        FUZZ_REQUIRE(waiting.empty());
                        FUZZ_REQUIRE(log.logged.size() == loggedBefore);
                        endedEmpty = true;
                        return false;
                    }
                    // In order, none lost, none twice, each in the log once.
                    FUZZ_REQUIRE(!waiting.empty() && waiting.front() == line);
                    FUZZ_REQUIRE(log.logged.size() == loggedBefore + 1 && log.logged.back() == line);
                    bytesWaiting -= line.size() + 1;
                    waiting.pop_front();
                    lastRead = line;
                    return true;
                },
                [&](const QByteArray &line) {
                    // Only the line just read, and never a line feed alone.
                    FUZZ_REQUIRE(!line.isEmpty() && line == lastRead);
                    clock.advance(handleMs);
                    if (line.startsWith('!'))
                        checkErrorLine(line, box, op, rule);
                    return true;
                });
            FUZZ_REQUIRE(read <= calls);
            // A line waited: at least one was read, unless the link is lost
            // (it reads nothing more). Reading ended with the budget, or
            // with nothing complete left.
            FUZZ_REQUIRE(!anyWaiting || read >= 1 || link.ConnectionLost);
            if (clock.monotonicMs() - start < ControllerLink::ReadBudgetMs)
                FUZZ_REQUIRE(waiting.empty());
            checkTickEnd(box, op, rule);
            // Once the far end stopped sending and a reading found every
            // line it sent read, the operator has been told.
            if ((farStopped || farClosed) && endedEmpty)
                FUZZ_REQUIRE(op.linkBoxes == 1);
            break;
        }
        }
        FUZZ_REQUIRE(link.RxBuffer.size() <= ControllerLink::RxBufferCeiling);
    }
    if (!farClosed) {
        farEndReads();
        close(pair[1]);
    }
    link.CloseConnection();
    return 0;
}
