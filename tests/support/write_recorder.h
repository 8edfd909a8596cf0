#pragma once

#include "controller_link.h"

#include <QByteArrayList>

// Stands between the link and its traffic log and records each command the
// link sends, one entry per write, whatever the communications window's
// "receive only" switch says; the scripted controller's commands() cannot
// tell "H" "H" from "HH". Lines read are recorded too; a command the link
// did not write is recorded among the sends, and in unsent. Everything is
// passed on to the log it stands in front of (if any), as the link would
// have, the start and end of each reading's batch included, so that the
// communications window runs as it does in the program.
class WriteRecorder final : public Link::TrafficLog
{
public:
    explicit WriteRecorder(Link::TrafficLog *forwardTo = nullptr)
        : forward(forwardTo)
    {
    }

    void LogTraffic(const QByteArray &text, bool sent) override
    {
        (sent ? sends : lines).append(text);
        if (forward && !(sent && forward->RxOnly()))
            forward->LogTraffic(text, sent);
    }
    void LogUnsent(const QByteArray &text) override
    {
        sends.append(text);
        unsent.append(text);
        if (forward && !forward->RxOnly())
            forward->LogUnsent(text);
    }
    bool RxOnly() const override { return false; }
    void BeginBatch() override
    {
        if (forward)
            forward->BeginBatch();
    }
    void EndBatch() override
    {
        if (forward)
            forward->EndBatch();
    }

    void clear()
    {
        sends.clear();
        lines.clear();
        unsent.clear();
    }

    QByteArrayList sends;
    QByteArrayList lines;
    QByteArrayList unsent;

private:
    Link::TrafficLog *forward = nullptr;
};
