#pragma once

#include <QString>

#include <optional>

// The Action texts of events as the editors show them: how the engine
// editor's commands and the Action texts map to each other, and the value a
// point event is edited with.

// The command positions with a meaning of their own.
inline constexpr int CommandStopAll = 0;
inline constexpr int CommandSetSpeed = 4;

// The Action an engine event gets for the command at index (speed for "Set
// Speed"); empty for an index that names no command.
QString EngineActionFor(int commandIndex, int speed);

namespace Timetable {

// The command an Action is edited with, and for "SPEED " the speed; nullopt
// when the speed cannot be read as a whole number.
struct EngineCommandPreset
{
    int commandIndex = CommandSetSpeed;
    std::optional<int> speed; // set only for a "SPEED " action
};

} // namespace Timetable

std::optional<Timetable::EngineCommandPreset> PresetForAction(const QString &action);

// The value a point event is edited with: 0 to 7, or -1 for none chosen;
// nullopt for any other text.
std::optional<int> PointValuePreset(const QString &action);

// The message for a cell that cannot be read as a number before an edit.
QString UnreadableForEdit(const QString &what, const QString &text);
