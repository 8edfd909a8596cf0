#pragma once

// What every benchmark ends with: its figures, each beside its aim, and then
// which aims it missed. Its exit status says the same: 0 when every aim was
// met, AimMissed when one was not, CouldNotMeasure when it got no figures
// (the simulator did not start, a window did not show, a usage error).
// Plain C++, so that a benchmark without Qt uses it too.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class BenchReport
{
public:
    static constexpr int CouldNotMeasure = 1;
    static constexpr int AimMissed = 2;

    explicit BenchReport(std::string program)
        : program(std::move(program))
    {
    }

    // The text that follows a figure on its line: " (aim: <aim>)", and
    // " MISSED" when it was not met; a missed aim is named again, under the
    // figure's name, when the report finishes.
    std::string aim(const std::string &figure, const std::string &aim, bool met)
    {
        if (!met)
            missed.push_back(figure + " (aim: " + aim + ")");
        return " (aim: " + aim + ")" + (met ? "" : " MISSED");
    }

    // Prints which aims were missed, or that none was, and returns the exit status.
    int finish() const
    {
        if (missed.empty()) {
            std::printf("%s: every aim met\n", program.c_str());
            return 0;
        }
        std::printf("%s: %zu aim%s missed (exit status %d):\n", program.c_str(), missed.size(),
            missed.size() == 1 ? "" : "s", AimMissed);
        for (const std::string &aim : missed)
            std::printf("  %s\n", aim.c_str());
        return AimMissed;
    }

private:
    std::string program;
    std::vector<std::string> missed;
};
