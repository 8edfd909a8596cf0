/*
 * Implements the point-control rules as plain functions over Point values and texts. The proposal
 * functions give a new control its label, address and value; the Read functions judge typed
 * prompts and return an Entry holding either the value or the message to show. The command
 * builders produce the queued "AC" texts, and PartnersOf and CheckSetup compare points by address
 * and exact caption. RunSetupCheck drives CheckSetup through message boxes and paints through the
 * caller's callback.
 */
#include "point_controls.h"

#include "protocol_fields.h"

#include <limits>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;

namespace Track::Points {

QString ProposedLabel(qsizetype count)
{
    // E.g. count 0 gives "PNT-CTRL #1".
    return QStringLiteral("PNT-CTRL #") + QString::number(count + 1);
}

Point ProposedPoint(qsizetype count, int lastAddress)
{
    if (count == 0)
        return {FirstAddress, QStringLiteral("0")};
    // An odd count gives the second value of the last address, an even one the first value of the
    // next, e.g. count 2 with lastAddress 17 gives (18, "0").
    if (count % 2 == 1)
        return {lastAddress, QStringLiteral("1")};
    return {lastAddress + 1, QStringLiteral("0")};
}

std::optional<qint64> TypedNumber(const QString &text)
{
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QString digits = negative ? text.mid(1) : text;
    if (!AllDigits(digits))
        return std::nullopt;
    bool ok = false;
    // toLongLong fails on a value beyond 64 bits, which then counts as no number; "-0" gives 0.
    const qint64 number = digits.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return negative ? -number : number;
}

namespace {

// The prompts hold the number as an unsigned 16-bit value: beyond that, or
// below 0, the text counts as no number at all.
Entry ReadAddress(const QString &text, MsgKind outOfRangeKind, const QString &outOfRange, const QString &invalid)
{
    const std::optional<qint64> number = TypedNumber(text);
    // E.g. "70000" and "-3" give the invalid message with the text appended, always as an error;
    // "0" and "600" give the out-of-range message of the caller's kind.
    if (!number || *number < 0 || *number > std::numeric_limits<quint16>::max())
        return {std::nullopt, MsgKind::Error, invalid + text};
    if (*number < MinAddress || *number > MaxAddress)
        return {std::nullopt, outOfRangeKind, outOfRange};
    return {static_cast<int>(*number), {}, {}};
}

} // namespace

Entry ReadPointAddress(const QString &text)
{
    return ReadAddress(text, MsgKind::Warning, QStringLiteral("Point address out of range, only 1..512 valid."),
        QStringLiteral("Invalid point address: "));
}

Entry ReadLearnAddress(const QString &text)
{
    return ReadAddress(text, MsgKind::Error, QStringLiteral("Address must be between 1 and 512 only."), QStringLiteral("Invalid address: "));
}

Entry ReadPointValue(const QString &text)
{
    const std::optional<qint64> number = TypedNumber(text);
    // A number beyond int gives the plain message; e.g. "8" or "-1" gives the range message.
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return {std::nullopt, MsgKind::Warning, QStringLiteral("Invalid accessory value.")};
    if (*number < 0 || *number > 7)
        return {std::nullopt, MsgKind::Warning, QStringLiteral("Invalid accessory value, range is 0 to 7 only.")};
    return {static_cast<int>(*number), {}, {}};
}

QString PointCommand(int address, const QString &value)
{
    // The value goes in as its text, not as its number, e.g. (17, "1") gives "AC17=1\n"; the
    // address is not checked here.
    if (!AllDigits(value))
        return {};
    return QStringLiteral("AC") + QString::number(address) + QLatin1Char('=') + value + QLatin1Char('\n');
}

QString LearnCommands(const QString &address)
{
    // The address text is inserted unchanged, e.g. "17" gives "AC17=1\nAC17=0\n".
    return QStringLiteral("AC") + address + QStringLiteral("=1\n") + QStringLiteral("AC") + address
        + QStringLiteral("=0\n");
}

bool IsPairPartner(const QString &value, const QString &other)
{
    static const QList<QPair<QString, QString>> pairs = {
        {QStringLiteral("0"), QStringLiteral("1")},
        {QStringLiteral("2"), QStringLiteral("3")},
        {QStringLiteral("4"), QStringLiteral("5")},
        {QStringLiteral("6"), QStringLiteral("7")},
    };
    for (const auto &[a, b] : pairs) {
        // Texts are compared exactly, so "01" is no partner of "0".
        if ((value == a && other == b) || (value == b && other == a))
            return true;
    }
    return false;
}

QList<qsizetype> PartnersOf(const QList<Point> &points, qsizetype clicked)
{
    QList<qsizetype> partners;
    // A position outside the list gives no partners.
    if (clicked < 0 || clicked >= points.size())
        return partners;
    const Point &point = points.at(clicked);
    for (qsizetype i = 0; i < points.size(); ++i) {
        // The clicked point itself and points holding the same value are never included.
        if (i != clicked && points.at(i).address == point.address && IsPairPartner(point.value, points.at(i).value))
            partners.append(i);
    }
    return partners;
}

SetupCheck CheckSetup(const QList<Point> &points)
{
    SetupCheck check;
    // Every point starts Idle and only duplicates are repainted.
    check.colours = QList<QColor>(points.size(), Idle);
    for (qsizetype i = 0; i < points.size(); ++i) {
        for (qsizetype j = i + 1; j < points.size(); ++j) {
            // E.g. three points with the same address and value: pair (0,1) paints 1 red and 0
            // yellow, (0,2) paints 2 red, (1,2) paints 1 yellow, so the result is yellow, yellow,
            // red.
            if (points.at(i).address == points.at(j).address && points.at(i).value == points.at(j).value) {
                check.conflict = true;
                check.colours[j] = Conflict;
                check.colours[i] = ConflictPartner;
            }
        }
    }
    return check;
}

void RunSetupCheck(const QList<Point> &points, const std::function<void(qsizetype, const QColor &)> &paint)
{
    // Zero or one point cannot conflict, so only the information box is shown.
    if (points.size() <= 1) {
        MessageDlg(QStringLiteral("You do not have enough point controls that checking is required."),
            MsgKind::Information, MsgButtons::Ok);
        return;
    }
    if (MessageDlg(QStringLiteral("Your point control setup will now be checked for:\r\n"
                                  "Unique address and direction settings"),
            MsgKind::Confirmation, MsgButtons::OkCancel)
        != MsgResult::Ok)
        return;
    const SetupCheck check = CheckSetup(points);
    if (!check.conflict) {
        MessageDlg(QStringLiteral("All settings appear ok."), MsgKind::Information, MsgButtons::Ok);
        return;
    }
    // Only marked points are painted while the error box is open; once it is closed, every point,
    // marked or not, is painted Idle.
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (check.colours.at(i) != Idle)
            paint(i, check.colours.at(i));
    }
    MessageDlg(QStringLiteral("There are conflicting address/direction settings highlighted red/yellow."),
        MsgKind::Error, MsgButtons::Ok);
    for (qsizetype i = 0; i < points.size(); ++i)
        paint(i, Idle);
}

} // namespace Track::Points
