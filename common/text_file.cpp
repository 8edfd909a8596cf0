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

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence that starts at bytes[at] and its
// code point, or 0 when none starts there: no overlong forms, no surrogates,
// nothing above U+10FFFF.
int validSequence(QByteArrayView bytes, qsizetype at, char32_t &codePoint)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[at + i]); };
    const qsizetype left = bytes.size() - at;
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || byte(1) < low || byte(1) > high)
        return 0;
    char32_t value = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(byte(i)))
            return 0;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    codePoint = value;
    return length;
}

bool isKeptByte(char16_t c)
{
    return c >= KeptByteBase + 0x80 && c <= KeptByteBase + 0xFF;
}

void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

QString DecodeKeepingBytes(QByteArrayView bytes)
{
    // The files are valid UTF-8 nearly always: the toolkit's own decoder
    // then, told to keep a byte order mark as the character it is (as below).
    if (bytes.isValidUtf8()) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(bytes);
    }
    QString text;
    text.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t codePoint = 0;
        const int length = validSequence(bytes, at, codePoint);
        if (length == 0) {
            text += QChar(char16_t(KeptByteBase + static_cast<unsigned char>(bytes[at])));
            ++at;
            continue;
        }
        text += QChar::fromUcs4(codePoint);
        at += length;
    }
    return text;
}

QByteArray EncodeKeepingBytes(QStringView text)
{
    const auto surrogate = [](QChar c) { return c.isSurrogate(); };
    if (std::none_of(text.begin(), text.end(), surrogate))
        return text.toUtf8();
    QByteArray out;
    out.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            appendUtf8(out, QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else if (isKeptByte(c.unicode())) {
            out += char(c.unicode() - KeptByteBase);
        } else if (c.isSurrogate()) {
            appendUtf8(out, QChar::ReplacementCharacter);
        } else {
            appendUtf8(out, c.unicode());
        }
    }
    return out;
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
