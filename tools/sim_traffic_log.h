#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The simulator's record of what crossed the wire, one line per chunk:
//
//   2025-03-01T14:02:03.123456 tcp rx M0\nM0\n?VER\n
//
// time stamp, transport ("tcp" or "pty"), what ("rx" a chunk received,
// "tx" a chunk sent, or an event: "connect", "disconnect", "drop", or
// "overflow" for unread output thrown away), then one blank and the bytes
// escaped by escape(). Each line is flushed as
// it is written, so a reader may poll the file while the simulator runs.
class SimTrafficLog
{
public:
    SimTrafficLog() = default;
    SimTrafficLog(const SimTrafficLog &) = delete;
    SimTrafficLog &operator=(const SimTrafficLog &) = delete;
    ~SimTrafficLog();

    // Truncates the file. Without a successful open, records go nowhere.
    bool open(const std::string &path, std::string &error);

    void record(std::string_view transport, std::string_view what, std::string_view bytes);

    // Printable ASCII stays as it is except the backslash ("\\"); line feed,
    // carriage return and tab become "\n", "\r", "\t"; every other byte "\xHH"
    // with two lower-case hex digits.
    static std::string escape(std::string_view bytes);

private:
    std::FILE *m_file = nullptr;
};
