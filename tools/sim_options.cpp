/*
 * Parses the simulator's command line into a SimOptions and supplies its help text.
 * ParseSimOptions builds a table of OptionDefinition entries, each binding a long option name to a
 * lambda that writes into a field of the caller's SimOptions; the factories IntOption, FlagOption
 * and TextOption cover the common shapes. Each argument is looked up by name, its value is taken
 * from "=VALUE" or from the next argument as the entry's Argument kind allows, and the lambda
 * applies it. Checks that span several options run only after every argument has been applied.
 */
#include "sim_options.h"

#include <climits>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// How an option takes its value: never, always (inline or as the next argument), or only in the
// inline "--name=VALUE" form.
enum class Argument { None, Required, Optional };

struct OptionDefinition
{
    const char *name;
    Argument argument;
    // Applies the option; value is empty for options without an argument.
    // Returns false with error set when the value is not acceptable.
    std::function<bool(const std::string &value, std::string &error)> apply;
};

// Accepts only plain decimal digits, so signs, spaces and empty text fail; out is left untouched
// on any failure.
bool ToInt(const std::string &text, int minimum, int maximum, int &out)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    // Nine digits keep the text below 10^9, which fits a 32-bit long and int before strtol and the
    // cast; ten-digit text such as "0000000001" is refused even when its value is in range.
    if (text.size() > 9)
        return false;
    long value = std::strtol(text.c_str(), nullptr, 10);
    // The range check comes after conversion, e.g. --port 70000 parses to 70000 and fails here
    // against 65535.
    if (value < minimum || value > maximum)
        return false;
    out = static_cast<int>(value);
    return true;
}

// Builds a required-value option whose error names the option and its bounds; the lambda keeps the
// name pointer, so it relies on name outliving the table, as the string literals passed in do, and
// it holds target by reference.
OptionDefinition IntOption(const char *name, int minimum, int maximum, int &target)
{
    return {name, Argument::Required,
        [name, minimum, maximum, &target](const std::string &value, std::string &error) {
            if (ToInt(value, minimum, maximum, target))
                return true;
            error = std::string("--") + name + " wants a whole number from " + std::to_string(minimum)
                + " to " + std::to_string(maximum) + ", not \"" + value + "\"";
            return false;
        }};
}

// Option without a value that stores the fixed value into target, so --no-tcp sets o.tcp to false
// and --op1 sets o.op1 to true.
OptionDefinition FlagOption(const char *name, bool &target, bool value)
{
    return {name, Argument::None, [&target, value](const std::string &, std::string &) {
                target = value;
                return true;
            }};
}

// Stores the value verbatim; any text, even the empty value of "--log=", is accepted.
OptionDefinition TextOption(const char *name, std::string &target)
{
    return {name, Argument::Required, [&target](const std::string &value, std::string &) {
                target = value;
                return true;
            }};
}

} // namespace

// Returns Help, Run, or Error with error filled in; options are applied to o as they are read, so
// o may already be partly changed when Error is returned.
ParseOutcome ParseSimOptions(int argc, char **argv, SimOptions &o, std::string &error)
{
    bool help = false;
    // The lambdas capture references into o and into help, so the table is only used within this
    // call.
    const std::vector<OptionDefinition> definitions = {
        TextOption("address", o.address),
        IntOption("port", 1, 65535, o.port),
        FlagOption("no-tcp", o.tcp, false),
        FlagOption("no-pty", o.pty, false),
        TextOption("pty-link", o.ptyLink),
        TextOption("version-text", o.versionText),
        TextOption("version-line", o.versionLine),
        FlagOption("no-pi06", o.pi06, false),
        {"adc", Argument::Optional,
            [&o](const std::string &value, std::string &err) {
                // An empty value comes from a bare --adc or from "--adc="; both set adc with
                // adcKind '\0', while "--adc=2" stores the character '2'.
                if (value.empty() || value == "1" || value == "2" || value == "3") {
                    o.adc = true;
                    o.adcKind = value.empty() ? '\0' : value[0];
                    return true;
                }
                err = "--adc takes 1, 2 or 3, not \"" + value + "\"";
                return false;
            }},
        FlagOption("op1", o.op1, true),
        FlagOption("no-version", o.answerVersion, false),
        FlagOption("locked", o.locked, true),
        {"steps", Argument::Required,
            [&o](const std::string &value, std::string &err) {
                // Only these two exact spellings are taken, so "--steps=028" is refused.
                if (value == "28" || value == "128") {
                    o.steps128 = value == "128";
                    return true;
                }
                err = "--steps takes 28 or 128, not \"" + value + "\"";
                return false;
            }},
        FlagOption("long-address", o.longAddress, true),
        FlagOption("no-sensor", o.currentSensor, false),
        IntOption("overload-ma", 1, 12800, o.overloadMa),
        IntOption("max-ma", 1, 12800, o.maxMa),
        IntOption("load-ma", 0, 100000, o.loadMa),
        IntOption("overload-after", 1, INT_MAX / 2, o.overloadAfter),
        IntOption("pot-period", 10, 3600000, o.potPeriodMs),
        IntOption("pot-fixed", 0, 126, o.potFixed),
        IntOption("cv-delay", 0, 600000, o.cvDelayMs),
        FlagOption("no-decoder", o.decoder, false),
        FlagOption("crlf", o.crlf, true),
        IntOption("delay", 0, 600000, o.delayMs),
        FlagOption("silent", o.silent, true),
        IntOption("drop-after", 1, INT_MAX / 2, o.dropAfter),
        IntOption("stray-lines", 0, 10000, o.strayLines),
        IntOption("garbage", 0, 100000, o.garbageBytes),
        IntOption("stream", 0, 100000, o.streamRate),
        IntOption("stream-seconds", 1, 3600, o.streamSeconds),
        TextOption("log", o.logPath),
        FlagOption("help", help, true),
    };

    // Each pass consumes one argument, or two when a required value follows as a separate
    // argument.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h")
            arg = "--help";
        // Anything not starting with "--", such as "-p" or a bare word, ends parsing with an
        // error.
        if (arg.rfind("--", 0) != 0) {
            error = "unexpected argument \"" + arg + "\"";
            return ParseOutcome::Error;
        }
        std::string name = arg.substr(2);
        std::string value;
        bool hasValue = false;
        // Only the first '=' splits, so "--log=a=b" gives name "log" and value "a=b"; "--port="
        // gives an empty value that still counts as present.
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            hasValue = true;
        }
        const OptionDefinition *definition = nullptr;
        // Linear search over the table; the names are distinct, so at most one entry matches.
        for (const auto &candidate : definitions) {
            if (name == candidate.name)
                definition = &candidate;
        }
        if (!definition) {
            error = "unknown option \"--" + name + "\"";
            return ParseOutcome::Error;
        }
        switch (definition->argument) {
        case Argument::None:
            if (hasValue) {
                error = "--" + name + " takes no value";
                return ParseOutcome::Error;
            }
            break;
        case Argument::Required:
            // The next argument is taken as the value whatever it looks like, so "--address
            // --port" sets the address to "--port".
            if (!hasValue) {
                if (i + 1 >= argc) {
                    error = "--" + name + " needs a value";
                    return ParseOutcome::Error;
                }
                value = argv[++i];
            }
            break;
        // A separate "--adc 2" leaves "2" for the next pass, where it is an unexpected argument.
        case Argument::Optional:
            // Only the --name=value form, so that a following option is never
            // taken for the value.
            break;
        }
        // The apply lambda fills error itself; parsing stops at the first refused value.
        if (!definition->apply(value, error))
            return ParseOutcome::Error;
    }
    // Help wins over the cross-option checks below, but only once every argument has parsed, so an
    // unknown option still gives Error.
    if (help)
        return ParseOutcome::Help;
    // These checks see the final values, so option order does not matter, e.g. --max-ma 4000
    // --overload-ma 3000 passes the current check.
    if (!o.tcp && !o.pty) {
        error = "--no-tcp and --no-pty leave nothing to listen on";
        return ParseOutcome::Error;
    }
    if (!o.ptyLink.empty() && !o.pty) {
        error = "--pty-link needs the pseudo-terminal (drop --no-pty)";
        return ParseOutcome::Error;
    }
    if (o.overloadMa > o.maxMa) {
        error = "--overload-ma must not exceed --max-ma";
        return ParseOutcome::Error;
    }
    return ParseOutcome::Run;
}

// Fixed help text in a raw literal; it is written by hand, not built from the definitions table,
// so a new option has to be added in both places.
std::string SimUsage()
{
    return R"(Usage: vorlok-sim [OPTION]...
Simulates a Vorlok DCC command station on TCP and on a pseudo-terminal, for
tests and for trying the program without a layout. Options take their value
as --name=VALUE or --name VALUE (except --adc, which only takes --adc=KIND).

Transports:
  --address ADDR        IPv4 address to listen on (default 127.0.0.1)
  --port N              TCP port (default 1079, the port the program uses)
  --no-tcp              do not listen on TCP (pseudo-terminal only)
  --no-pty              do not create a pseudo-terminal (TCP only)
  --pty-link PATH       also make PATH a symbolic link to the pseudo-terminal,
                        e.g. /dev/ttyVSIM0 so the program lists it; removed
                        at exit

Version line (default "Vorlok V2.0-PI06-"):
  --version-text TEXT   version text after "Vorlok " (default V2.0)
  --no-pi06             leave out the "-PI06-" protocol marker
  --adc[=KIND]          potentiometer inputs: KIND 1 (inputs 1-4), 2 (5-8),
                        3 (all eight); a bare --adc writes "-ADC" with no
                        kind after it (inputs 1-4)
  --op1                 only track output A ("-OP1"); output B stays off
  --version-line TEXT   send TEXT as the version line instead (the options
                        above still decide the simulated hardware)
  --no-version          never answer "?VER"

Settings (the "CST:" line, default "CST:0:28:S:0:3:0:0:2000:3200:0"):
  --locked              field 0 is "1": "LAM=" and "NSS=" are refused and
                        "ENLK="/"ACLK=" may only repeat the current value
  --steps 28|128        speed steps at start (default 28)
  --long-address        long address mode at start
  --no-sensor           no current sensor: field 7 is 0, "TS:" shows
                        NO-INA219, "OLC=" is refused
  --overload-ma N       overload current at start, mA (default 2000)
  --max-ma N            maximum current, mA (default 3200)

Track:
  --load-ma N           extra current drawn while an output is powered; an
                        output trips ("*") when the current exceeds the
                        overload current ("OLC=")
  --overload-after N    trip the powered outputs at the Nth command (once)
  --pot-period MS       period of the "AY:"/"AJ:" reports (default 2000);
                        they go to the transport that sent the last command,
                        while it sent one in the last 10 seconds
  --pot-fixed STEP      potentiometers stand at STEP (default: they sweep)

Service mode ("M2"):
  --cv-delay MS         delay before a "CV" or "OK" reply (default 200)
  --no-decoder          no decoder on the programming track: "RV" and "WV"
                        are never answered

Faults:
  --crlf                end replies with CR LF instead of LF
  --delay MS            delay every reply by MS milliseconds
  --silent              never send anything
  --drop-after N        close a TCP connection once the replies to its first
                        N commands are out; the rest is ignored (the
                        pseudo-terminal is never dropped)
  --stray-lines N       send N unrelated lines just before the first version
                        reply of each TCP connection (on the pseudo-terminal,
                        of the run)
  --garbage N           send N noise bytes and a line feed before each reply

Load:
  --stream N            once a client has set operating mode ("M1"), send it
                        N status lines a second whose currents count 1, 2,
                        3, ... mA; the log records "stream-end" and the last
                        count when the last one is sent
  --stream-seconds S    how long the stream lasts (default 30)

Other:
  --log FILE            write every chunk received and sent to FILE, one
                        line per chunk: "TIME TRANSPORT WHAT DATA", WHAT
                        being rx, tx, connect, disconnect, drop, overflow
                        or stream-end, DATA the bytes with \\, \n, \r, \t
                        and \xHH escapes (the file is truncated at start
                        and flushed after each line)
  --help, -h            show this text

Behaviour: single-character commands need no line feed ("!!!" counts as one
command only when its three characters come in one read); others end at a
line feed, and carriage returns are dropped. An unknown, malformed or
refused command gets a line beginning "!". Engine and accessory commands are
refused in service mode, "RV"/"WV" outside it. A tripped output ("*") stays
so until "OLRST"; "PA0"/"PB0" switch an output off.

Commands are answered on the transport they came from; both transports share
one controller state. On start the simulator prints "tcp: ADDR:PORT",
"pty: PATH", "link: PATH" as applicable, then "ready".
)";
}
