/*
 * Turns one client's read chunks into commands, keeping an unfinished line command in m_line and
 * m_inLine between calls to feed.
 */
#include "sim_framing.h"

bool CommandSplitter::isSingleCharacterCommand(char c)
{
    return std::string_view("Z><!HX0QJY+-").find(c) != std::string_view::npos;
}

std::vector<std::string> CommandSplitter::feed(std::string_view chunk)
{
    std::vector<std::string> commands;
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        const char c = chunk[i];
        if (c == '\r')
            continue;
        if (m_inLine) {
            if (c == '\n') {
                commands.push_back(m_line);
                m_line.clear();
                m_inLine = false;
            } else if (m_line.size() < MaxLineLength) {
                m_line.push_back(c);
            }
            continue;
        }
        if (c == '\n')
            continue;
        // substr stops at the chunk's end, so "!!" followed by "!" in the next chunk gives three
        // separate "!" commands.
        if (c == '!' && chunk.substr(i, 3) == "!!!") {
            commands.emplace_back("!!!");
            i += 2;
        } else if (isSingleCharacterCommand(c)) {
            commands.emplace_back(1, c);
        } else {
            m_inLine = true;
            m_line.assign(1, c);
        }
    }
    return commands;
}
