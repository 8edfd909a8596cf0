#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QByteArray;

namespace Common {

// An INI document held wholly in memory: the update check's release text, the layout settings and the
// timetable are read into one of these, queried and changed, and written back whole.
//
// Reading: lines may end with LF, CRLF or CR. Each line is trimmed; empty lines and lines starting with
// ';' or '#' are dropped, as is anything before the first "[section]" header. "key=value" splits at the
// first '=' and both sides are trimmed; nothing else in a value is interpreted, so quotes, commas, ';'
// and '%' come back exactly as they stand. A line without '=' is a key with an empty value. Bytes are
// UTF-8; a leading byte order mark is skipped. A byte that is not valid UTF-8 is kept as the text file
// codec keeps it (DecodeKeepingBytes), so a name or value nobody changed is written back with the bytes
// it had.
//
// Section and key names compare without regard to ASCII case and keep the case they were first given.
// A section that appears twice is merged into its first occurrence; of a key that appears twice, the
// first value counts and the later lines are dropped.
//
// Readers never fail: a missing section or key, or text that is not a number of the asked kind, gives
// the caller's default. Numbers are read and written with a '.' whatever the locale.
//
// Names and values are stored as given; text the line format cannot carry (line breaks, blanks at either
// end, a key holding '=' or starting with ';', '#' or '[') does not survive toText() and re-reading.
class IniFile
{
public:
    IniFile();
    // Reads the file whole if it can be read; a missing file gives an empty object that can still be
    // saved under that name.
    explicit IniFile(const QString &fileName);
    // For INI text that does not come from a file, such as the release page; the object has no file name.
    static IniFile fromText(const QByteArray &text);

    QString fileName() const;
    // True when the file named at construction exists but could not be read: the object is then empty,
    // and a caller loading a layout reports it rather than taking the empty object for the file.
    bool readFailed() const;

    QString readString(const QString &section, const QString &key, const QString &def) const;
    // Decimal with an optional sign, or hexadecimal after "0x" or "$"; anything else, including values
    // outside the range of int, gives def.
    int readInteger(const QString &section, const QString &key, int def) const;
    // Decimal with a '.' and an optional exponent; a ',' or trailing text, infinities and NaN give def.
    double readFloat(const QString &section, const QString &key, double def) const;
    // An integer as readInteger reads it: 0 is false, any other is true; anything else gives def.
    bool readBool(const QString &section, const QString &key, bool def) const;

    // Replaces the value of an existing key where it stands; a new key goes to the end of its section, a
    // new section to the end of the document.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    // The shortest text that reads back as the same double, without an exponent for ordinary magnitudes.
    void writeFloat(const QString &section, const QString &key, double value);
    // Written as "1" or "0".
    void writeBool(const QString &section, const QString &key, bool value);

    bool sectionExists(const QString &section) const;
    bool keyExists(const QString &section, const QString &key) const;
    // Names in document order, in their stored case.
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    void eraseSection(const QString &section);
    // A section left without keys stays, and is written as its header alone.
    void deleteKey(const QString &section, const QString &key);
    // Removes every section; the file name stays.
    void clear();

    // "[name]" then "key=value" lines, LF-terminated, with one empty line between sections. Built in
    // one piece of its own size.
    QByteArray toText() const;
    // The size of toText() in bytes, counted without building it: a save that refuses a text past a
    // size learns that size for a pass over the document, without the memory of the text.
    qint64 textSize() const;
    // Writes toText() to a temporary file beside fileName() and renames it over the old file, so a save
    // that fails part way leaves the previous file as it was. False if there is no file name or the
    // save could not be completed.
    bool updateFile() const;

private:
    struct Entry
    {
        QString key;
        QString value;
    };
    struct Section
    {
        QString name;
        QList<Entry> entries;
        // Case-folded key -> position in entries; rebuilt when an entry is removed.
        QHash<QString, qsizetype> index;
    };

    void parse(const QByteArray &text);
    void parseLine(QStringView line, qsizetype &current);
    qsizetype findSection(const QString &name) const;
    qsizetype sectionFor(const QString &name);
    const Entry *findEntry(const QString &section, const QString &key) const;
    void rebuildSectionIndex();

    QString m_fileName;
    bool m_readFailed = false;
    QList<Section> m_sections;
    // Case-folded section name -> position in m_sections; rebuilt when a section is removed.
    QHash<QString, qsizetype> m_sectionIndex;
};

} // namespace Common

// A text as one value line can carry it: carriage returns and line feeds
// removed. A break left in would end the value there and make what follows a
// line of its own, a key or a section of the file, when the file is read.
QString WithoutLineBreaks(const QString &text);
