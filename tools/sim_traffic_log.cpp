/*
 * Writes the simulator's traffic to a file, one line per chunk or event, with a local time stamp
 * to the microsecond and the bytes escaped into printable text. open must succeed first; until
 * then record does nothing.
 */
#include "sim_traffic_log.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/time.h>

SimTrafficLog::~SimTrafficLog()
{
    if (m_file)
        std::fclose(m_file);
}

bool SimTrafficLog::open(const std::string &path, std::string &error)
{
    // Mode "w" truncates an existing file.
    m_file = std::fopen(path.c_str(), "w");
    if (!m_file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string SimTrafficLog::escape(std::string_view bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // Escaped output is at least as long as the input, so this reserve is only a lower bound.
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c >= 0x20 && c < 0x7f) {
                out.push_back(static_cast<char>(c));
            } else {
                out += "\\x";
                // High nibble then low: byte 0x1b becomes "\x1b".
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0x0f]);
            }
        }
    }
    return out;
}

void SimTrafficLog::record(std::string_view transport, std::string_view what, std::string_view bytes)
{
    if (!m_file)
        return;
    timeval tv {};
    gettimeofday(&tv, nullptr);
    tm local {};
    localtime_r(&tv.tv_sec, &local);
    char stamp[40];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    // strftime returned the length it wrote, so the microseconds are appended right after the
    // seconds.
    std::snprintf(stamp + n, sizeof stamp - n, ".%06ld", static_cast<long>(tv.tv_usec));

    const std::string line = std::string(stamp) + " " + std::string(transport) + " " + std::string(what) + " "
        + escape(bytes) + "\n";
    std::fwrite(line.data(), 1, line.size(), m_file);
    // Flushed every line, so a reader polling the file never sees a half-written record for long.
    std::fflush(m_file);
}
