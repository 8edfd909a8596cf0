#pragma once

#include "protocol_fields.h"

#include <QRgb>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// The rules of the operating window's engine panel and engine buttons that
// need no widget: the look of the tiles for a speed-bar position, fitting
// the function panels to a label, where the tiles, function panels and
// engine buttons stand, and reading an engine address typed by the operator.

namespace Track {

// Colours and hints of the direction, stop and speed tiles for a bar position.
struct SpeedTilesLook
{
    QRgb reverse = 0;
    QRgb stop = 0;
    QRgb forward = 0;
    QString fasterHint; // ">>"
    QString slowerHint; // "<<"
};
SpeedTilesLook SpeedTilesFor(int position);

// The client width every function panel gets so that a label of textWidth
// pixels fits: textWidth + 4, or nothing when it already fits.
std::optional<int> FittedFunctionWidth(int textWidth, int clientWidth);

struct Span
{
    int left = 0;
    int width = 0;
    bool operator==(const Span &) const = default;
};

// The five tiles ("REV", "<<", "STOP", ">>", "FWD") across a row of the
// given client width: equal widths, 2 pixels apart, the first at 2.
std::array<Span, 5> TileSpans(int clientWidth);

// Lefts of panels of the given widths in one row: the first at 2, 2 apart.
std::vector<int> RowLefts(const std::vector<int> &widths);

struct ButtonPlace
{
    int left = 0;
    int top = 0;
    int width = 0;
    bool operator==(const ButtonPlace &) const = default;
};
// Engine buttons of the given heights stacked in a box of the given client
// width: from top 2, 2 apart, at left 8 and 16 narrower than the box.
std::vector<ButtonPlace> StackButtons(const std::vector<int> &heights, int clientWidth);

// An engine address typed by the operator: a whole number (an optional sign
// and decimal digits; blanks at both ends as the caller says), from 1 to
// maxAddress. Every prompt for an engine address reads it with this.
struct AddressEntry
{
    enum class Result { Valid, Invalid, OutOfRange };
    Result result = Result::Invalid;
    int address = 0; // when valid
    // The error the engine buttons' prompt shows otherwise; the other
    // prompts say their own.
    QString message;
};
AddressEntry ReadEngineAddress(const QString &text, int maxAddress, Link::Blanks blanks);

// The volume window's sending rule: every 200 ms the position goes out when
// it differs from the last one sent; a close with "Close" sends it once
// more if it has not gone out yet. The last sent is what is stored.
class VolumeSender
{
public:
    static constexpr int NoneSent = -1;

    void Start() { lastSent = NoneSent; }
    // The volume to send on this tick, if any; it then counts as sent.
    std::optional<int> Tick(int position);
    // The same on a close with "Close".
    std::optional<int> Finish(int position) { return Tick(position); }
    int LastSent() const { return lastSent; }

private:
    int lastSent = NoneSent;
};

} // namespace Track
