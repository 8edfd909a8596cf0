#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What one reply line means to the service-mode window, worked out without
// touching the window. The window applies it (HandleServiceReply).

// A "TS:" line of at least seven characters.
struct ServiceTrackStatus
{
    bool overload = false; // both output marks are "*" (one alone is not an overload here)
    bool trackAOn = false; // 4th character "A"
    bool trackBOn = false; // 5th character "B"
    // From the 7th character on: "250mA" for digits "0250", "TS ERROR" when
    // digits are followed by anything else, or the controller's own text.
    QString currentText;
    bool measured = false; // the current part began with a digit
};

// A "CV" line: the CV number and its value, 0 to 255.
struct CVReply
{
    int cv = 0;
    int value = 0;
};

struct ServiceReply
{
    // The line is a "CV" line whose number or value is no integer, or whose
    // value lies outside 0 to 255: nothing of it applies, not even its
    // overload state.
    bool dropped = false;
    std::optional<ServiceTrackStatus> status;
    std::optional<CVReply> cv;
    bool controllerError = false; // show "Controller error: " and the line
    // The overload state this line stands for; every line that is not
    // dropped hands it to the window's overload flag.
    bool overload = false;
};

ServiceReply ParseServiceReply(const QByteArray &line);

// The CV and value of a "CV" reply line, as ParseServiceReply reads it, or
// none for any other line (and for a value outside 0 to 255).
std::optional<CVReply> ParseCVReply(const QByteArray &line);

// Removes characters of codes 0 to 32 at both ends.
QByteArray TrimBlanks(const QByteArray &text);
