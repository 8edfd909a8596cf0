#include "event_commands.h"

#include "protocol.h"
#include "protocol_fields.h"

using Timetable::EventEntries;
using Timetable::PlayContext;
using Timetable::TimetableEvent;

namespace {

const QString SpeedPrefix = QStringLiteral("SPEED ");
// One speed step up or down for the selected engine.
constexpr char CmdSpeedUp[] = "+";
constexpr char CmdSpeedDown[] = "-";

QString cannotPlay(int row, const QString &action)
{
    return QStringLiteral("Time table event on row %1 skipped: the action \"%2\" cannot be sent.")
        .arg(row)
        .arg(action);
}

// "SPEED " and a whole number whose magnitude the controller can take.
// The direction pair goes with every speed, whatever the engine did before.
std::optional<QList<QByteArray>> speedEntries(const QString &action, int maxSpeedStep)
{
    // The speed is what follows the first six characters, as the editor writes it.
    const QStringView rest = QStringView(action).mid(SpeedPrefix.size());
    const bool reverse = rest.startsWith(u'-');
    const QStringView magnitude = reverse ? rest.mid(1) : rest;
    if (!AllDigits(magnitude) || magnitude.size() > 4)
        return std::nullopt;
    const int step = magnitude.toInt();
    if (step > maxSpeedStep)
        return std::nullopt;
    const QByteArray direction
        = reverse ? QByteArray(CmdReverse) + CmdReverse : QByteArray(CmdForward) + CmdForward;
    return QList<QByteArray> {direction, CmdSpeed + QByteArray::number(step) + '\n'};
}

} // namespace

std::optional<QByteArray> FunctionCommand(const QString &action)
{
    const qsizetype space = action.indexOf(u' ');
    if (space < 0)
        return std::nullopt;
    QString name = action.left(space);
    const QString state = action.mid(space + 1);
    if (name == u"FL")
        name = QStringLiteral("F0");
    // "F0" to "F28", written as the controller takes them: no sign, no leading zero.
    const QStringView number = QStringView(name).mid(1);
    if (!name.startsWith(u'F') || !AllDigits(number) || (number.size() > 1 && number.startsWith(u'0'))
        || number.size() > 2 || number.toInt() > 28)
        return std::nullopt;
    if (state == u"ON")
        return name.toLatin1() + "=1\n";
    if (state == u"OFF")
        return name.toLatin1() + "=0\n";
    return std::nullopt;
}

EventEntries PlayEvent(
    const TimetableEvent &event, const PlayContext &context, QByteArray &lastEngineAddress, int row)
{
    EventEntries result;
    if (event.Decoder == DecoderAllStop) {
        result.entries = {CmdEmergencyStop, CmdEmergencyStop};
        return result;
    }

    if (event.Decoder == DecoderPoints) {
        // Accessory values are the single digits 0 to 7; anything else would
        // reach the controller as text of its own.
        if (event.Action.size() != 1 || event.Action.at(0) < u'0' || event.Action.at(0) > u'7') {
            result.problem = cannotPlay(row, event.Action);
            return result;
        }
        const int address = NameToAddress(context.pointNames, event.Address);
        result.entries = {"AC" + QByteArray::number(address) + '=' + event.Action.toLatin1() + '\n'};
        return result;
    }

    if (event.Decoder != DecoderEngine)
        return result;

    // Stop all, as the operating window does it: no engine is selected for it.
    if (event.Action == ActionStopAll) {
        result.entries = {CmdStopAll, CmdStopAll};
        return result;
    }

    QList<QByteArray> command;
    const QString &action = event.Action;
    if (action.contains(SpeedPrefix)) {
        const auto speed = speedEntries(action, context.maxSpeedStep);
        if (!speed) {
            result.problem = cannotPlay(row, action);
            return result;
        }
        command = *speed;
    } else if ((action.size() >= 2 && action.at(0) == u'F' && IsDigit(action.at(1)))
        || action.startsWith(u"FL")) {
        const auto function = FunctionCommand(action);
        if (!function) {
            result.problem = cannotPlay(row, action);
            return result;
        }
        command = {*function};
    } else if (action == u"STOP") {
        command = {QByteArray(CmdStop) + CmdStop};
    } else if (action == u"SPEED-") {
        command = {CmdSpeedDown};
    } else if (action == u"SPEED+") {
        command = {CmdSpeedUp};
    } else if (action == u"REVERSE") {
        command = {QByteArray(CmdReverse) + CmdReverse};
    } else if (action == u"FORWARD") {
        command = {QByteArray(CmdForward) + CmdForward};
    }
    // Any other action sends only the engine selection.

    const QByteArray address = QByteArray::number(NameToAddress(context.engineNames, event.Address));
    if (address != lastEngineAddress) {
        result.entries.append("E" + address + '\n');
        lastEngineAddress = address;
    }
    result.entries.append(command);
    return result;
}
