#pragma once

#include "controller_replies.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>

#include <optional>

// The ".cvs" file: one line per CV that the decoder answered ("CV", the
// number, "=", the value, all in decimal), each ended by a line feed.

// The highest CV number; a CV file names at most this many CVs.
constexpr int HighestCV = 1024;

// The file a CV read run saves: one line for each answer, in the order
// given (the run's CV order).
QByteArray CVFileText(const QList<Link::CVReply> &answers);

// The lines of a CV file in file order. A line ends at a line feed, at a
// carriage return, or at a carriage return and line feed together; a line
// end at the very end starts no further line.
QByteArrayList CVFileLines(const QByteArray &bytes);

namespace Service {

// What loading does with one line of a CV file.
struct CVFileEntry
{
    enum class Kind {
        Blank, // nothing but blanks: skipped
        Write, // "CV" n "=" v: sent as the write command
        Maker, // CV 8, the maker's id: skipped (writing it would reset many decoders)
        Other, // anything else: skipped and counted
    };
    Kind kind = Kind::Blank;
    int cv = 0;
    int value = 0;
    QByteArray command; // "WV" n "=" v, without line feed, for Write
};

} // namespace Service

// A line is a write only in the form "CV", a CV number from 1 to 1024, "=",
// a value from 0 to 255, with blanks allowed around the parts and at the
// ends; numbers are decimal digits only.
Service::CVFileEntry ParseCVFileLine(const QByteArray &line);
