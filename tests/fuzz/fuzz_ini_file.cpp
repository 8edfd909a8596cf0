// The INI reader and writer that the release page, the layout settings and
// the timetable go through: any text read, written and read again gives the
// same document, so a file the program saves reads back as it was; every
// name and value read keeps its bytes, UTF-8 or not, so an untouched text
// goes back to the file as it came; and the size counted before a text is
// built is the size of the text.

#include "fuzz_support.h"
#include "ini_file.h"
#include "text_file.h"

#include <cstdint>

using Common::IniFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = inputBytes(data, size);
    FUZZ_REQUIRE(EncodeKeepingBytes(DecodeKeepingBytes(input)) == input);
    const IniFile first = IniFile::fromText(input);
    const QByteArray written = first.toText();
    // A save counts the size of its text before building it: the count is the size.
    FUZZ_REQUIRE(first.textSize() == written.size());
    const IniFile second = IniFile::fromText(written);
    FUZZ_REQUIRE(second.toText() == written);

    FUZZ_REQUIRE(second.sections() == first.sections());
    for (const QString &section : first.sections()) {
        FUZZ_REQUIRE(second.keys(section) == first.keys(section));
        for (const QString &key : first.keys(section)) {
            const QString value = first.readString(section, key, QStringLiteral("missing"));
            FUZZ_REQUIRE(second.readString(section, key, QString()) == value);
            // A name and a value are pieces of a line of the input, with their own bytes.
            FUZZ_REQUIRE(input.contains(EncodeKeepingBytes(key)) && input.contains(EncodeKeepingBytes(value)));
            // The typed readers never fail, whatever the value holds.
            second.readInteger(section, key, 0);
            second.readFloat(section, key, 0.0);
            second.readBool(section, key, false);
        }
    }
    return 0;
}
