/*
 * Parses INI text into an ordered list of sections, each an ordered list of key/value entries,
 * with two hash indexes beside them: one maps each ASCII-folded section name to its position in
 * m_sections, and each section maps its folded key names to positions in its entries. The
 * constructor and fromText run parse, which cuts the text into lines and passes each to parseLine
 * along with the position of the current section. The read, write and query methods then go
 * through findSection, sectionFor and findEntry. Any removal shifts positions, so the index that
 * covers the removed item is rebuilt after it. toText and textSize walk the same structure in the
 * same order, so a change to one's layout needs the same change in the other.
 */
#include "ini_file.h"

#include "text_file.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

namespace Common {

namespace {

// Names compare without regard to ASCII case only: the files are ASCII in practice, and a fold that
// depends on Unicode tables could make two names equal on one Qt version and not on another.
QString foldAscii(QStringView name)
{
    // Only A–Z move, by 32 code units, so "Layout" and "LAYOUT" both fold to "layout", and letters
    // outside ASCII stay as they are.
    QString folded = name.toString();
    for (QChar &c : folded) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return folded;
}

// std::from_chars reads ASCII digits only and never looks at the locale. Characters outside Latin-1
// become '?', which it rejects like any other stray character.
std::optional<int> parseInteger(QStringView text)
{
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    int base = 10;
    if (text.startsWith(u'$')) {
        base = 16;
        text = text.sliced(1);
    } else if (text.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        text = text.sliced(2);
    }
    // After the sign and prefix are taken off, a second sign ("--5", "$+1", "0x-5") gives nullopt.
    if (text.isEmpty() || text.front() == u'+' || text.front() == u'-')
        return std::nullopt;

    const QByteArray digits = text.toLatin1();
    unsigned long long magnitude = 0;
    const auto [end, error] = std::from_chars(digits.cbegin(), digits.cend(), magnitude, base);
    if (error != std::errc() || end != digits.cend())
        return std::nullopt;

    // A negative value may reach one past INT_MAX: "-2147483648" has magnitude 2147483648 and
    // passes, while "2147483648" fails. "$FFFFFFFF" is 4294967295 and fails as well; it does not
    // wrap to -1.
    const auto largest = static_cast<unsigned long long>(std::numeric_limits<int>::max());
    if (magnitude > largest + (negative ? 1 : 0))
        return std::nullopt;
    // The negation is done in long long, so -2147483648 is formed without overflow before it
    // narrows to int.
    const auto signedValue = static_cast<long long>(magnitude);
    return static_cast<int>(negative ? -signedValue : signedValue);
}

std::optional<double> parseFloat(QStringView text)
{
    text = text.trimmed();
    // from_chars takes a '-' but not a '+'; one sign at most either way.
    if (text.startsWith(u'+')) {
        text = text.sliced(1);
        if (text.startsWith(u'-'))
            return std::nullopt;
    }
    if (text.isEmpty())
        return std::nullopt;

    const QByteArray chars = text.toLatin1();
    double value = 0;
    const auto [end, error] = std::from_chars(chars.cbegin(), chars.cend(), value);
    // from_chars accepts "inf" and "nan", and isfinite turns them back to nullopt. A value too
    // large for a double, such as "1e400", is caught by error.
    if (error != std::errc() || end != chars.cend() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString formatFloat(double value)
{
    // Fixed notation for the magnitudes settings and versions use, so "1000000" is not written as
    // "1e+06"; outside them the shortest form, which may carry an exponent, keeps the text short.
    // Both are the shortest digits that read back as the same double.
    const double magnitude = std::fabs(value);
    // Examples: 1000000 gives "1000000", 0.00001 gives "0.00001", and 1e17 falls outside the range
    // and comes out as "1e+17".
    const bool plain = value == 0 || (magnitude >= 1e-5 && magnitude < 1e17);
    char buffer[64];
    const auto result = plain
        ? std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::fixed)
        : std::to_chars(std::begin(buffer), std::end(buffer), value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace

IniFile::IniFile() = default;

IniFile::IniFile(const QString &fileName)
    : m_fileName(fileName)
{
    const std::optional<QByteArray> text = ReadTextFile(fileName);
    if (text)
        parse(*text);
    else
        m_readFailed = QFileInfo::exists(fileName);
}

bool IniFile::readFailed() const
{
    return m_readFailed;
}

IniFile IniFile::fromText(const QByteArray &text)
{
    IniFile ini;
    ini.parse(text);
    return ini;
}

QString IniFile::fileName() const
{
    return m_fileName;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Entry *entry = findEntry(section, key);
    return entry ? entry->value : def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const Entry *entry = findEntry(section, key);
    if (!entry)
        return def;
    // Text that does not parse completely, such as "12abc", gives def rather than 12.
    return parseInteger(entry->value).value_or(def);
}

double IniFile::readFloat(const QString &section, const QString &key, double def) const
{
    const Entry *entry = findEntry(section, key);
    if (!entry)
        return def;
    return parseFloat(entry->value).value_or(def);
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    const Entry *entry = findEntry(section, key);
    if (!entry)
        return def;
    const std::optional<int> number = parseInteger(entry->value);
    // "2" and "-1" read as true, and "0" reads as false. Words such as "yes" are not integers and
    // give def.
    return number ? *number != 0 : def;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // sectionFor creates the section when it is missing. Writing a key never fails.
    Section &target = m_sections[sectionFor(section)];
    const QString folded = foldAscii(key);
    const auto found = target.index.constFind(folded);
    // A key that already exists keeps the case it was stored with: writing "WIDTH" over "Width"
    // changes only the value.
    if (found != target.index.constEnd()) {
        target.entries[*found].value = value;
        return;
    }
    // The position is entries.size() taken before the append, which is the index the new entry
    // will have.
    target.index.insert(folded, target.entries.size());
    target.entries.append(Entry {key, value});
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeFloat(const QString &section, const QString &key, double value)
{
    writeString(section, key, formatFloat(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(section) >= 0;
}

bool IniFile::keyExists(const QString &section, const QString &key) const
{
    return findEntry(section, key) != nullptr;
}

QStringList IniFile::sections() const
{
    QStringList names;
    names.reserve(m_sections.size());
    for (const Section &section : m_sections)
        names.append(section.name);
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    const qsizetype at = findSection(section);
    if (at < 0)
        return names;
    const QList<Entry> &entries = m_sections.at(at).entries;
    names.reserve(entries.size());
    for (const Entry &entry : entries)
        names.append(entry.key);
    return names;
}

void IniFile::eraseSection(const QString &section)
{
    const qsizetype at = findSection(section);
    if (at < 0)
        return;
    // Every later section moves down one place, so every position in m_sectionIndex is stale. The
    // key indexes are per section and stay valid.
    m_sections.removeAt(at);
    rebuildSectionIndex();
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    const qsizetype at = findSection(section);
    if (at < 0)
        return;
    Section &target = m_sections[at];
    const auto found = target.index.constFind(foldAscii(key));
    if (found == target.index.constEnd())
        return;
    // Entries after the removed one move down, so the whole key index of this section is rebuilt.
    target.entries.removeAt(*found);
    target.index.clear();
    for (qsizetype i = 0; i < target.entries.size(); ++i)
        target.index.insert(foldAscii(target.entries.at(i).key), i);
}

void IniFile::clear()
{
    m_sections.clear();
    // Both containers are cleared together so the index never points past m_sections. m_fileName
    // and m_readFailed stay as they were.
    m_sectionIndex.clear();
}

QByteArray IniFile::toText() const
{
    QByteArray text;
    // Counted first, so the text never grows past its size by doubling.
    text.reserve(qsizetype(textSize()));
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        const Section &section = m_sections.at(i);
        // The separator goes only between sections, so the text neither starts nor ends with an
        // empty line.
        if (i > 0)
            text += '\n';
        text += '[';
        text += EncodeKeepingBytes(section.name);
        text += "]\n";
        for (const Entry &entry : section.entries) {
            text += EncodeKeepingBytes(entry.key);
            text += '=';
            text += EncodeKeepingBytes(entry.value);
            text += '\n';
        }
    }
    return text;
}

qint64 IniFile::textSize() const
{
    // What toText() appends, piece by piece.
    qint64 size = 0;
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        const Section &section = m_sections.at(i);
        if (i > 0)
            size += 1;
        // The constants are 1 for '[' and 2 for "]\n". Section "a" holding k=v counts 1+1+2 +
        // 1+1+1+1 = 8 bytes, which is "[a]\nk=v\n".
        size += 1 + EncodedSizeKeepingBytes(section.name) + 2;
        for (const Entry &entry : section.entries)
            size += EncodedSizeKeepingBytes(entry.key) + 1 + EncodedSizeKeepingBytes(entry.value) + 1;
    }
    return size;
}

bool IniFile::updateFile() const
{
    // Objects from the default constructor or fromText have no file name, so they cannot be saved
    // this way.
    if (m_fileName.isEmpty())
        return false;
    return WriteTextFile(m_fileName, toText());
}

void IniFile::parse(const QByteArray &text)
{
    QString decoded = DecodeKeepingBytes(text);
    // A UTF-8 byte order mark decodes to U+FEFF, which is dropped so that it does not become part
    // of the first line.
    if (decoded.startsWith(QChar(0xFEFF)))
        decoded.remove(0, 1);

    // CR and LF both end a line; the empty line between the two halves of a CRLF is skipped like any
    // other empty line, so the three conventions need no separate handling.
    const QStringView all(decoded);
    // current stays -1 until a header is seen, and parseLine drops key lines while it is negative.
    qsizetype current = -1;
    qsizetype start = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all.at(i) == u'\n' || all.at(i) == u'\r') {
            parseLine(all.sliced(start, i - start), current);
            start = i + 1;
        }
    }
    // The text after the last break is parsed too, so a final line with no line ending is kept. An
    // empty remainder is skipped.
    parseLine(all.sliced(start), current);
}

void IniFile::parseLine(QStringView line, qsizetype &current)
{
    line = line.trimmed();
    // A comment is recognized only at the start of a line: in "k=v ;x" the value is "v ;x".
    if (line.isEmpty() || line.front() == u';' || line.front() == u'#')
        return;
    // Both brackets are needed after trimming. A line such as "[a" is read as a key.
    if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
        // A repeated header goes back to the existing section through sectionFor, which merges the
        // two. "[ Foo ]" names the section "Foo".
        current = sectionFor(line.sliced(1, line.size() - 2).trimmed().toString());
        return;
    }
    if (current < 0)
        return;

    // The split is at the first '=': "a=b=c" gives key "a" and value "b=c", and "=x" gives an
    // empty key.
    const qsizetype equals = line.indexOf(u'=');
    const QStringView key = equals < 0 ? line : line.first(equals).trimmed();
    const QStringView value = equals < 0 ? QStringView() : line.sliced(equals + 1).trimmed();
    Section &target = m_sections[current];
    const QString folded = foldAscii(key);
    // A duplicate key is dropped, so the first value stays.
    if (target.index.contains(folded))
        return;
    target.index.insert(folded, target.entries.size());
    target.entries.append(Entry {key.toString(), value.toString()});
}

qsizetype IniFile::findSection(const QString &name) const
{
    // -1 stands for a missing section; callers test at < 0.
    return m_sectionIndex.value(foldAscii(name), -1);
}

qsizetype IniFile::sectionFor(const QString &name)
{
    const QString folded = foldAscii(name);
    const auto found = m_sectionIndex.constFind(folded);
    if (found != m_sectionIndex.constEnd())
        return *found;
    // A new section goes to the end, and its position is the last index both in m_sections and in
    // the map.
    m_sections.append(Section {name, {}, {}});
    m_sectionIndex.insert(folded, m_sections.size() - 1);
    return m_sections.size() - 1;
}

const IniFile::Entry *IniFile::findEntry(const QString &section, const QString &key) const
{
    const qsizetype at = findSection(section);
    if (at < 0)
        return nullptr;
    const Section &found = m_sections.at(at);
    const auto position = found.index.constFind(foldAscii(key));
    // The pointer refers into the section's list, so it is valid only until that list changes.
    return position == found.index.constEnd() ? nullptr : &found.entries.at(*position);
}

void IniFile::rebuildSectionIndex()
{
    m_sectionIndex.clear();
    for (qsizetype i = 0; i < m_sections.size(); ++i)
        m_sectionIndex.insert(foldAscii(m_sections.at(i).name), i);
}

} // namespace Common

QString WithoutLineBreaks(const QString &text)
{
    // Breaks are removed, not replaced: "a\r\nb" becomes "ab", so words on either side of a break
    // run together.
    QString result = text;
    result.remove(QLatin1Char('\r'));
    result.remove(QLatin1Char('\n'));
    return result;
}
