/*
 * The simulated command station: it takes one text command at a time and answers with a list of
 * SimReply lines. handle counts the command, moves potentiometer-bound engines to where their knob
 * stands at nowMs, dispatches, then checks for overload. dispatch answers modes, queries and
 * output switching itself, then offers the command to settingsCommand, serviceCommand and
 * engineCommand in that order; the first that sets handled gives the replies, else an
 * unknown-command error. All of them share the outputs, the mode, the engines (kept by address and
 * made on first use), the selected address and the decoder's CV array. Error lines begin with "!".
 */
#include "sim_controller.h"

#include <algorithm>
#include <string_view>

namespace {

// A decimal number of one to six digits, nothing else around it.
bool ParseNumber(std::string_view text, int &out)
{
    // Six digits at most keeps the value under a million, so it cannot overflow an int; signs and
    // spaces fail, while leading zeros pass ("007" gives 7).
    if (text.empty() || text.size() > 6)
        return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // substr clips to the text's length, so a text shorter than prefix simply compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// The number after prefix, when the whole command is prefix and a number.
bool NumberAfter(std::string_view command, std::string_view prefix, int &out)
{
    return StartsWith(command, prefix) && ParseNumber(command.substr(prefix.size()), out);
}

// A command quoted in an error line: the operator sees it, so nothing
// unprintable goes back.
std::string Printable(std::string_view text)
{
    std::string out;
    for (char c : text)
        out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    return out;
}

std::vector<SimReply> One(std::string text, int extraDelayMs = 0)
{
    // The delay is added to the reply's timing; the last field is false for every reply made here
    // and true only for the version line in dispatch.
    return {SimReply {std::move(text), extraDelayMs, false}};
}

std::vector<SimReply> Error(std::string text)
{
    return One("!" + std::move(text));
}

std::vector<SimReply> BadValue(std::string_view command)
{
    return Error("Bad value: " + Printable(command));
}

// Current drawn by each powered output with nothing moving; trackCurrentMa adds it per output.
constexpr int TrackIdleMa = 30;
// The single-character commands that act on the selected engine.
constexpr std::string_view SelectedEngineCharacters = "><0QJY+-";
// One full knob cycle, up and back down, in milliseconds; potentiometerStep spends half of it
// rising.
constexpr int PotentiometerSweepMs = 20000;

} // namespace

SimController::SimController(const SimOptions &options)
    : m_options(options)
    , m_steps128(options.steps128)
    , m_longAddress(options.longAddress)
    , m_overloadMa(options.overloadMa)
{
    // The CVs are set before any command arrives, so a read in service mode always finds the
    // defaults.
    resetDecoder();
}

void SimController::resetDecoder()
{
    m_cvs.fill(0);
    m_cvs[1] = 3; // short address
    m_cvs[3] = 5; // acceleration
    m_cvs[4] = 5; // deceleration
    m_cvs[7] = 42; // version
    m_cvs[8] = 13; // manufacturer: public domain and do-it-yourself decoders
    // The long address is (CV17 - 192) * 256 + CV18, here (195 - 192) * 256 + 232 = 1000.
    m_cvs[17] = 195; // long address 1000
    m_cvs[18] = 232;
    m_cvs[29] = 6; // 28/128 steps, analogue conversion on, short address
    // Adding 14 before dividing by 28 rounds to nearest: step 1 gives (255 + 14) / 28 = 9 and step
    // 28 gives 7154 / 28 = 255.
    for (int i = 0; i < 28; ++i)
        m_cvs[67 + i] = ((i + 1) * 255 + 14) / 28; // a straight speed table
}

std::string SimController::versionLine() const
{
    // A version line given in the options replaces the built one entirely.
    if (!m_options.versionLine.empty())
        return m_options.versionLine;
    std::string line = "Vorlok " + m_options.versionText + (m_options.pi06 ? "-PI06-" : "-");
    std::vector<std::string> markers;
    if (m_options.op1)
        markers.emplace_back("OP1");
    if (m_options.adc) {
        // Last, so that a bare "-ADC" really ends the line.
        markers.push_back(m_options.adcKind ? std::string("ADC") + m_options.adcKind : std::string("ADC"));
    }
    // For example version text "1.0", no PI06, OP1 and ADC of kind '2' give "Vorlok 1.0-OP1-ADC2";
    // with no markers the line ends in the bare "-".
    for (std::size_t i = 0; i < markers.size(); ++i)
        line += (i ? "-" : "") + markers[i];
    return line;
}

std::string SimController::settingsLine() const
{
    // Fields in order: locked, step count, address mode, function repeats, accessory repeats,
    // engine locks, accessory locks, overload limit (0 without a current sensor), maximum current,
    // and a final 0.
    return "CST:" + std::string(m_options.locked ? "1" : "0") + ":" + (m_steps128 ? "128" : "28") + ":"
        + (m_longAddress ? "L" : "S") + ":" + std::to_string(m_functionRepeats) + ":"
        + std::to_string(m_accessoryRepeats) + ":" + (m_engineLocks ? "1" : "0") + ":"
        + (m_accessoryLocks ? "1" : "0") + ":" + std::to_string(m_options.currentSensor ? m_overloadMa : 0)
        + ":" + std::to_string(m_options.maxMa) + ":0";
}

int SimController::trackCurrentMa() const
{
    const int powered = (m_outputA == Output::On) + (m_outputB == Output::On);
    if (powered == 0)
        return 0;
    // For example both outputs on, no extra load and one engine at step 14 of a top step of 28: 2
    // * 30 + 10 + 14 * 150 / 28 = 145 mA.
    int current = powered * TrackIdleMa + m_options.loadMa;
    // Engines stand on the main track; in service mode only the decoder on
    // the programming track is powered, and it draws next to nothing.
    if (m_mode != Mode::Service) {
        for (const auto &[address, e] : m_engines) {
            if (e.speed > 0)
                current += 10 + e.speed * 150 / maxStep(e);
        }
    }
    return current;
}

std::string SimController::trackStatusLine() const
{
    // A powered output shows its letter, a tripped one '*', an off one '-': "TS:A*:..." means A on
    // and B tripped.
    auto state = [](Output o, char on) { return o == Output::On ? on : o == Output::Tripped ? '*' : '-'; };
    std::string line = "TS:";
    line.push_back(state(m_outputA, 'A'));
    line.push_back(state(m_outputB, 'B'));
    line.push_back(':');
    line += m_options.currentSensor ? std::to_string(trackCurrentMa()) : std::string("NO-INA219");
    return line;
}

// Only outputs that are on trip; one that is off stays off, and a tripped output comes back only
// through "OLRST".
void SimController::tripPoweredOutputs()
{
    if (m_outputA == Output::On)
        m_outputA = Output::Tripped;
    if (m_outputB == Output::On)
        m_outputB = Output::Tripped;
}

void SimController::checkOverload()
{
    const bool powered = m_outputA == Output::On || m_outputB == Output::On;
    // The forced trip happens once per controller, and only when something is powered; until then
    // it keeps waiting for a powered moment.
    if (m_options.overloadAfter > 0 && !m_forcedTripDone && powered
        && m_commands >= static_cast<std::uint64_t>(m_options.overloadAfter)) {
        m_forcedTripDone = true;
        tripPoweredOutputs();
        // Returning here skips the sensor check for this call, since everything powered is tripped
        // already.
        return;
    }
    // Without a sensor nothing can notice an overload.
    if (m_options.currentSensor && powered && trackCurrentMa() > m_overloadMa)
        tripPoweredOutputs();
}

std::vector<SimReply> SimController::handle(const std::string &command, std::int64_t nowMs)
{
    ++m_commands;
    // Following the knobs first lets the command's own replies (a "Q" status or an "?ADC" reading)
    // show the speed at nowMs, and the overload check afterwards sees any speed the command set.
    followPotentiometers(nowMs);
    auto replies = dispatch(command, nowMs);
    checkOverload();
    return replies;
}

std::vector<SimReply> SimController::dispatch(const std::string &c, std::int64_t nowMs)
{
    if (c == "Z")
        return {};
    if (c == "M0" || c == "M1" || c == "M2") {
        m_mode = c == "M0" ? Mode::Idle : c == "M1" ? Mode::Operate : Mode::Service;
        return {};
    }
    if (c == "?VER") {
        // With the version answer turned off the command is swallowed, not refused.
        if (!m_options.answerVersion)
            return {};
        return {SimReply {versionLine(), 0, true}};
    }
    if (c == "?CST")
        return One(settingsLine());
    if (c == "?TS") {
        // Checking first makes the status line show a trip the current reading would cause.
        checkOverload();
        return One(trackStatusLine());
    }
    if (c == "?LPB")
        return One("LPB:OK:" + std::to_string(m_commands));
    if (c == "?AMP")
        return One(
            "AMP:" + (m_options.currentSensor ? std::to_string(trackCurrentMa()) : std::string("NO-INA219")));
    if (c == "?ADC") {
        if (!m_options.adc)
            return Error("No potentiometer inputs");
        std::string line = "ADC";
        for (int p = 1; p <= 8; ++p) {
            line += ':';
            if (!hasPotentiometer(p)) {
                line += '-';
                continue;
            }
            int raw = 0;
            for (const auto &[address, e] : m_engines) {
                if (e.potentiometer == p)
                    raw = potentiometerStep(e, nowMs) * 1023 / maxStep(e);
            }
            line += std::to_string(raw);
        }
        return One(line);
    }
    if (c == "PA0" || c == "PA1" || c == "PB0" || c == "PB1") {
        // c[1] picks the output and c[2] the state; the four exact strings above make both indexes
        // valid.
        Output &o = c[1] == 'A' ? m_outputA : m_outputB;
        if (c[1] == 'B' && m_options.op1)
            return {}; // a one-output controller has nothing to switch
        if (c[2] == '0')
            o = Output::Off;
        else if (o == Output::Off)
            o = Output::On; // a tripped output waits for "OLRST"
        return {};
    }
    if (c == "OLRST") {
        if (m_outputA == Output::Tripped)
            m_outputA = Output::On;
        if (m_outputB == Output::Tripped)
            m_outputB = Output::On;
        return {};
    }

    bool handled = false;
    auto replies = settingsCommand(c, handled);
    if (handled)
        return replies;
    replies = serviceCommand(c, handled);
    if (handled)
        return replies;
    replies = engineCommand(c, nowMs, handled);
    if (handled)
        return replies;
    return Error("Unknown command: " + Printable(c));
}

std::vector<SimReply> SimController::settingsCommand(const std::string &c, bool &handled)
{
    // Set first so every early return below counts as handled; only the final fall-through clears
    // it.
    handled = true;
    int n = 0;
    if (NumberAfter(c, "AR=", n)) {
        if (n < 1 || n > 9)
            return BadValue(c);
        m_accessoryRepeats = n;
        return {};
    }
    if (NumberAfter(c, "FR=", n)) {
        // Unlike AR=, zero repeats is accepted here.
        if (n > 9)
            return BadValue(c);
        m_functionRepeats = n;
        return {};
    }
    if (c == "LAM=0" || c == "LAM=1" || c == "NSS=28" || c == "NSS=128") {
        if (m_options.locked)
            return Error("Option locked: " + c);
        if (c[0] == 'L')
            m_longAddress = c == "LAM=1";
        else
            m_steps128 = c == "NSS=128";
        return {};
    }
    if (c == "ENLK=0" || c == "ENLK=1" || c == "ACLK=0" || c == "ACLK=1") {
        bool &flag = c[0] == 'E' ? m_engineLocks : m_accessoryLocks;
        const bool value = c.back() == '1';
        // A locked controller takes its own value back without complaint.
        if (m_options.locked && flag != value)
            return Error("Option locked: " + c);
        flag = value;
        return {};
    }
    if (NumberAfter(c, "OLC=", n)) {
        if (!m_options.currentSensor)
            return Error("No current sensor");
        if (n < 1 || n > m_options.maxMa)
            return BadValue(c);
        m_overloadMa = n;
        return {};
    }
    if (NumberAfter(c, "APO=", n)) {
        if (n < 10 || n > 80)
            return BadValue(c);
        m_ackOffsetMa = n;
        return {};
    }
    // A known setting with a value that does not parse (say "AR=x" or seven digits) is a bad
    // value, not an unknown command.
    if (StartsWith(c, "AR=") || StartsWith(c, "FR=") || StartsWith(c, "LAM=") || StartsWith(c, "NSS=")
        || StartsWith(c, "ENLK=") || StartsWith(c, "ACLK=") || StartsWith(c, "OLC=") || StartsWith(c, "APO="))
        return BadValue(c);
    handled = false;
    return {};
}

std::vector<SimReply> SimController::serviceCommand(const std::string &c, bool &handled)
{
    // Any command beginning RV or WV is claimed here, so outside service mode it gets this error
    // rather than reaching engineCommand.
    handled = StartsWith(c, "RV") || StartsWith(c, "WV");
    if (!handled)
        return {};
    if (m_mode != Mode::Service)
        return Error("Not in service mode: " + Printable(c));
    int cv = 0;
    int value = 0;
    if (c[0] == 'R') {
        if (!NumberAfter(c, "RV", cv) || cv < 1 || cv > 1024)
            return BadValue(c);
        // Without a decoder on the programming track the read gets no reply at all, which is how a
        // missing decoder shows.
        if (!m_options.decoder)
            return {};
        return One("CV" + std::to_string(cv) + "=" + std::to_string(m_cvs[cv]), m_options.cvDelayMs);
    }
    const auto eq = c.find('=');
    // The CV number lies between "WV" and "=": "WV29=6" gives CV 29 and value 6.
    if (eq == std::string::npos || !ParseNumber(std::string_view(c).substr(2, eq - 2), cv)
        || !ParseNumber(std::string_view(c).substr(eq + 1), value) || cv < 1 || cv > 1024 || value > 255)
        return BadValue(c);
    if (!m_options.decoder)
        return {};
    // Writing 8 to CV8 restores every default; other writes to CV7 or CV8 are refused as
    // read-only.
    if (cv == 8 && value == 8) {
        resetDecoder();
        return One("OK", m_options.cvDelayMs);
    }
    if (cv == 7 || cv == 8)
        return One("!CV" + std::to_string(cv) + " is read-only", m_options.cvDelayMs);
    m_cvs[cv] = value;
    return One("OK", m_options.cvDelayMs);
}

SimController::Engine &SimController::engine(int address)
{
    auto it = m_engines.find(address);
    if (it == m_engines.end()) {
        Engine e;
        e.address = address;
        // A new engine takes the step mode in force when it is first named; later "NSS=" changes
        // leave existing engines as they are.
        e.steps128 = m_steps128;
        it = m_engines.emplace(address, e).first;
    }
    return it->second;
}

SimController::Engine *SimController::selectedEngine()
{
    // Address 0 stands for no selection, since "E" accepts only 1 and up.
    return m_selected ? &engine(m_selected) : nullptr;
}

bool SimController::hasPotentiometer(int number) const
{
    if (!m_options.adc || number < 1 || number > 8)
        return false;
    // Kind '2' has inputs 5 to 8, kind '3' all eight, any other kind 1 to 4.
    switch (m_options.adcKind) {
    case '2':
        return number >= 5;
    case '3':
        return true;
    default:
        return number <= 4;
    }
}

int SimController::potentiometerStep(const Engine &e, std::int64_t nowMs) const
{
    const int top = maxStep(e);
    if (m_options.potFixed >= 0)
        return std::min(m_options.potFixed, top);
    // A hand that turns the knob up and down again, once every sweep.
    const std::int64_t half = PotentiometerSweepMs / 2;
    // The modulo keeps its sign, so a time before the knob was bound is brought back into
    // 0..sweep.
    std::int64_t phase = (nowMs - e.potentiometerSince) % PotentiometerSweepMs;
    if (phase < 0)
        phase += PotentiometerSweepMs;
    const std::int64_t rise = phase < half ? phase : PotentiometerSweepMs - phase;
    // Rounded to nearest: 5 s after binding, with top 28, (5000 * 28 + 5000) / 10000 = 14; at 10 s
    // it reaches 28, and at 15 s it is back to 14.
    return static_cast<int>((rise * top + half / 2) / half);
}

void SimController::followPotentiometers(std::int64_t nowMs)
{
    for (auto &[address, e] : m_engines) {
        if (e.potentiometer) {
            e.speed = potentiometerStep(e, nowMs);
            // A knob gives only a magnitude, so a bound engine always runs forward.
            e.forward = true;
        }
    }
}

bool SimController::hasPotentiometerEngines() const
{
    return std::any_of(
        m_engines.begin(), m_engines.end(), [](const auto &p) { return p.second.potentiometer != 0; });
}

std::vector<std::string> SimController::potentiometerReports(std::int64_t nowMs)
{
    followPotentiometers(nowMs);
    std::vector<std::string> lines;
    // The knobs are still followed in service mode, so engines have the right speed when it ends;
    // only the reports are held back.
    if (m_mode == Mode::Service)
        return lines;
    for (const auto &[address, e] : m_engines) {
        if (e.potentiometer) {
            lines.push_back(std::string(e.steps128 ? "AJ:" : "AY:") + std::to_string(address) + ":"
                + std::to_string(e.forward ? e.speed : -e.speed));
        }
    }
    checkOverload();
    return lines;
}

std::string SimController::engineStatusLine(const Engine &e) const
{
    const std::uint32_t f = e.functions;
    // F0 goes to bit 4 and F1 to F4 to bits 0 to 3: F0 and F2 on (functions 0b101) give 16 | 2 =
    // 18. The other bytes carry F5 to F12, F13 to F20 and F21 to F28.
    const unsigned byte0 = ((f & 1u) << 4) | ((f >> 1) & 0x0fu);
    const unsigned byte1 = (f >> 5) & 0xffu;
    const unsigned byte2 = (f >> 13) & 0xffu;
    const unsigned byte3 = (f >> 21) & 0xffu;
    return "ES:" + std::to_string(e.address) + ":" + std::to_string(e.forward ? e.speed : -e.speed) + ":"
        + std::to_string(byte0) + ":" + std::to_string(byte1) + ":" + std::to_string(byte2) + ":"
        + std::to_string(byte3) + ":" + std::to_string(e.volume) + ":" + (e.steps128 ? "J" : "Y") + ":"
        + std::to_string(e.potentiometer);
}

std::vector<SimReply> SimController::engineCommand(const std::string &c, std::int64_t nowMs, bool &handled)
{
    // Stopping everything is always allowed, whatever the mode.
    if (c == "!" || c == "H" || c == "X") {
        handled = true;
        for (auto &[address, e] : m_engines)
            e.speed = 0;
        return {};
    }

    enum class Form { None, Selection, Potentiometer, Accessory, Packet, AccessoryTest, Selected };
    const bool digitAfterF = c.size() > 1 && c[0] == 'F' && c[1] >= '0' && c[1] <= '9';
    const bool digitAfterP = c.size() > 1 && c[0] == 'P' && c[1] >= '0' && c[1] <= '9';
    Form form = Form::None;
    // The order matters: "PQ" must be tested before a P followed by a digit, and "E" claims any
    // command starting with it, so a malformed "Ex" is a bad value here.
    if (c == "!!!")
        form = Form::AccessoryTest;
    else if (StartsWith(c, "PQ"))
        form = Form::Packet;
    else if (StartsWith(c, "AC"))
        form = Form::Accessory;
    else if (StartsWith(c, "E"))
        form = Form::Selection;
    else if (digitAfterP)
        form = Form::Potentiometer;
    else if ((c.size() == 1 && SelectedEngineCharacters.find(c[0]) != std::string_view::npos)
        || StartsWith(c, "S") || StartsWith(c, "FV=") || digitAfterF)
        form = Form::Selected;
    handled = form != Form::None;
    if (!handled)
        return {};
    if (m_mode == Mode::Service)
        return Error("Not available in service mode: " + Printable(c));

    int n = 0;
    switch (form) {
    case Form::None:
        return {};
    case Form::AccessoryTest:
        return {}; // the start of an accessory test: nothing to do here
    case Form::Packet:
        if (c.size() == 2)
            return BadValue(c);
        m_lastPacket = c.substr(2);
        return {};
    case Form::Accessory: {
        const auto eq = c.find('=');
        int address = 0;
        if (eq == std::string::npos || !ParseNumber(std::string_view(c).substr(2, eq - 2), address)
            || !ParseNumber(std::string_view(c).substr(eq + 1), n) || address < 1 || address > 512 || n > 7)
            return BadValue(c);
        m_accessories[address] = n;
        return {};
    }
    case Form::Selection:
        // Addresses above 127 are refused unless long addresses are on; selecting also creates the
        // engine.
        if (!NumberAfter(c, "E", n) || n < 1 || n > 10239)
            return BadValue(c);
        if (n > 127 && !m_longAddress)
            return Error("Long address mode is off: " + c);
        m_selected = n;
        engine(n);
        return {};
    case Form::Potentiometer: {
        const auto ea = c.find("EA=");
        int pot = 0;
        // For example "P3EA=17" binds knob 3 to engine 17; "P3EA=0" only frees knob 3.
        if (ea == std::string::npos || !ParseNumber(std::string_view(c).substr(1, ea - 1), pot)
            || !ParseNumber(std::string_view(c).substr(ea + 3), n) || pot < 1 || pot > 8 || n > 10239)
            return BadValue(c);
        if (!hasPotentiometer(pot))
            return Error("No potentiometer " + std::to_string(pot));
        if (n > 127 && !m_longAddress)
            return Error("Long address mode is off: " + c);
        // A knob drives one engine at a time, so whoever held it before is released first.
        for (auto &[address, e] : m_engines) {
            if (e.potentiometer == pot)
                e.potentiometer = 0;
        }
        if (n > 0) {
            Engine &e = engine(n);
            e.potentiometer = pot;
            e.potentiometerSince = nowMs;
            followPotentiometers(nowMs);
        }
        return {};
    }
    case Form::Selected:
        break;
    }

    Engine *e = selectedEngine();
    if (!e)
        return Error("No engine selected: " + Printable(c));
    if (c == "Q")
        return One(engineStatusLine(*e));
    if (c == ">" || c == "<") {
        e->forward = c == ">";
        return {};
    }
    if (c == "0") {
        e->speed = 0;
        return {};
    }
    if (c == "+") {
        e->speed = std::min(e->speed + 1, maxStep(*e));
        return {};
    }
    if (c == "-") {
        e->speed = std::max(e->speed - 1, 0);
        return {};
    }
    if (c == "J" || c == "Y") {
        // The decoder keeps its share of full speed.
        const int before = maxStep(*e);
        e->steps128 = c == "J";
        // Rounded share of the old top: step 14 with tops of 28 and 126 gives (14 * 126 + 14) / 28
        // = 63.
        e->speed = (e->speed * maxStep(*e) + before / 2) / before;
        return {};
    }
    if (StartsWith(c, "S")) {
        // Up to 126 is accepted whatever the mode, then clamped to the engine's own top step.
        if (!NumberAfter(c, "S", n) || n > 126)
            return BadValue(c);
        e->speed = std::min(n, maxStep(*e));
        return {};
    }
    if (StartsWith(c, "FV=")) {
        if (!NumberAfter(c, "FV=", n) || n > 255)
            return BadValue(c);
        e->volume = n;
        return {};
    }
    const auto eq = c.find('=');
    // Only "F<n>=0" or "F<n>=1" with n up to 28 gets here; bit n of functions holds function n,
    // bit 0 being F0.
    if (eq == std::string::npos || !ParseNumber(std::string_view(c).substr(1, eq - 1), n) || n > 28
        || (c.substr(eq) != "=0" && c.substr(eq) != "=1"))
        return BadValue(c);
    if (c.back() == '1')
        e->functions |= 1u << n;
    else
        e->functions &= ~(1u << n);
    return {};
}
