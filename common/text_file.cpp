#include "text_file.h"

#include <QFile>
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

std::optional<QByteArray> ReadTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}
