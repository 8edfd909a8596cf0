#pragma once

#include "loopback_address.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>

// Starts the controller simulator with the given arguments and waits until
// it says "ready" (at most waitMs for each line). ptyPath, when given,
// receives the pseudo-terminal it announces. False when it did not start or
// ended or fell silent before getting ready.
inline bool StartSimulator(QProcess &sim, const QString &program, const QStringList &arguments,
    QString *ptyPath = nullptr, int waitMs = 10000)
{
    sim.start(program, arguments);
    if (!sim.waitForStarted(waitMs))
        return false;
    for (;;) {
        if (!sim.canReadLine() && !sim.waitForReadyRead(waitMs))
            return false;
        const QString line = QString::fromLocal8Bit(sim.readLine()).trimmed();
        if (ptyPath && line.startsWith(QLatin1String("pty: ")))
            *ptyPath = line.mid(5);
        if (line == QLatin1String("ready"))
            return true;
    }
}

// Whether a simulator that ended before getting ready found its port taken
// on the address it was given.
inline bool SimulatorFoundItsPortTaken(QProcess &sim, int waitMs = 10000)
{
    // waitForFinished() is false for a process that has finished already.
    const bool ended = sim.state() == QProcess::NotRunning || sim.waitForFinished(waitMs);
    return ended && sim.readAllStandardError().contains(std::strerror(EADDRINUSE));
}

// StartSimulator listening on a loopback address of its own, which goes to
// *address: drawn at random, and drawn again while the simulator finds the
// controller's port taken there, so that no other simulator or scripted
// controller, of this test or of another running beside it, has it.
inline bool StartSimulatorOnLoopback(QProcess &sim, const QString &program, const QStringList &options,
    QString *address, QString *ptyPath = nullptr, int waitMs = 10000)
{
    for (int draw = 0; draw < 16; ++draw) {
        *address = randomLoopbackAddress();
        if (StartSimulator(sim, program, QStringList {"--address", *address} + options, ptyPath, waitMs))
            return true;
        if (!SimulatorFoundItsPortTaken(sim, waitMs))
            return false;
    }
    return false;
}
