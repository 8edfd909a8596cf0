#include "text_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

bool WriteTextFile(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return false;
    // QSaveFile writes beside the target and renames only in commit();
    // destroying it uncommitted removes the temporary file, so every early
    // return leaves the old file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    // commit() notices a failed write only while the data goes through
    // write() itself: a write buffer that fails to flush (disk full, size
    // limit) would still be renamed over the old file. So flush here and
    // check that all of it is on disk first.
    if (!file.flush() || file.error() != QFileDevice::NoError || file.size() != bytes.size())
        return false;
    return file.commit();
}

bool IsRegularFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

std::optional<QByteArray> ReadTextFile(const QString &path)
{
    // Asked before the open, which would wait for a writer on a FIFO.
    if (!IsRegularFile(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Qt calls any file that is not a regular one sequential: something else
    // was put under the name after the question above.
    if (file.isSequential() || file.size() > MaxReadFileSize)
        return std::nullopt;
    // Read to the end, which may lie beyond the size asked above when the
    // file grows meanwhile: one byte past the limit refuses it.
    QByteArray bytes;
    bytes.reserve(qsizetype(file.size()));
    constexpr qint64 Chunk = 64 * 1024;
    while (bytes.size() <= MaxReadFileSize) {
        const QByteArray part = file.read(qMin(Chunk, MaxReadFileSize + 1 - bytes.size()));
        if (part.isEmpty())
            break;
        bytes += part;
    }
    if (file.error() != QFileDevice::NoError || bytes.size() > MaxReadFileSize)
        return std::nullopt;
    return bytes;
}
