#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Writes bytes as the whole new content of path: first to a temporary file
// beside it, then renamed over the old one, so a save that fails part way
// (disk full, no permission, a size limit) leaves the previous file as it
// was. False when the file could not be written whole.
bool WriteTextFile(const QString &path, const QByteArray &bytes);

// The most any file of the program's own formats (layout, timetable, speed
// table, CV file) is read to: a layout with a label for every function of
// every engine address is about 8 MB, so twice that leaves room and still
// keeps a wrong file from filling the memory of a small board.
inline constexpr qint64 MaxReadFileSize = 16 * 1024 * 1024;

// True when path names a regular file (after following links): the only
// kind of file the program opens for reading. A FIFO, a device or a socket
// could block the open or never end, and a folder has no content.
bool IsRegularFile(const QString &path);

// The whole content of path, or nothing when it is missing, not a regular
// file, larger than MaxReadFileSize, or could not be read (no permission, a
// read error part way).
std::optional<QByteArray> ReadTextFile(const QString &path);

// Text in the program's files is UTF-8. A byte that is no part of a valid
// UTF-8 sequence (a Latin-1 "\xE9" in a hand-edited file) is read as one
// character from U+DC80 to U+DCFF, a lone surrogate that no valid text holds
// and that shows as a replacement character, and is written back as that
// byte: a text the operator leaves alone keeps the bytes it had, and reading
// what was written gives the same text again. Valid UTF-8 reads and writes
// as itself.
QString DecodeKeepingBytes(QByteArrayView bytes);
QByteArray EncodeKeepingBytes(QStringView text);
// The number of bytes EncodeKeepingBytes(text) gives, counted without
// making them: a save that refuses a file past a size learns its size
// without holding it.
qsizetype EncodedSizeKeepingBytes(QStringView text);
// What an edit made of before: after itself while it is unchanged; once the
// operator changed it, the bytes kept in it become U+FFFD, so that an edited
// text is written as UTF-8 alone.
QString EditedText(const QString &before, const QString &after);
