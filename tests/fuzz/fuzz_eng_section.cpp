// Fuzzes the reader of an engine window's layout-file section: any text must give either no window
// (an address out of range) or a setting that respects the reader's bounds and survives being
// written and read again unchanged.
#include "eng_section.h"
#include "ini_file.h"

#include <QByteArray>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const IniFile ini = IniFile::fromText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    for (int index = 0; index < 3; ++index) {
        const std::optional<EngineWindowSetting> setting = ReadEngineWindowSection(ini, index, 300, 732);
        if (!setting)
            continue;
        check(setting->address >= 1 && setting->address <= MaxLongEngineAddress);
        check(std::isfinite(setting->windowScale));
        check(setting->windowScale >= MinEngineWindowScale && setting->windowScale <= MaxEngineWindowScale);
        check(setting->buttons.size() <= MaxEngineWindowButtons);
        for (const EngineButtonSetting &button : setting->buttons)
            check(IsFunctionCaption(button.caption));

        IniFile written;
        WriteEngineWindowSection(written, index, *setting);
        const IniFile reread = IniFile::fromText(written.toText());
        const std::optional<EngineWindowSetting> again = ReadEngineWindowSection(reread, index, 0, 0);
        check(again && *again == *setting);
    }
    return 0;
}
