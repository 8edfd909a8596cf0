#include "cv_file.h"

#include "sm_values.h"

#include <optional>

namespace {

std::optional<int> digits(const QByteArray &text)
{
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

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
    if (!trimmed.startsWith("CV"))
        return entry;
    const qsizetype equals = trimmed.indexOf('=');
    if (equals < 0)
        return entry;
    const std::optional<int> cv = digits(TrimBlanks(trimmed.mid(2, equals - 2)));
    const std::optional<int> value = digits(TrimBlanks(trimmed.mid(equals + 1)));
    if (!cv || !value || *cv < 1 || *cv > HighestCV || *value > 255)
        return entry;
    entry.cv = *cv;
    entry.value = *value;
    if (*cv == 8) {
        entry.kind = CVFileEntry::Kind::Maker;
        return entry;
    }
    entry.kind = CVFileEntry::Kind::Write;
    entry.command = WriteCVCommand(*cv, *value);
    return entry;
}
