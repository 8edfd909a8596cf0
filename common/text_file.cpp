#include "text_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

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

namespace {

// The lone surrogates that stand for a kept byte: U+DC00 plus the byte,
// which is 0x80 or more (an ASCII byte is always valid UTF-8).
constexpr char16_t KeptByteBase = 0xDC00;

bool isKeptByte(char16_t c)
{
    return c >= KeptByteBase + 0x80 && c <= KeptByteBase + 0xFF;
}

// The length of the UTF-8 sequence that a byte begins, 0 for a byte that
// begins none (a continuation byte, or a lead no valid sequence has).
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Valid UTF-8 as the toolkit decodes it, a byte order mark kept as the
// character it is (the INI reader takes it off a file's start).
QString decodeValid(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace

QString DecodeKeepingBytes(QByteArrayView bytes)
{
    // The files are valid UTF-8 nearly always.
    if (bytes.isValidUtf8())
        return decodeValid(bytes);
    // Otherwise the valid runs as ever, and each byte that is no part of a
    // valid sequence (the toolkit's validator says which) as its stand-in.
    QString text;
    text.reserve(bytes.size());
    qsizetype run = 0;
    for (qsizetype at = 0; at < bytes.size();) {
        const int length = sequenceLength(static_cast<unsigned char>(bytes[at]));
        if (length > 0 && at + length <= bytes.size() && bytes.sliced(at, length).isValidUtf8()) {
            at += length;
            continue;
        }
        text += decodeValid(bytes.sliced(run, at - run));
        text += QChar(char16_t(KeptByteBase + static_cast<unsigned char>(bytes[at])));
        run = ++at;
    }
    text += decodeValid(bytes.sliced(run));
    return text;
}

QByteArray EncodeKeepingBytes(QStringView text)
{
    const auto surrogate = [](QChar c) { return c.isSurrogate(); };
    if (std::none_of(text.begin(), text.end(), surrogate))
        return text.toUtf8();
    // The text between the stand-ins as the toolkit encodes it, each
    // stand-in as its byte, and a lone surrogate that stands for no byte as
    // U+FFFD.
    QByteArray out;
    out.reserve(text.size() * 3);
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (!c.isSurrogate())
            continue;
        out += text.sliced(run, i - run).toUtf8();
        out += isKeptByte(c.unicode()) ? QByteArray(1, char(c.unicode() - KeptByteBase))
                                        : QByteArray("\xef\xbf\xbd");
        run = i + 1;
    }
    out += text.sliced(run).toUtf8();
    return out;
}

qsizetype EncodedSizeKeepingBytes(QStringView text)
{
    // UTF-8 takes one byte below U+0080, two below U+0800, four for a pair
    // of surrogates and three for every other character; a kept byte is one,
    // another lone surrogate the three of U+FFFD, as EncodeKeepingBytes
    // writes them.
    qsizetype size = 0;
    const char16_t *const end = text.utf16() + text.size();
    for (const char16_t *at = text.utf16(); at != end; ++at) {
        const char16_t c = *at;
        if (c < 0x80)
            size += 1;
        else if (c < 0x800)
            size += 2;
        else if (QChar::isHighSurrogate(c) && at + 1 != end && QChar::isLowSurrogate(at[1])) {
            size += 4;
            ++at;
        } else if (isKeptByte(c))
            size += 1;
        else
            size += 3;
    }
    return size;
}

QString EditedText(const QString &before, const QString &after)
{
    if (after == before)
        return after;
    QString edited = after;
    for (QChar &c : edited) {
        if (isKeptByte(c.unicode()))
            c = QChar::ReplacementCharacter;
    }
    return edited;
}
