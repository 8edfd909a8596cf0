#pragma once

#include <QByteArray>

// The text the power button sends at the next tick.
QByteArray PowerCommand(bool trackAOn, int trackOutputs, bool altDown);

namespace Timetable {

// The options of the space bar, as the window's submenu offers them.
enum class SpaceBarOption { DoNothing, EStopAll, PowerTracksOff, StopTimetable };

} // namespace Timetable
