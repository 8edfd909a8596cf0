#pragma once

// What the fuzz targets of the multi-CV runs share: a controller that
// answers from the fuzz input, the boxes a run shows, and the answer a run
// must have taken for each read or write.

#include "controller_replies.h"
#include "dialogs.h"
#include "fake_clock.h"
#include "fuzz_support.h"
#include "multi_cv_run.h"
#include "speed_table.h"

#include <QByteArrayList>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

// The input's lines come in groups separated by empty lines: each command
// sent lets the next group arrive, one line per read. Once the groups run
// out, nothing more comes (the writing runs then stop by themselves).
class FuzzMultiCVHost final : public Service::MultiCVHost
{
public:
    struct Read
    {
        qsizetype command; // index in wire of the command in progress, -1 before any
        QByteArray line;
    };

    explicit FuzzMultiCVHost(const QByteArray &input)
    {
        QByteArrayList group;
        for (const QByteArray &line : input.split('\n')) {
            if (line.isEmpty()) {
                groups.push_back(group);
                group.clear();
            } else {
                group << line;
            }
        }
        groups.push_back(group);
    }

    QByteArrayList wire; // every command, without line feed
    std::vector<Read> reads; // every line handed to the run, in order
    QStringList grid = QStringList(SpeedTableSteps + 1, QString());
    int stopAfterCommands = 0; // Stop is pressed once this many went out (0: never)

    void SendCommand(const QByteArray &command) override
    {
        wire << command.chopped(command.endsWith('\n') ? 1 : 0);
        if (!groups.empty()) {
            pending.insert(pending.end(), groups.front().begin(), groups.front().end());
            groups.pop_front();
        }
    }
    // An empty entry is a read that finds no line waiting yet.
    bool ReadLine(QByteArray &line) override
    {
        if (pending.empty())
            return false;
        line = pending.front();
        pending.pop_front();
        reads.push_back({wire.size() - 1, line});
        return !line.isEmpty();
    }
    void ProcessEvents() override { }
    bool StopRequested() const override { return stopAfterCommands > 0 && wire.size() >= stopAfterCommands; }
    void SetCaption(const QString &) override { }
    void SetInfo(const QString &) override { }
    void SetProgressRange(int, int) override { }
    void SetProgress(int) override { }
    void ShowStop() override { }
    QString GridValue(int row) const override { return grid.at(row); }
    void SetGridValue(int row, const QString &text) override { grid[row] = text; }

    // What the run had to take as the answer to the command at
    // commandIndex: the first line read while it was in progress that
    // accept takes.
    template<typename Accept>
    std::optional<QByteArray> firstAnswer(qsizetype commandIndex, Accept accept) const
    {
        for (const Read &read : reads) {
            if (read.command == commandIndex && accept(read.line))
                return read.line;
        }
        return std::nullopt;
    }

    // The value of a valid reply to a read of cv, as the run must have taken it.
    std::optional<int> answerToRead(qsizetype commandIndex, int cv) const
    {
        const std::optional<QByteArray> line = firstAnswer(commandIndex, [cv](const QByteArray &text) {
            const std::optional<Link::CVReply> reply = ParseCVReply(text);
            return reply && reply->cv == cv;
        });
        if (!line)
            return std::nullopt;
        return ParseCVReply(*line)->value;
    }

    // A writing run that sent fewer commands than it had to: its last
    // writes got no "OK", and its message says why it stopped.
    void requireStoppedUnconfirmed(const QStringList &messages) const
    {
        const qsizetype inARow = Service::MultiCVRun::UnconfirmedWritesBeforeStop;
        FUZZ_REQUIRE(wire.size() >= inARow);
        for (qsizetype i = wire.size() - inARow; i < wire.size(); ++i)
            FUZZ_REQUIRE(!writeConfirmed(i));
        FUZZ_REQUIRE(
            messages.size() == 1 && messages.constFirst().startsWith(QStringLiteral("No \"OK\" for")));
    }

    // A write was confirmed: an "OK" line came while it was in progress.
    bool writeConfirmed(qsizetype commandIndex) const
    {
        return firstAnswer(commandIndex, [](const QByteArray &text) {
            return text.startsWith("OK");
        }).has_value();
    }

private:
    std::deque<QByteArrayList> groups;
    std::deque<QByteArray> pending;
};

