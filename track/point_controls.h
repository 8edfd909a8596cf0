#pragma once

#include "dialogs.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The rules behind the point controls on the track picture: what a new point
// proposes, how typed addresses and values are judged, what a click queues
// and recolours, and the setup check. No widgets here; the operating window
// holds the buttons and applies the results.
namespace Track::Points {

inline const QColor Idle = QColor(0xC0, 0xC0, 0xC0); // silver
inline const QColor Switched = QColor(0x00, 0xFF, 0x00); // lime
inline const QColor Conflict = QColor(0xFF, 0x00, 0x00); // red: the later of two duplicates
inline const QColor ConflictPartner = QColor(0xFF, 0xFF, 0x00); // yellow: the earlier one

inline constexpr int FirstAddress = 17;
inline constexpr int MinAddress = 1;
inline constexpr int MaxAddress = 512;
// Half the size of a point control (23 by 22), by which a new one is shifted
// to sit centred on the pointer.
inline constexpr int HalfWidth = 11;
inline constexpr int HalfHeight = 11;

// What a point control holds that the rules look at.
struct Point
{
    int address = 0;
    QString value; // the caption, "0" to "7" as typed
};

// The label a new point offers: "PNT-CTRL #" and the count plus one.
QString ProposedLabel(qsizetype count);

// The address and value proposed for a new point, from the number of points
// before it and the address of the last: (17, "0"), (17, "1"), (18, "0"),
// (18, "1") ... lastAddress is ignored when count is 0.
Point ProposedPoint(qsizetype count, int lastAddress);

// A number as the operator types it: decimal digits only, with an optional
// leading "-" (which only decides between the out-of-range and the invalid
// message). Nothing else counts as a number, so no other text can reach a
// command. nullopt when the text is no number or does not fit 64 bits.
std::optional<qint64> TypedNumber(const QString &text);

// A typed entry judged: either accepted (value set) or refused with a message.
struct Entry
{
    std::optional<int> value;
    Common::MsgKind kind = Common::MsgKind::Warning;
    QString message;
};

// The address prompt of a point: 1 to 512.
Entry ReadPointAddress(const QString &text);
// The value prompt: 0 to 7. An accepted text becomes the caption as typed.
Entry ReadPointValue(const QString &text);
// The accessory learn setup's address: 1 to 512.
Entry ReadLearnAddress(const QString &text);

// "AC", the address, "=", the value and a line feed; empty when the value is
// not plain digits (a caption read from a file), so it is never sent.
QString PointCommand(int address, const QString &value);
// The learn setup's one queued text: output 1 then output 0 of the address as typed.
QString LearnCommands(const QString &address);

// "0" and "1", "2" and "3", "4" and "5", "6" and "7", each way, as exact texts.
bool IsPairPartner(const QString &value, const QString &other);
// The points (positions in the list) that a click on points[clicked] turns
// back to idle: the other points of its address holding the partner value.
QList<qsizetype> PartnersOf(const QList<Point> &points, qsizetype clicked);

// Every pair of positions i before j with the same address and the same
// value marks j as a conflict and i as its partner, later pairs painting over
// earlier ones. Returns the colour of every point (Idle where unmarked) and
// whether any conflict was found.
struct SetupCheck
{
    bool conflict = false;
    QList<QColor> colours;
};
SetupCheck CheckSetup(const QList<Point> &points);

// The whole check as the operator sees it, through the message boxes: too
// few points, the confirmation (Cancel ends it without a word), then the
// conflicts painted until the error box is closed and every point idle again,
// or "All settings appear ok.". paint(i, colour) colours point i.
void RunSetupCheck(const QList<Point> &points, const std::function<void(qsizetype, const QColor &)> &paint);

} // namespace Track::Points
