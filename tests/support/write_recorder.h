#pragma once

#include "controller_link.h"

#include <QByteArrayList>

// Stands between the link and its traffic log and records each command the
// link sends, one entry per write, whatever the communications window's
// "receive only" switch says; the scripted controller's commands() cannot
// tell "H" "H" from "HH". Lines read are recorded too. Everything is passed
// on to the log it stands in front of (if any), as the link would have.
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
    bool RxOnly() const override { return false; }

    void clear()
    {
        sends.clear();
        lines.clear();
    }

    QByteArrayList sends;
    QByteArrayList lines;

private:
    Link::TrafficLog *forward = nullptr;
};
