// Fuzzes the layout settings file reader: any text must give a layout within
// the reader's bounds (capped counts, labels in range and different from
// their defaults, texts no longer than can be typed, usable engine windows,
// what was cut or left out counted), and that layout, written and read
// again, must come back unchanged.
#include "fuzz_support.h"
#include "ini_file.h"
#include "layout_file.h"

#include <cstddef>
#include <cstdint>

using Common::IniFile;
using Track::EngineWindowSetting;
using Track::LayoutEngineButton;
using Track::LayoutPacketControl;
using Track::LayoutFunctionLabel;
using Track::LayoutSettings;
using Track::LayoutColour;

namespace {

LayoutSettings current()
{
    LayoutSettings layout;
    layout.width = 696;
    layout.height = 513;
    layout.panelSize = 22;
    layout.onColours.fill(65280);
    return layout;
}

bool noLineBreak(const QString &text)
{
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
}

bool typable(const QString &text)
{
    return text.size() <= MaxLayoutTextLength;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const IniFile ini = IniFile::fromText(inputBytes(data, size));
    Track::LayoutReadReport report;
    LayoutSettings layout = ReadLayout(ini, current(), &report);

    FUZZ_REQUIRE(layout.engines.size() <= MaxLayoutCount);
    FUZZ_REQUIRE(layout.points.size() <= MaxLayoutCount);
    FUZZ_REQUIRE(layout.packets.size() <= MaxLayoutCount);
    FUZZ_REQUIRE(layout.engineWindowCount >= 0 && layout.engineWindowCount <= MaxLayoutCount);
    FUZZ_REQUIRE(layout.engineWindows.size() <= MaxEngineWindows);
    FUZZ_REQUIRE(report.textsCut >= 0 && report.engineWindowsNotOpened >= 0);
    FUZZ_REQUIRE(layout.engineWindows.size() + report.engineWindowsNotOpened <= layout.engineWindowCount);
    FUZZ_REQUIRE(typable(layout.image));
    for (const LayoutEngineButton &engine : layout.engines)
        FUZZ_REQUIRE(typable(engine.label));
    for (const Track::LayoutPointControl &point : layout.points)
        FUZZ_REQUIRE(typable(point.label) && typable(point.value));
    for (const LayoutPacketControl &packet : layout.packets)
        FUZZ_REQUIRE(typable(packet.label) && typable(packet.packet));
    for (const LayoutFunctionLabel &label : layout.labels) {
        FUZZ_REQUIRE(label.address >= 1 && label.address <= MaxLongEngineAddress);
        FUZZ_REQUIRE(label.function >= 0 && label.function < LayoutSettings::FunctionCount);
        FUZZ_REQUIRE(noLineBreak(label.label) && typable(label.label));
    }
    for (const LayoutColour colour : layout.onColours)
        FUZZ_REQUIRE(colour >= 0 && colour <= 0xFFFFFF);
    for (const LayoutPacketControl &packet : layout.packets)
        FUZZ_REQUIRE(packet.colour >= 0 && packet.colour <= 0xFFFFFF);
    for (const EngineWindowSetting &window : layout.engineWindows)
        FUZZ_REQUIRE(window.address >= 1 && window.address <= MaxLongEngineAddress && typable(window.title));

    // What a save writes of it reads back as the same layout. Steps other
    // than 28 and 128 are saved as 28, and only the usable engine windows
    // are saved.
    for (LayoutEngineButton &engine : layout.engines)
        engine.steps = engine.steps == 128 ? 128 : 28;
    layout.engineWindowCount = int(layout.engineWindows.size());
    IniFile written;
    WriteLayout(written, layout);
    Track::LayoutReadReport reportAgain;
    const QByteArray text = written.toText();
    // The size a save counts before it builds the file, to refuse one past the read limit.
    FUZZ_REQUIRE(written.textSize() == text.size());
    const LayoutSettings again = ReadLayout(IniFile::fromText(text), current(), &reportAgain);
    FUZZ_REQUIRE(again == layout);
    // Nothing of what was saved is cut or left out again.
    FUZZ_REQUIRE(reportAgain.textsCut == 0 && reportAgain.engineWindowsNotOpened == 0);
    return 0;
}
