#pragma once

// Reading and writing the files the service-mode tests save and load.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

namespace CvTestFiles {

// The whole file, or "(missing)" when it cannot be read.
inline QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

inline void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace CvTestFiles
