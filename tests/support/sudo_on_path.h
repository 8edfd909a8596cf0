#pragma once

// PATH set, while the object lives, to a folder of its own that holds a
// stand-in sudo (a program that does nothing) or nothing at all: what the
// advice for a refused device finds on the PATH is then the test's choice,
// whatever this machine has installed.

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

class SudoOnPath
{
public:
    explicit SudoOnPath(bool withSudo)
        : saved(qgetenv("PATH"))
    {
        if (!folder.isValid())
            return;
        if (withSudo) {
            QFile sudo(folder.filePath(QStringLiteral("sudo")));
            if (!sudo.open(QIODevice::WriteOnly) || sudo.write("#!/bin/sh\nexit 1\n") < 0)
                return;
            sudo.close();
            if (!sudo.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                    | QFile::ExeOther))
                return;
        }
        qputenv("PATH", QFile::encodeName(folder.path()));
        made = true;
    }
    ~SudoOnPath() { qputenv("PATH", saved); }
    SudoOnPath(const SudoOnPath &) = delete;
    SudoOnPath &operator=(const SudoOnPath &) = delete;

    bool made = false;

private:
    QByteArray saved;
    QTemporaryDir folder;
};
