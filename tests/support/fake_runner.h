#pragma once

#include "os_utils.h"

#include <QHash>
#include <QList>

// Stands in for external programs: records each run and gives the result
// the test set for that program (by default: the program did not start).
// Installs itself for its lifetime.
class FakeRunner final : public Link::CommandRunner
{
public:
    struct Call
    {
        QString program;
        QStringList arguments;
    };

    FakeRunner() { Link::CommandRunner::setInstance(this); }
    ~FakeRunner() override { Link::CommandRunner::setInstance(nullptr); }

    void answer(const QString &program, bool started, int exitStatus, const QByteArray &output = {},
        const QByteArray &errorOutput = {})
    {
        results[program] = Link::CommandResult {started, exitStatus, output, errorOutput};
    }
    // A ping that got both replies.
    void pingAnswers()
    {
        answer(QStringLiteral("/bin/ping"), true, 0, "2 packets transmitted, 2 received, 0% packet loss\n");
    }
    void sttyWorks() { answer(QStringLiteral("stty"), true, 0); }

    Link::CommandResult run(const QString &program, const QStringList &arguments) override
    {
        calls.append({program, arguments});
        return results.value(program, Link::CommandResult {});
    }

    QList<Call> calls;
    QHash<QString, Link::CommandResult> results;
};
