#include "sm_replies.h"

#include "controller_settings.h"
#include "protocol.h"

namespace {

bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

ServiceTrackStatus parseStatus(const QByteArray &line)
{
    ServiceTrackStatus status;
    status.overload = line.at(3) == '*' && line.at(4) == '*';
    status.trackAOn = line.at(3) == 'A';
    status.trackBOn = line.at(4) == 'B';
    const QByteArray rest = line.mid(6);
    if (rest.at(0) >= '0' && rest.at(0) <= '9') {
        status.measured = true;
        // The number is read as it stands: a carriage return behind it makes it unreadable.
        const std::optional<int> current = ToInteger(rest);
        status.currentText
            = current ? QString::number(*current) + QStringLiteral("mA") : QStringLiteral("TS ERROR");
    } else {
        status.currentText = QString::fromLatin1(rest);
    }
    return status;
}

} // namespace

QByteArray TrimBlanks(const QByteArray &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

ServiceReply ParseServiceReply(const QByteArray &line)
{
    ServiceReply reply;
    QByteArray s = line;

    if (s.size() >= 7 && s.startsWith(ReplyTrackStatus)) {
        reply.status = parseStatus(s);
        reply.overload = reply.status->overload;
        return reply;
    }

    if (s.size() >= 5 && s.startsWith(ReplyCV)) {
        s.remove(0, 2);
        const qsizetype equals = s.indexOf('=');
        if (equals >= 0) {
            const std::optional<int> cv = ToInteger(TrimBlanks(s.left(equals)));
            const std::optional<int> value = ToInteger(TrimBlanks(s.mid(equals + 1)));
            if (!cv || !value || *value < 0 || *value > 255) {
                reply.dropped = true;
                return reply;
            }
            reply.cv = CVReply {*cv, *value};
        }
    }

    // Tested on what is left of the line, as the lines before it were.
    if (s.size() >= 2 && s.startsWith(ReplyError))
        reply.controllerError = true;
    return reply;
}

std::optional<CVReply> ParseCVReply(const QByteArray &line)
{
    return ParseServiceReply(line).cv;
}
