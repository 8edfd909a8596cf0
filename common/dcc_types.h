#pragma once

#include <QString>

#include <cstdint>

// An engine (multi-function decoder) address: 1 to 10239; 1 to 127 are short
// addresses, larger ones long. The usable maximum at run time is the
// controller limit MaxEngineAddress of the configuration window.
using TEngineAddress = std::uint16_t;

// A decoder function number, 0 to 28; function 0 is the light.
using TFunctionNumber = std::uint8_t;

constexpr TEngineAddress MaxLongEngineAddress = 10239;
constexpr TEngineAddress MaxShortEngineAddress = 127;
constexpr TFunctionNumber MaxFunctionNumber = 28;

// The maker's name for an NMRA manufacturer id (the value of CV 8), or
// "Unknown " and the id in decimal for an id without a name.
QString ManufacturerName(std::uint8_t id);
