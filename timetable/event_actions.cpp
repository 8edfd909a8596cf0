/*
 * Translates between the engine editor's command indices and the Action text stored in events, in
 * both directions, and checks the value a point event is edited with. EngineActionFor turns an
 * index and speed into text, and PresetForAction reverses it. UnreadableForEdit builds the message
 * for a cell whose number cannot be read.
 */
#include "event_actions.h"

#include "timetable_events.h"

#include <QStringList>

using Timetable::EngineCommandPreset;

namespace {

std::optional<int> wholeNumber(const QString &text)
{
    bool ok = false;
    // Blanks at either end are ignored; for example " 12 " gives 12, while "12a" or empty text
    // gives nullopt.
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

QString EngineActionFor(int commandIndex, int speed)
{
    static const QStringList fixed {QStringLiteral("STOP ALL"), QStringLiteral("STOP"),
        QStringLiteral("SPEED-"), QStringLiteral("SPEED+")};
    if (commandIndex >= 0 && commandIndex < fixed.size())
        return fixed.at(commandIndex);
    if (commandIndex == CommandSetSpeed)
        return QStringLiteral("SPEED ") + QString::number(speed);
    // Indices past CommandSetSpeed name commands from the shared list, upper-cased.
    const QStringList commands = EngineCommandNames();
    if (commandIndex > CommandSetSpeed && commandIndex < commands.size())
        return commands.at(commandIndex).toUpper();
    return {};
}

std::optional<EngineCommandPreset> PresetForAction(const QString &action)
{
    EngineCommandPreset preset;
    // Any other text containing "SPEED", without the space, keeps the default Set Speed index and
    // no speed.
    if (action.contains(QStringLiteral("SPEED"))) {
        if (action == u"SPEED+")
            preset.commandIndex = 3;
        else if (action == u"SPEED-")
            preset.commandIndex = 2;
        else if (action.contains(QStringLiteral("SPEED "))) {
            // mid(6) skips the six characters of "SPEED "; commandIndex keeps its default,
            // CommandSetSpeed.
            preset.speed = wholeNumber(action.mid(6));
            if (!preset.speed)
                return std::nullopt;
        }
        return preset;
    }
    const QStringList commands = EngineCommandNames();
    // The comparison is case-sensitive against the upper-cased names; an action that matches none
    // keeps the default index CommandSetSpeed with no speed.
    for (int i = 0; i < commands.size(); ++i) {
        if (commands.at(i).toUpper() == action) {
            preset.commandIndex = i;
            break;
        }
    }
    return preset;
}

std::optional<int> PointValuePreset(const QString &action)
{
    const auto value = wholeNumber(action);
    // For example "-1" and "7" pass, while "8" and "x" give nullopt.
    if (!value || *value < -1 || *value > 7)
        return std::nullopt;
    return value;
}

QString UnreadableForEdit(const QString &what, const QString &text)
{
    return QStringLiteral("The %1 \"%2\" of this event is not a number; the event cannot be edited.")
        .arg(what, text);
}
