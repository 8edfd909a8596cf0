/*
 * Turns one controller line into a ServiceReply. A track status line sets status and overload and
 * returns. Otherwise a line starting with ReplyCV may give a CV reply or be dropped, and the error
 * mark is tested on what follows.
 */
#include "sm_replies.h"

#include "protocol.h"

using Link::TrackStatus;
using Service::ServiceReply;

ServiceReply ParseServiceReply(const QByteArray &line)
{
    ServiceReply reply;

    if (const std::optional<TrackStatus> status = ParseTrackStatusLine(line)) {
        reply.status = status;
        reply.overload = status->overloadA && status->overloadB;
        return reply;
    }

    QByteArray s = line;
    if (s.size() >= 5 && s.startsWith(ReplyCV)) {
        if (IsCVReplyLine(s)) {
            reply.cv = ParseCVReply(s);
            if (!reply.cv) {
                reply.dropped = true;
                return reply;
            }
        }
        // Two characters are removed even when IsCVReplyLine fails.
        s.remove(0, 2);
    }

    // Tested on what is left of the line, as the lines before it were.
    if (s.size() >= 2 && s.startsWith(ReplyError))
        reply.controllerError = true;
    return reply;
}
