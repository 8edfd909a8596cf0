#pragma once

#include <QByteArray>

#include <optional>

namespace Link {

// What a settings line ("CST:" and ten fields) says, before the
// configuration window applies it. A guarded field that is missing or not a
// decimal number has no value; the window then keeps what it showed.
struct ControllerSettings
{
    bool optionsLocked = false; // field 0 is "1": the four option boxes are greyed
    std::optional<int> speedSteps; // field 1: 128, else 28
    bool longAddressMode = false; // field 2 is "L"
    std::optional<int> functionRepeats; // field 3: 0 (continuous) to 9
    std::optional<int> accessoryRepeats; // field 4
    bool engineLocks = false; // field 5 is "1"
    bool accessoryLocks = false; // field 6 is "1"
    int overloadmA = 0; // field 7; 0 also when missing or not a number
    double maxAmps = 3.2; // field 8 in A; 3.2 when missing or not a number

    bool hasCurrentSensor() const { return overloadmA > 0; }
};

} // namespace Link

// The line with its "CST:" prefix. Fields 0, 2, 5 and 6 that are missing
// count as any other text (not "1", not "L").
Link::ControllerSettings ParseSettingsLine(const QByteArray &line);

// Amps to the nearest whole mA; a half goes to the even neighbour.
int AmpsToMilliamps(double amps);
