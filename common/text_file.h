#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Writes bytes as the whole new content of path: first to a temporary file
// beside it, then renamed over the old one, so a save that fails part way
// (disk full, no permission, a size limit) leaves the previous file as it
// was. False when the file could not be written whole.
bool WriteTextFile(const QString &path, const QByteArray &bytes);

// The whole content of path, or nothing when the file is missing or could
// not be read (a folder, no permission, a read error part way).
std::optional<QByteArray> ReadTextFile(const QString &path);
