#include "cv_file.h"

#include "sm_replies.h"
#include "sm_values.h"

#include <optional>

namespace {

constexpr int HighestCV = 1024;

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

QByteArray CVFileText(const QByteArrayList &replies)
{
    QByteArray text;
    for (const QByteArray &reply : replies)
        text += reply + '\n';
    return text;
}

QByteArrayList CVFileLines(const QByteArray &bytes)
{
    QByteArrayList lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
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
