#pragma once

// Files that are not what a load expects, made in a test's folder: a FIFO
// (which blocks whoever opens it to read), a sparse file past a size (no
// time is spent writing it), random bytes and a file of keys without any of
// a format's sections.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <sys/stat.h>

namespace UnusualFiles {

inline bool makeFifo(const QString &path)
{
    return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// head, then nothing up to size bytes.
inline bool makeSparse(const QString &path, const QByteArray &head, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(head) == head.size()
        && file.resize(size);
}

inline QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// count "Key_n=..." lines in a section no format of the program has.
inline QByteArray keysWithoutSections(int count)
{
    QByteArray text = "[Settings]\n";
    for (int n = 0; n < count; ++n)
        text += "Key_" + QByteArray::number(n) + "=" + QByteArray::number(n * 7) + "\n";
    return text;
}

// The file of a kind as the refusal tests name them: "fifo", "large" (head,
// then past limit), "random", "keys", or the path of a device such as
// "/dev/zero", used as it is. The path of the file, or an empty text when it
// could not be made.
inline QString make(const QString &kind, const QString &path, const QByteArray &head, qint64 limit)
{
    bool made = true;
    if (kind == QLatin1String("fifo")) {
        made = makeFifo(path);
    } else if (kind == QLatin1String("large")) {
        made = makeSparse(path, head, limit + 1);
    } else if (kind == QLatin1String("random") || kind == QLatin1String("keys")) {
        QFile file(path);
        const QByteArray bytes
            = kind == QLatin1String("random") ? randomBytes(1024 * 1024, 24) : keysWithoutSections(20000);
        made = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    } else {
        return kind;
    }
    return made ? path : QString();
}

} // namespace UnusualFiles
