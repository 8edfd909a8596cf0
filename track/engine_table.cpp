/*
 * Keeps per-address engine state: volume, speed-step mode, potentiometer and function labels. The
 * three vectors are indexed directly by address. Labels are one common label per function plus a
 * hash of per-address labels that differ from it, so FunctionLabel looks in the hash first, and
 * the two label setters keep the hash holding only differences. Setters ignore invalid addresses
 * and out-of-range values rather than clamping them.
 */
#include "engine_table.h"

#include <algorithm>
#include <array>

namespace Track {

// One slot for each index from 0 to MaxLongEngineAddress, so an address needs no offset.
EngineTable::EngineTable()
    : volume(MaxLongEngineAddress + 1, 0)
    , stepMode(MaxLongEngineAddress + 1, StepsUnknown)
    , pot(MaxLongEngineAddress + 1, 0)
{
    Reset();
}

void EngineTable::Reset()
{
    std::fill(volume.begin(), volume.end(), std::uint8_t(0));
    std::fill(stepMode.begin(), stepMode.end(), StepsUnknown);
    std::fill(pot.begin(), pot.end(), std::uint8_t(0));
    // Reset also restores every common label to its default and drops every per-address label.
    for (int function = 0; function < FunctionCount; ++function)
        commonLabel[std::size_t(function)] = DefaultFunctionLabel(function);
    ownLabel.clear();
}

QString EngineTable::DefaultFunctionLabel(int function)
{
    // Made once: a layout's save and load compare every label of every address with its default.
    static const std::array<QString, FunctionCount> labels = [] {
        std::array<QString, FunctionCount> made;
        for (int f = 0; f < FunctionCount; ++f)
            made[std::size_t(f)] = f == 0 ? QStringLiteral("FL") : QStringLiteral("F") + QString::number(f);
        return made;
    }();
    // A number outside the table still gets an F label, built anew on each call.
    return ValidFunction(function) ? labels[std::size_t(function)] : QStringLiteral("F") + QString::number(function);
}

QString EngineTable::FunctionLabel(int address, int function) const
{
    if (!ValidFunction(function))
        return {};
    // An invalid address gets the default label, not the current common one.
    if (!ValidAddress(address))
        return DefaultFunctionLabel(function);
    const auto own = ownLabel.constFind(labelKey(address, function));
    return own != ownLabel.cend() ? *own : commonLabel[std::size_t(function)];
}

void EngineTable::SetFunctionLabel(int address, int function, const QString &label)
{
    if (!ValidAddress(address) || !ValidFunction(function))
        return;
    // A label equal to the common one is kept as no entry at all, so the hash holds only
    // differences.
    if (label == commonLabel[std::size_t(function)])
        ownLabel.remove(labelKey(address, function));
    else
        ownLabel.insert(labelKey(address, function), label);
}

QList<EngineTable::Label> EngineTable::ChangedLabels() const
{
    QList<Label> labels;
    bool commonChanged = false;
    for (int function = 0; function < FunctionCount; ++function)
        commonChanged = commonChanged || commonLabel[std::size_t(function)] != DefaultFunctionLabel(function);
    // Once any common label differs from its default, any address may differ, so every address and
    // function is compared; otherwise only hash entries can differ.
    if (commonChanged) {
        for (int address = 1; address <= MaxLongEngineAddress; ++address) {
            for (int function = 0; function < FunctionCount; ++function) {
                QString label = FunctionLabel(address, function);
                if (label != DefaultFunctionLabel(function))
                    labels.append({address, function, std::move(label)});
            }
        }
        return labels;
    }
    // Every other label is its default, so the changes are all there is.
    QList<std::uint32_t> keys;
    for (auto it = ownLabel.cbegin(); it != ownLabel.cend(); ++it) {
        if (*it != DefaultFunctionLabel(int(it.key() % 32u)))
            keys.append(it.key());
    }
    // Keys decode as address key/32 and function key%32, so sorting them lists the labels by
    // address, then by function.
    std::sort(keys.begin(), keys.end());
    for (const std::uint32_t key : keys)
        labels.append({int(key / 32u), int(key % 32u), ownLabel.value(key)});
    return labels;
}

void EngineTable::SetFunctionLabelForAll(int function, const QString &label)
{
    if (!ValidFunction(function))
        return;
    // Replacing the common label also erases every address's own label for that function, so every
    // address then shows the new one.
    commonLabel[std::size_t(function)] = label;
    for (auto it = ownLabel.begin(); it != ownLabel.end();) {
        if (it.key() % 32u == std::uint32_t(function))
            it = ownLabel.erase(it);
        else
            ++it;
    }
}

std::uint8_t EngineTable::Volume(int address) const
{
    return ValidAddress(address) ? volume[std::size_t(address)] : 0;
}

void EngineTable::SetVolume(int address, int value)
{
    // A value outside 0 to 255 is ignored, not clamped.
    if (ValidAddress(address) && value >= 0 && value <= 255)
        volume[std::size_t(address)] = std::uint8_t(value);
}

char EngineTable::SpeedStepMode(int address) const
{
    return ValidAddress(address) ? stepMode[std::size_t(address)] : StepsUnknown;
}

void EngineTable::SetSpeedStepMode(int address, char mode)
{
    if (!ValidAddress(address))
        return;
    // Only the five known modes are stored; any other letter leaves the mode as it was.
    switch (mode) {
    case StepsUnknown:
    case Steps28:
    case Steps128:
    case Steps28Pending:
    case Steps128Pending:
        stepMode[std::size_t(address)] = mode;
        break;
    default:
        break;
    }
}

char EngineTable::TakePendingStepLetter(int address)
{
    if (!ValidAddress(address))
        return 0;
    char &mode = stepMode[std::size_t(address)];
    // A pending mode settles and its letter is returned once; a second call, or a mode that is not
    // pending, returns 0 and changes nothing.
    if (mode == Steps28Pending)
        mode = Steps28;
    else if (mode == Steps128Pending)
        mode = Steps128;
    else
        return 0;
    return mode;
}

std::uint8_t EngineTable::EnginePot(int address) const
{
    return ValidAddress(address) ? pot[std::size_t(address)] : 0;
}

void EngineTable::SetEnginePot(int address, int value)
{
    if (!ValidAddress(address) || value < 0 || value > PotCount)
        return;
    // A potentiometer drives one engine: it leaves any other it was noted for.
    if (value != 0)
        std::replace(pot.begin(), pot.end(), std::uint8_t(value), std::uint8_t(0));
    pot[std::size_t(address)] = std::uint8_t(value);
}

} // namespace Track
