#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <optional>

// The ".cvs" file: one line per CV, as the controller reported it ("CV",
// the number, "=", the value), each ended by a line feed.

// The file a CV read run saves: each reply as the link returned it (a
// carriage return kept), then a line feed.
QByteArray CVFileText(const QByteArrayList &replies);

// The lines of a CV file in file order; a line feed at the very end starts
// no further line.
QByteArrayList CVFileLines(const QByteArray &bytes);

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

// A line is a write only in the form "CV", a CV number from 1 to 1024, "=",
// a value from 0 to 255, with blanks allowed around the parts and at the
// ends; numbers are decimal digits only.
CVFileEntry ParseCVFileLine(const QByteArray &line);
