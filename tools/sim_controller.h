#pragma once

#include "sim_options.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One line the controller wants to send, without its line end.
struct SimReply
{
    std::string text;
    // Time the controller spends before it can send this line (a decoder
    // read on the programming track), on top of any configured reply delay.
    int extraDelayMs = 0;
    bool isVersionLine = false;
};

// The simulated controller: its settings, track outputs, engines,
// accessories and the decoder on the programming track. It knows nothing
// of transports or faults; it takes one command at a time and says what to
// answer. Time is passed in as milliseconds of a steady clock.
class SimController
{
public:
    explicit SimController(const SimOptions &options);

    std::vector<SimReply> handle(const std::string &command, std::int64_t nowMs);

    // The "AY:"/"AJ:" lines for every engine a potentiometer drives.
    std::vector<std::string> potentiometerReports(std::int64_t nowMs);
    bool hasPotentiometerEngines() const;

    std::string versionLine() const;
    std::string settingsLine() const;
    std::string trackStatusLine() const;
    int trackCurrentMa() const;

    std::uint64_t commandCount() const { return m_commands; }
    bool operating() const { return m_mode == Mode::Operate; }

private:
    enum class Mode { Idle, Operate, Service };
    enum class Output { Off, On, Tripped };

    struct Engine
    {
        int address = 0;
        int speed = 0; // 0 to the maximum step of its speed steps
        bool forward = true;
        std::uint32_t functions = 0; // bit n is Fn
        int volume = 128;
        bool steps128 = false;
        int potentiometer = 0; // 0: none
        std::int64_t potentiometerSince = 0;
    };

    std::vector<SimReply> dispatch(const std::string &command, std::int64_t nowMs);
    std::vector<SimReply> settingsCommand(const std::string &command, bool &handled);
    std::vector<SimReply> engineCommand(const std::string &command, std::int64_t nowMs, bool &handled);
    std::vector<SimReply> serviceCommand(const std::string &command, bool &handled);

    Engine *selectedEngine();
    Engine &engine(int address);
    static int maxStep(const Engine &e) { return e.steps128 ? 126 : 28; }
    int potentiometerStep(const Engine &e, std::int64_t nowMs) const;
    bool hasPotentiometer(int number) const;
    void followPotentiometers(std::int64_t nowMs);
    std::string engineStatusLine(const Engine &e) const;

    void checkOverload();
    void tripPoweredOutputs();

    void resetDecoder();

    SimOptions m_options;
    Mode m_mode = Mode::Idle;
    std::uint64_t m_commands = 0;
    bool m_forcedTripDone = false;

    // Settings as the "CST:" line shows them.
    bool m_steps128 = false;
    bool m_longAddress = false;
    int m_functionRepeats = 0;
    int m_accessoryRepeats = 3;
    bool m_engineLocks = false;
    bool m_accessoryLocks = false;
    int m_overloadMa = 2000;
    int m_ackOffsetMa = 60;

    Output m_outputA = Output::Off;
    Output m_outputB = Output::Off;

    std::map<int, Engine> m_engines;
    int m_selected = 0; // 0: none yet
    std::array<int, 513> m_accessories {}; // index 1 to 512
    std::string m_lastPacket;

    std::array<int, 1025> m_cvs {}; // index 1 to 1024
};
