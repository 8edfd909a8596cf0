/*
 * Writes a CV read run's answers as file text and reads such text back. CVFileLines splits the
 * bytes into lines, and ParseCVFileLine decides for each line whether loading sends it, skips it,
 * or counts it as skipped.
 */
#include "cv_file.h"

#include "protocol_fields.h"
#include "sm_values.h"

#include <optional>

using Link::NumberForm;
using Link::CVAssignment;
using Link::CVReply;
using Service::CVFileEntry;

QByteArray CVFileText(const QList<CVReply> &answers)
{
    QByteArray text;
    for (const CVReply &answer : answers)
        text += "CV" + QByteArray::number(answer.cv) + '=' + QByteArray::number(answer.value) + '\n';
    return text;
}

QByteArrayList CVFileLines(const QByteArray &bytes)
{
    QByteArrayList lines;
    qsizetype begin = 0;
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        const char c = bytes.at(at);
        if (c != '\n' && c != '\r')
            continue;
        lines << bytes.mid(begin, at - begin);
        // A CR followed directly by an LF ends one line, not two: "a\r\nb\rc" gives "a", "b" and
        // "c".
        if (c == '\r' && at + 1 < bytes.size() && bytes.at(at + 1) == '\n')
            ++at;
        begin = at + 1;
    }
    if (begin < bytes.size())
        lines << bytes.mid(begin);
    return lines;
}

CVFileEntry ParseCVFileLine(const QByteArray &line)
{
    CVFileEntry entry;
    const QByteArray trimmed = TrimBlanks(line);
    if (trimmed.isEmpty())
        return entry;
    entry.kind = CVFileEntry::Kind::Other;
    // The numbers are digits only: a file line is not a reply, whose numbers may carry a sign.
    const std::optional<CVAssignment> read = ReadCVAssignment(trimmed, NumberForm::Digits);
    // A line that holds text but no complete assignment stays Other, so it is counted as skipped;
    // so is a CV or value out of range.
    if (!read || !read->cv || !read->value)
        return entry;
    const int cv = *read->cv;
    const int value = *read->value;
    if (cv < 1 || cv > HighestCV || value > 255)
        return entry;
    entry.cv = cv;
    entry.value = value;
    // CV 8 keeps its number and value but gets no command, so it never goes out.
    if (cv == 8) {
        entry.kind = CVFileEntry::Kind::Maker;
        return entry;
    }
    entry.kind = CVFileEntry::Kind::Write;
    entry.command = WriteCVCommand(cv, value);
    return entry;
}
