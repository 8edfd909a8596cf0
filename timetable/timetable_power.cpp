/*
 * Picks the power text: "PA0", with "PB0" too when there are two outputs, while track A is on;
 * otherwise "PA1", adding "PB1" only with altDown.
 */
#include "timetable_power.h"

QByteArray PowerCommand(bool trackAOn, int trackOutputs, bool altDown)
{
    if (trackAOn)
        return trackOutputs >= 2 ? QByteArray("PA0\nPB0\n") : QByteArray("PA0\n");
    return trackOutputs >= 2 && altDown ? QByteArray("PA1\nPB1\n") : QByteArray("PA1\n");
}
