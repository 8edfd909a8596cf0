#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the operating window makes of the controller's replies beyond what
// their parsers (controller_replies) give: the speed bar for a speed-step
// letter of an engine status or a potentiometer report.

namespace Track {

// The speed bar's settings for a speed-step letter: range, tick spacing and
// the hint wording used when a reply or the show sets the range.
struct SpeedStepsView
{
    int maximum; // the bar runs from -maximum to maximum
    int frequency;
    const char *stepsText; // "28 STEPS" or "128 STEPS"
};

} // namespace Track

// Nothing for a letter other than "Y" and "J".
std::optional<Track::SpeedStepsView> SpeedStepsFor(const QByteArray &letter);
// "SPEED ", the magnitude, ", " and the steps text.
QString SpeedStepsHint(const Track::SpeedStepsView &view, int speed);
