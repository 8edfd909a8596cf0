// Fuzzes the reader of an engine window's layout-file section: any text must give either no window
// (an address out of range) or a setting that respects the reader's bounds and survives being
// written and read again unchanged.
#include "eng_section.h"
#include "fuzz_support.h"
#include "ini_file.h"

#include <QByteArray>

#include <cmath>
#include <cstddef>
#include <cstdint>

using Common::IniFile;
using Track::EngineButtonSetting;
using Track::EngineWindowSetting;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const IniFile ini = IniFile::fromText(inputBytes(data, size));
    for (int index = 0; index < 3; ++index) {
        const std::optional<EngineWindowSetting> setting = ReadEngineWindowSection(ini, index);
        if (!setting)
            continue;
        FUZZ_REQUIRE(setting->address >= 1 && setting->address <= MaxLongEngineAddress);
        FUZZ_REQUIRE(std::isfinite(setting->windowScale));
        FUZZ_REQUIRE(
            setting->windowScale >= MinEngineWindowScale && setting->windowScale <= MaxEngineWindowScale);
        FUZZ_REQUIRE(setting->buttons.size() <= MaxEngineWindowButtons);
        FUZZ_REQUIRE(setting->title.size() <= MaxLayoutTextLength);
        for (const EngineButtonSetting &button : setting->buttons)
            FUZZ_REQUIRE(IsFunctionCaption(button.caption));

        IniFile written;
        WriteEngineWindowSection(written, index, *setting);
        const IniFile reread = IniFile::fromText(written.toText());
        const std::optional<EngineWindowSetting> again = ReadEngineWindowSection(reread, index);
        FUZZ_REQUIRE(again && *again == *setting);
    }
    return 0;
}
