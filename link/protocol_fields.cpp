/*
 * Reads the pieces of controller lines and typed numbers: whole decimal numbers, colon-separated
 * reply bodies and "CVn=value" texts. ToInteger is the one number reader. It hands a signed field
 * to std::from_chars and counts a plain digit run itself, capped at nine digits. TypedInteger and
 * ReadCVAssignment both go through it after trimming.
 */
#include "protocol_fields.h"

#include <charconv>

using Link::NumberForm;
using Link::Blanks;
using Link::CVAssignment;

namespace {

// The most digits NumberForm::Digits takes: any nine fit an int.
constexpr qsizetype MostDigits = 9;

template <typename View>
bool allDigits(View text)
{
    if (text.isEmpty())
        return false;
    for (const auto c : text) {
        if (!IsDigit(c))
            return false;
    }
    return true;
}

std::optional<int> signedInteger(QByteArrayView text)
{
    const char *begin = text.data();
    const char *end = begin + text.size();
    // One sign at most: "+-5" is no number.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-')
            return std::nullopt;
    }
    int value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // begin == end catches "" and a lone "+". A stop short of the end refuses trailing text such
    // as "12a", and error refuses values outside int.
    if (begin == end || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::optional<int> digits(QByteArrayView text)
{
    // With nine digits at most, value * 10 never overflows: 999999999 fits an int.
    if (text.size() > MostDigits || !AllDigits(text))
        return std::nullopt;
    int value = 0;
    for (const char c : text)
        value = value * 10 + (c - '0');
    return value;
}

} // namespace

bool AllDigits(QByteArrayView text)
{
    return allDigits(text);
}

bool AllDigits(QStringView text)
{
    return allDigits(text);
}

QByteArray TrimBlanks(const QByteArray &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text.at(begin)))
        ++begin;
    while (end > begin && IsBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<int> ToInteger(QByteArrayView text, NumberForm form)
{
    switch (form) {
    case NumberForm::Signed:
        return signedInteger(text);
    case NumberForm::Digits:
        return digits(text);
    }
    return std::nullopt;
}

std::optional<int> TypedInteger(const QString &text, Blanks blanks)
{
    const QString typed = blanks == Blanks::Trimmed ? text.trimmed() : text;
    // Only plain ASCII digits and a sign can make a number.
    for (const QChar c : typed) {
        // Non-ASCII characters are refused here, before toLatin1, so only ASCII text reaches
        // ToInteger.
        if (c.unicode() > 127)
            return std::nullopt;
    }
    return ToInteger(typed.toLatin1());
}

void SplitAtColons(const QByteArray &Text, QList<QByteArray> &List)
{
    List.clear();
    QByteArray field;
    for (const char c : Text) {
        if (c == ':') {
            List.append(field);
            field.clear();
        } else {
            field.append(c);
        }
    }
    // "12::34" gives "12", "", "34". "12:34:" gives "12", "34". An empty text gives an empty list.
    if (!field.isEmpty())
        List.append(field);
}

std::optional<CVAssignment> ReadCVAssignment(const QByteArray &text, NumberForm form)
{
    if (!text.startsWith("CV"))
        return std::nullopt;
    const qsizetype equals = text.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    // For "CV 29 = 6", mid(2, equals - 2) is " 29 ", trimmed to 29. The value side " 6" gives 6.
    // An empty or unreadable side has no value.
    return CVAssignment {ToInteger(TrimBlanks(text.mid(2, equals - 2)), form),
        ToInteger(TrimBlanks(text.mid(equals + 1)), form)};
}
