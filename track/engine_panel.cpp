/*
 * Widget-free rules of the engine panel: each is a pure function of its arguments except
 * VolumeSender, which keeps the last volume sent between calls.
 */
#include "engine_panel.h"

#include "protocol_fields.h"

#include <algorithm>

using Link::Blanks;

namespace Track {

namespace {

constexpr QRgb Lime = 0x00FF00;
constexpr QRgb Red = 0xFF0000;
constexpr QRgb Silver = 0xC0C0C0;

constexpr int Gap = 2;

} // namespace

SpeedTilesLook SpeedTilesFor(int position)
{
    // Lime marks the active tile: reverse below zero, forward above zero, and at zero the stop
    // tile is red.
    if (position < 0)
        return {Lime, Silver, Silver, QStringLiteral("Decrease Reverse Speed"),
            QStringLiteral("Increase Reverse Speed")};
    if (position > 0)
        return {Silver, Silver, Lime, QStringLiteral("Increase Foward Speed"),
            QStringLiteral("Decrease Forward Speed")};
    return {Silver, Red, Silver, QStringLiteral("Increase Forward Speed"),
        QStringLiteral("Increase Reverse Speed")};
}

std::optional<int> FittedFunctionWidth(int textWidth, int clientWidth)
{
    if (textWidth <= clientWidth)
        return std::nullopt;
    // A label 60 pixels wide in a 50-pixel panel gives 64; one exactly 50 wide already fits.
    return textWidth + 4;
}

std::array<Span, 5> TileSpans(int clientWidth)
{
    // Twelve pixels are six 2-pixel gaps around five tiles: a client width of 112 gives widths of
    // 20 at lefts 2, 24, 46, 68 and 90; below 12 every width is 0.
    const int width = std::max(0, (clientWidth - 12) / 5);
    std::array<Span, 5> spans;
    int left = Gap;
    for (Span &span : spans) {
        span = {left, width};
        left += width + Gap;
    }
    return spans;
}

std::vector<int> RowLefts(const std::vector<int> &widths)
{
    std::vector<int> lefts;
    lefts.reserve(widths.size());
    int left = Gap;
    // Widths 30 and 40 give lefts 2 and 34.
    for (const int width : widths) {
        lefts.push_back(left);
        left += width + Gap;
    }
    return lefts;
}

std::vector<ButtonPlace> StackButtons(const std::vector<int> &heights, int clientWidth)
{
    std::vector<ButtonPlace> places;
    places.reserve(heights.size());
    int top = Gap;
    for (const int height : heights) {
        // Heights 20 and 25 in a box 100 wide give tops 2 and 24, both at left 8 and 84 wide.
        places.push_back({8, top, std::max(0, clientWidth - 16)});
        top += height + Gap;
    }
    return places;
}

AddressEntry ReadEngineAddress(const QString &text, int maxAddress, Blanks blanks)
{
    const auto number = TypedInteger(text, blanks);
    // Text that TypedInteger cannot read is Invalid, with the text quoted in the message; a number
    // outside 1 to maxAddress is OutOfRange.
    if (!number)
        return {AddressEntry::Result::Invalid, 0, QStringLiteral("Engine address invalid: ") + text};
    if (*number < 1 || *number > maxAddress)
        return {AddressEntry::Result::OutOfRange, 0,
            QStringLiteral("Engine address must be from 1 to ") + QString::number(maxAddress)
                + QStringLiteral(".")};
    return {AddressEntry::Result::Valid, int(*number), {}};
}

std::optional<int> VolumeSender::Tick(int position)
{
    // lastSent starts at NoneSent, so the first tick sends even position 0; a repeat of the same
    // position sends nothing.
    if (position == lastSent)
        return std::nullopt;
    lastSent = position;
    return position;
}

} // namespace Track
