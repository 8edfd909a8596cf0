#pragma once

#include "dcc_types.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace Track {

// What the operating window knows of each engine address, 1 to 10239:
// the function labels, the last volume, the speed-step mode and the
// potentiometer that drives it. Every access is checked: an address outside
// the range (an engine button may carry any number from a layout file)
// reads as the defaults and is never written, and a function outside 0 to
// 28 likewise.
//
// Labels are kept as the changes from their defaults, so that the table of
// 29 labels for every address costs nothing until the operator renames a
// function; a lookup is still one hash probe.
class EngineTable
{
public:
    static constexpr int FunctionCount = MaxFunctionNumber + 1;

    // Speed-step modes: not set; 28 or 128 steps sent to the controller; the
    // same chosen by a layout file but not yet sent.
    static constexpr char StepsUnknown = 'X';
    static constexpr char Steps28 = 'Y';
    static constexpr char Steps128 = 'J';
    static constexpr char Steps28Pending = 'y';
    static constexpr char Steps128Pending = 'j';

    EngineTable();

    // Every address back to the defaults: labels "FL", "F1" to "F28",
    // volume 0, mode "X", no potentiometer.
    void Reset();

    static bool ValidAddress(int address) { return address >= 1 && address <= MaxLongEngineAddress; }
    static bool ValidFunction(int function) { return function >= 0 && function <= MaxFunctionNumber; }
    // "FL" for function 0, else "F" and the number.
    static QString DefaultFunctionLabel(int function);

    QString FunctionLabel(int address, int function) const;
    void SetFunctionLabel(int address, int function, const QString &label);
    // The label of one function for every address at once.
    void SetFunctionLabelForAll(int function, const QString &label);

    struct Label
    {
        int address = 0;
        int function = 0;
        QString label;

        bool operator==(const Label &) const = default;
    };
    // Every label that differs from its default, by address, then function:
    // what a layout file keeps. Only the changes are looked at, unless a
    // function was renamed for every address.
    QList<Label> ChangedLabels() const;

    std::uint8_t Volume(int address) const;
    void SetVolume(int address, int volume);

    char SpeedStepMode(int address) const;
    void SetSpeedStepMode(int address, char mode);
    // A mode chosen but not yet sent ("y" or "j") becomes sent ("Y" or "J")
    // and its letter is returned; otherwise 0 and nothing changes.
    char TakePendingStepLetter(int address);

    // The controller's analog potentiometers, 1 to 8.
    static constexpr int PotCount = 8;
    // 0 when no potentiometer drives the engine. Setting potentiometer n for
    // an engine takes it from any other; numbers above 8 are not taken.
    std::uint8_t EnginePot(int address) const;
    void SetEnginePot(int address, int pot);

private:
    static std::uint32_t labelKey(int address, int function) { return std::uint32_t(address) * 32u + std::uint32_t(function); }

    // Index 0 is unused, so an address indexes directly.
    std::vector<std::uint8_t> volume;
    std::vector<char> stepMode;
    std::vector<std::uint8_t> pot;
    // The label every address has for a function unless changed for it alone.
    std::array<QString, FunctionCount> commonLabel;
    QHash<std::uint32_t, QString> ownLabel;
};

} // namespace Track
