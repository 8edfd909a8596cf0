/*
 * Name matching, time text and the engine command list for the timetable. Names compare equal
 * ignoring case only for ASCII letters, and the lookups by position rest on that comparison.
 */
#include "timetable_events.h"

#include <cmath>

namespace {

char asciiLower(QChar c)
{
    const char16_t u = c.unicode();
    // Only 'A' to 'Z' move down; any other code unit is cast to char as it is, which is why
    // SameName checks for values above 127 before calling this.
    return u >= 'A' && u <= 'Z' ? char(u - 'A' + 'a') : char(u);
}

} // namespace

bool SameName(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QChar x = a.at(i);
        const QChar y = b.at(i);
        if (x == y)
            continue;
        // A differing pair passes only when both are ASCII and match once lowercased, as 'E' and
        // 'e'; 'É' and 'é' never do.
        if (x.unicode() > 127 || y.unicode() > 127 || asciiLower(x) != asciiLower(y))
            return false;
    }
    return true;
}

int NameToIndex(const QStringList &names, const QString &name)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (SameName(names.at(i), name))
            return int(i);
    }
    return -1;
}

int NameToAddress(const QStringList &names, const QString &name)
{
    // Adding 1 turns a miss (-1) into 0 and index 0 into address 1.
    return NameToIndex(names, name) + 1;
}

QStringList DefaultNames(int count)
{
    QStringList names;
    // qMax keeps reserve from a negative count; the loop then appends nothing.
    names.reserve(qMax(count, 0));
    for (int i = 1; i <= count; ++i)
        names.append(QString::number(i));
    return names;
}

QString FormatTime(double seconds)
{
    // 90.5 gives "90.50"; QString::number always writes a point, whatever the locale.
    return QString::number(seconds, 'f', 2);
}

std::optional<double> ReadTime(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // "nan" and "inf" parse as numbers, so the finiteness test is what turns them away.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QStringList EngineCommandNames()
{
    QStringList names {QStringLiteral("Stop All"), QStringLiteral("Stop"), QStringLiteral("Slow Down"),
        QStringLiteral("Speed Up"), QStringLiteral("Set Speed"), QStringLiteral("Forward"),
        QStringLiteral("Reverse"), QStringLiteral("FL On"), QStringLiteral("FL Off")};
    // Nine fixed commands plus 28 pairs make 65.
    for (int n = 1; n <= 28; ++n) {
        names.append(QStringLiteral("F%1 On").arg(n));
        names.append(QStringLiteral("F%1 Off").arg(n));
    }
    return names;
}
