#pragma once

#include <string>

// Everything the simulator can be told on its command line. The defaults
// describe a well-behaved controller with both track outputs, a current
// sensor and no potentiometer inputs.
struct SimOptions
{
    // Transports.
    std::string address = "127.0.0.1";
    int port = 1079;
    bool tcp = true;
    bool pty = true;
    std::string ptyLink; // symbolic link to the pseudo-terminal; empty for none

    // The version line and the hardware it announces.
    std::string versionText = "V2.0";
    std::string versionLine; // sent verbatim instead of the composed line when not empty
    bool pi06 = true;
    bool adc = false;
    char adcKind = '\0'; // '1', '2', '3', or '\0' for a bare "-ADC" (inputs 1 to 4)
    bool op1 = false;
    bool answerVersion = true;

    // Settings the controller starts with.
    bool locked = false;
    bool steps128 = false;
    bool longAddress = false;
    bool currentSensor = true;
    int overloadMa = 2000;
    int maxMa = 3200;

    // Track and potentiometers.
    int loadMa = 0;
    int overloadAfter = 0; // 0: never
    int potPeriodMs = 2000;
    int potFixed = -1; // -1: the potentiometers sweep up and down

    // Service mode.
    int cvDelayMs = 200;
    bool decoder = true;

    // Faults.
    bool crlf = false;
    int delayMs = 0;
    bool silent = false;
    int dropAfter = 0; // 0: never
    int strayLines = 0;
    int garbageBytes = 0;

    // Load: once a client has set operating mode ("M1"), this many status
    // lines a second, each with a current of its own (1, 2, 3, ... mA), for
    // streamSeconds; 0: none.
    int streamRate = 0;
    int streamSeconds = 30;

    std::string logPath;
};

enum class ParseOutcome { Run, Help, Error };

// Reads argv into options. On Error, error says what was wrong.
ParseOutcome ParseSimOptions(int argc, char **argv, SimOptions &options, std::string &error);

// The text of --help.
std::string SimUsage();
