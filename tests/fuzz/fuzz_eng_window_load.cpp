// An engine window's real load of its layout-file section: the input is the
// file, and LoadEngineWindow reads section Engine_Window_0 into a window just
// made, as the operating window does before it shows it. Either the section
// is refused (an address no engine has) and the window is left as made, or
// the window is within its bounds and saves what it shows: saved and loaded
// into another new window, the section comes back the same.

#include "eng_form.h"
#include "eng_section.h"
#include "fuzz_support.h"
#include "ini_file.h"

#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

using Common::IniFile;
using Track::EngineWindowSetting;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    startWindowedApplication();
    const IniFile ini = IniFile::fromText(inputBytes(data, size));
    auto window = std::make_unique<TEngineForm>();
    const EngineWindowSetting made = window->Setting();
    if (!window->LoadEngineWindow(ini, 0)) {
        FUZZ_REQUIRE(window->Setting() == made);
        return 0;
    }

    FUZZ_REQUIRE(window->engineAddress() >= 1 && window->engineAddress() <= MaxLongEngineAddress);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    FUZZ_REQUIRE(window->x() >= 0 && window->x() <= std::max(0, screen.width() - 131));
    FUZZ_REQUIRE(window->y() >= 0 && window->y() <= std::max(0, screen.height() - 143));
    FUZZ_REQUIRE(window->pos() == QPoint(window->SavedLeft, window->SavedTop));
    FUZZ_REQUIRE(
        window->windowScale() >= MinEngineWindowScale && window->windowScale() <= MaxEngineWindowScale);
    FUZZ_REQUIRE(!window->functionButtons().empty());
    FUZZ_REQUIRE(window->functionButtons().size() <= std::size_t(MaxEngineWindowButtons));
    for (const auto &info : window->functionButtons())
        FUZZ_REQUIRE(IsFunctionCaption(info->FuncButton->text()));

    IniFile saved;
    window->SaveEngineWindow(saved, 0);
    auto again = std::make_unique<TEngineForm>();
    FUZZ_REQUIRE(again->LoadEngineWindow(IniFile::fromText(saved.toText()), 0));
    FUZZ_REQUIRE(again->Setting() == window->Setting());
    return 0;
}
