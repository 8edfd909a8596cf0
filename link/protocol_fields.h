#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The pieces the controller's lines are made of, and the typed texts and
// file lines that share their forms: decimal numbers, colon-separated
// fields, "CVn=value", digits and blanks. Every reader of such a piece goes
// through these, and says itself how strict it is where readers differ.

// A decimal digit, "0" to "9" (no other script's digits).
constexpr bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
constexpr bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// One or more decimal digits and nothing else.
bool AllDigits(QByteArrayView text);
bool AllDigits(QStringView text);

// A character of code 0 to 32: a blank or a control character.
constexpr bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

// Removes the characters of codes 0 to 32 at both ends.
QByteArray TrimBlanks(const QByteArray &text);

namespace Link {

// How strictly a number field is read.
enum class NumberForm {
    // An optional "+" or "-" (one sign at most) and decimal digits, within
    // the range of int: the controller's number fields.
    Signed,
    // One to nine decimal digits, no sign: the numbers of a file line.
    Digits,
};

// Whether blanks at both ends of a typed text are passed over.
enum class Blanks { Refused, Trimmed };

// "CV", a CV number, "=", a value: the form of a CV read's reply and of a CV
// file's line. Each number is read without the blanks around it, in the
// given form; one that cannot be read has no value.
struct CVAssignment
{
    std::optional<int> cv;
    std::optional<int> value;
};

} // namespace Link

// The whole text as a number of the given form; nothing else around it (no
// blanks, no line end).
std::optional<int> ToInteger(QByteArrayView text, Link::NumberForm form = Link::NumberForm::Signed);

// A whole number as the operator typed it (NumberForm::Signed), with or
// without blanks (as QString::trimmed() knows them) at both ends.
std::optional<int> TypedInteger(const QString &text, Link::Blanks blanks);

// Splits a reply body at each ":", keeping empty fields but dropping an
// empty last one.
void SplitAtColons(const QByteArray &Text, QList<QByteArray> &List);

// Nothing when the text does not begin with "CV" or holds no "=".
std::optional<Link::CVAssignment> ReadCVAssignment(const QByteArray &text, Link::NumberForm form);
