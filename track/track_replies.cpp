/*
 * Maps a speed-step letter to its speed-bar settings and builds the hint text.
 */
#include "track_replies.h"

#include <cstdlib>

using Track::SpeedStepsView;

std::optional<SpeedStepsView> SpeedStepsFor(const QByteArray &letter)
{
    if (letter == "Y")
        return SpeedStepsView {28, 2, "28 STEPS"};
    if (letter == "J")
        return SpeedStepsView {126, 10, "128 STEPS"};
    return std::nullopt;
}

QString SpeedStepsHint(const SpeedStepsView &view, int speed)
{
    // The speed is widened to qint64 before std::abs, so the lowest int still yields its
    // magnitude.
    return QStringLiteral("SPEED ") + QString::number(std::abs(qint64(speed))) + QStringLiteral(", ")
        + QString::fromLatin1(view.stepsText);
}
