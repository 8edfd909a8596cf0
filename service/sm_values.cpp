/*
 * Turns operator text and CV numbers into checked values and controller command strings, maps CV29
 * and the long address onto CV values, and holds the decoder-reset table. Typed numbers go through
 * TypedInteger with blanks trimmed. The functions share no state apart from the constant table.
 */
#include "sm_values.h"

#include "protocol_fields.h"

#include <QStringList>

using Link::Blanks;
using Service::LongAddressCVs;
using Service::APOCheck;
using Service::APOEntry;
using Service::DecoderReset;

std::optional<int> CVValueFromText(const QString &text)
{
    const std::optional<int> value = TypedInteger(text, Blanks::Trimmed);
    // Anything outside 0 to 255 is refused, so " 256 " gives none while " 7 " gives 7.
    if (!value || *value < 0 || *value > 255)
        return std::nullopt;
    return value;
}

QString NumberList(const QList<int> &numbers, qsizetype maxParts)
{
    QStringList parts;
    // The numbers from at on are not listed.
    const auto cutAt = [&](qsizetype at) {
        return parts.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(numbers.size() - at);
    };
    for (qsizetype at = 0; at < numbers.size();) {
        qsizetype end = at;
        while (end + 1 < numbers.size() && numbers.at(end + 1) == numbers.at(end) + 1)
            ++end;
        // Only three or more consecutive numbers become a range, so 3, 4 stays "3, 4". A maxParts
        // of -1 never equals parts.size(), so it sets no limit.
        if (end - at >= 2) {
            if (parts.size() == maxParts)
                return cutAt(at);
            parts << QString::number(numbers.at(at)) + QLatin1Char('-') + QString::number(numbers.at(end));
        } else {
            for (qsizetype i = at; i <= end; ++i) {
                if (parts.size() == maxParts)
                    return cutAt(i);
                parts << QString::number(numbers.at(i));
            }
        }
        at = end + 1;
    }
    return parts.join(QStringLiteral(", "));
}

QByteArray ReadCVCommand(int cv)
{
    return "RV" + QByteArray::number(cv);
}

QByteArray WriteCVCommand(int cv, int value)
{
    return "WV" + QByteArray::number(cv) + '=' + QByteArray::number(value);
}

std::optional<int> CVOfCommand(const QByteArray &command)
{
    if (!command.startsWith("RV") && !command.startsWith("WV"))
        return std::nullopt;
    const qsizetype equals = command.indexOf('=');
    // The digits between the prefix and "=", or to the end for "RV": "WV29=6" takes mid(2, 2),
    // which is "29".
    return ToInteger(command.mid(2, equals < 0 ? -1 : equals - 2));
}

CV29Bits CV29BitsOf(int value)
{
    CV29Bits bits {};
    for (int bit = 0; bit < CV29BitCount; ++bit)
        bits[bit] = (value >> bit) & 1;
    return bits;
}

int CV29ValueOf(const CV29Bits &bits)
{
    int value = 0;
    for (int bit = 0; bit < CV29BitCount; ++bit) {
        if (bits[bit])
            value |= 1 << bit;
    }
    return value;
}

LongAddressCVs LongAddressToCVs(int address)
{
    // 49152 is 192 * 256, so for addresses below 16384 the division adds 192 to address div 256:
    // 1234 gives cv17 196 and cv18 210.
    return {(address | 49152) / 256, address % 256};
}

std::optional<int> LongAddressFromCVs(int cv17, int cv18)
{
    if (cv17 < 192 || cv17 > 231)
        return std::nullopt;
    // Masking with 63 drops the 192 again: 196 and 210 give 4 * 256 + 210 = 1234, and 231 and 255
    // give 10239.
    return (cv17 & 63) * 256 + cv18;
}

APOEntry CheckAPO(const QString &text)
{
    const std::optional<int> value = TypedInteger(text, Blanks::Trimmed);
    if (!value)
        return {APOCheck::NotANumber, 0};
    if (*value < MinimumAPO || *value > MaximumAPO)
        return {APOCheck::OutOfRange, *value};
    return {APOCheck::Ok, *value};
}

QByteArray APOCommand(int value)
{
    // This command carries its own line feed, unlike the CV read and write commands.
    return "APO=" + QByteArray::number(value) + '\n';
}

const std::array<DecoderReset, 11> DecoderResets {{
    {"Generic Reset CV8 = 8", nullptr, 8, 8, 20},
    {"Hornby R8247 Decoder", nullptr, 8, 8, 20},
    {"Hornby R8249 Decoder", nullptr, 8, 8, 20},
    {"General Reset", "Hornby TTS Decoder", 8, 8, 0},
    {"Sound Level Reset", "Hornby TTS Decoder", 8, 5, 0},
    {"Lais Decoder", nullptr, 8, 4, 20},
    {"Gauge Master OPTI Decoder", nullptr, 30, 2, 0},
    {"Train$ave TSV01a Decoder", nullptr, 8, 2, 0},
    {"Hornby Sound Decoder", nullptr, 8, 8, 0},
    {"Bachmann EZ Decoder", nullptr, 8, 8, 0},
    {"Lenz LE063XF Decoder", nullptr, 8, 33, 0},
}};

QString DecoderResetMessage(int seconds)
{
    // A zero or negative wait gives only the "sent" message.
    if (seconds < 1)
        return QStringLiteral("Decoder reset command sent.");
    return QStringLiteral("Wait about ") + QString::number(seconds)
        + QStringLiteral(" seconds before continuting.");
}
