#pragma once

#include <string>
#include <string_view>
#include <vector>

// Cuts the byte stream of one client into commands.
//
// The rule: at the start of a command, a byte that is one of the single-
// character commands ("Z", ">", "<", "!", "H", "X", "0", "Q", "J", "Y", "+",
// "-") is a command by itself, except that "!!!" is one command when its
// three characters arrive in the same read chunk. Any other byte starts a
// line command that runs up to the next line feed. A carriage return is
// dropped wherever it appears, and an empty line is no command at all. So
// "0" stops an engine only where a command begins ("S0" LF is a speed),
// and "00", "J" "Q" or ">>S12" LF come apart as the sender meant them.
class CommandSplitter
{
public:
    // Feeds one read chunk; returns the commands it completed, in order,
    // without line feeds. An unfinished line command waits for later chunks.
    std::vector<std::string> feed(std::string_view chunk);

    static bool isSingleCharacterCommand(char c);

    // A line longer than this is cut; it can only be an unknown command.
    static constexpr std::size_t MaxLineLength = 1024;

private:
    std::string m_line;
    bool m_inLine = false;
};
