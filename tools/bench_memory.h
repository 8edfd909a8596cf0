#pragma once

// The benchmarks' memory figures, read from /proc/self: the resident size
// now ("VmRSS") and its peak since the last reset ("VmHWM").

#include <QByteArray>
#include <QFile>

namespace BenchMemory {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), 0 when it cannot be read.
inline long statusKilobytes(const char *field)
{
    // A file of /proc has no size: read it whole, not up to its end.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Sets the peak resident size back to the present one.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace BenchMemory
