#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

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
