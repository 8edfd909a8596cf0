#include "speed_table.h"

#include "protocol_fields.h"
#include "sm_values.h"

#include <limits>

using Service::SpeedTableFile;
using Service::LinearFillResult;

namespace {

constexpr qsizetype MaximumTokenLength = 255;

} // namespace

QByteArray SpeedTableFileText(const QStringList &values)
{
    QByteArray text;
    for (int row = 0; row < SpeedTableSteps; ++row) {
        if (row < values.size())
            text += values.at(row).toUtf8();
        text += '\n';
    }
    return text;
}

SpeedTableFile ReadSpeedTableFile(const QByteArray &bytes)
{
    SpeedTableFile file;
    qsizetype at = 0;
    const qsizetype size = bytes.size();
    for (int row = 0; row < SpeedTableSteps; ++row) {
        while (at < size && IsBlank(bytes.at(at)))
            ++at;
        if (at >= size) {
            file.values << QStringLiteral("0");
            continue;
        }
        const qsizetype begin = at;
        while (at < size && !IsBlank(bytes.at(at)) && at - begin < MaximumTokenLength)
            ++at;
        const std::optional<int> value = ToInteger(bytes.mid(begin, at - begin));
        // A value a CV cannot hold is an error here as in a write run.
        if (!value || *value < 0 || *value > 255) {
            file.values.clear();
            file.error = true;
            return file;
        }
        file.values << QString::number(*value);
        // The rest of the line goes, its line end included: a line feed or
        // a carriage return (a line feed after it is skipped as a blank).
        while (at < size && bytes.at(at) != '\n' && bytes.at(at) != '\r')
            ++at;
        if (at < size)
            ++at;
    }
    return file;
}

LinearFillResult LinearFill(qint64 start, qint64 step)
{
    LinearFillResult result;
    qint64 value = start;
    for (int row = 0; row < SpeedTableSteps; ++row) {
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
            result.overflow = true;
            break;
        }
        result.values << QString::number(value);
        value += step; // both lie in 32 bits, so the sum cannot leave 64
    }
    return result;
}

std::optional<int> SpeedTableCellValue(const QString &text)
{
    if (text.isEmpty())
        return 0;
    return CVValueFromText(text);
}

QList<int> StepsWithoutValue(const QStringList &values)
{
    QList<int> steps;
    QList<int> emptySinceText;
    for (qsizetype row = 0; row < values.size() && row < SpeedTableSteps; ++row) {
        if (values.at(row).isEmpty()) {
            emptySinceText << int(row) + 1;
        } else {
            steps << emptySinceText;
            emptySinceText.clear();
        }
    }
    return steps;
}

QList<int> StepsOutOfRange(const QStringList &values)
{
    QList<int> steps;
    for (qsizetype row = 0; row < values.size(); ++row) {
        if (!SpeedTableCellValue(values.at(row)))
            steps << int(row) + 1;
    }
    return steps;
}
