#pragma once

#include "controller_replies.h"

#include <QByteArray>

#include <optional>

// What one reply line means to the service-mode window, worked out without
// touching the window. The window applies it (HandleServiceReply).

namespace Service {

struct ServiceReply
{
    // The line is a "CV" line whose number or value is no integer, or whose
    // value lies outside 0 to 255: nothing of it applies, not even its
    // overload state.
    bool dropped = false;
    std::optional<Link::TrackStatus> status;
    std::optional<Link::CVReply> cv;
    bool controllerError = false; // show "Controller error: " and the line
    // The overload state this line stands for; every line that is not
    // dropped hands it to the window's overload flag. Only a status line
    // with both output marks "*" is an overload here (one alone is not).
    bool overload = false;
};

} // namespace Service

Service::ServiceReply ParseServiceReply(const QByteArray &line);
