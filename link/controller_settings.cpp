#include "controller_settings.h"

#include "protocol_fields.h"
#include "rounding.h"

#include <cfenv>

using Link::ControllerSettings;

ControllerSettings ParseSettingsLine(const QByteArray &line)
{
    QList<QByteArray> fields;
    SplitAtColons(line.mid(4), fields);
    const auto field
        = [&fields](int index) { return index < fields.size() ? fields.at(index) : QByteArray(); };

    ControllerSettings settings;
    settings.optionsLocked = field(0) == "1";
    if (const auto steps = ToInteger(field(1)))
        settings.speedSteps = *steps;
    settings.longAddressMode = field(2) == "L";
    if (const auto repeats = ToInteger(field(3)); repeats && *repeats >= 0 && *repeats <= 9)
        settings.functionRepeats = *repeats;
    settings.accessoryRepeats = ToInteger(field(4));
    settings.engineLocks = field(5) == "1";
    settings.accessoryLocks = field(6) == "1";
    settings.overloadmA = ToInteger(field(7)).value_or(0);
    if (const auto maxmA = ToInteger(field(8)))
        settings.maxAmps = *maxmA * 0.001;
    return settings;
}

int AmpsToMilliamps(double amps)
{
    // The product must be rounded to nearest as well, whatever mode someone
    // left set; the mode is given back as it was. An optimising compiler
    // treats the multiplication as free of side effects and moves it across
    // fesetround (even with -frounding-math); reading the factor and writing
    // the product through volatile objects pins it between the two calls.
    const int saved = std::fegetround();
    volatile double factor = amps;
    std::fesetround(FE_TONEAREST);
    volatile double milliamps = factor * 1000.0;
    std::fesetround(saved);
    return RoundHalfEven(milliamps);
}
