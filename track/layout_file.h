#pragma once

#include "eng_section.h"

#include <QColor>
#include <QList>
#include <QString>

#include <array>

namespace Common {
class IniFile;
} // namespace Common

// The layout settings file (".dsf") as plain data: everything the
// operating window saves of its layout, in the order the file holds it.
// The window fills one of these to save and applies one it loaded; this
// unit alone knows the sections, keys and defaults.

namespace Track {

struct LayoutEngineButton
{
    int steps = 0; // 28 or 128 when written; as read otherwise (0 when missing)
    QString label = QStringLiteral("ENG");
    int address = 3; // as read: a file may hold any number

    bool operator==(const LayoutEngineButton &) const = default;
};

struct LayoutPointControl
{
    QString label; // the control's hint
    int address = 17; // taken as read, even outside 1 to 512
    QString value = QStringLiteral("0"); // the caption, normally "0" to "7"
    int x = 100;
    int y = 100;

    bool operator==(const LayoutPointControl &) const = default;
};

// The file's colour value: red in the low byte, then green, then blue.
using LayoutColour = int;
constexpr LayoutColour LayoutSilver = 12632256;
LayoutColour ToLayoutColour(const QColor &colour);
QColor FromLayoutColour(LayoutColour colour);

struct LayoutPacketControl
{
    QString label = QStringLiteral("XXXXXX"); // the caption
    QString packet = QStringLiteral("000000"); // the packet text (the control's hint)
    int x = 0;
    int y = 0;
    LayoutColour colour = LayoutSilver;

    bool operator==(const LayoutPacketControl &) const = default;
};

// A function label that differs from its default ("FL", "F1" ... "F28").
struct LayoutFunctionLabel
{
    int address = 0; // 1 to 10239
    int function = 0; // 0 to 28
    QString label;

    bool operator==(const LayoutFunctionLabel &) const = default;
};

struct LayoutSettings
{
    static constexpr int FunctionCount = 29;

    int width = 0;
    int height = 0;
    int top = 0;
    int left = 0;
    QString image; // empty: no picture
    int imageWidth = 100;
    int imageHeight = 100;
    QList<LayoutEngineButton> engines;
    QList<LayoutPointControl> points;
    QList<LayoutPacketControl> packets;
    int panelSize = 0;
    std::array<LayoutColour, FunctionCount> onColours {};
    // Ordered by address, then function; labels equal to their default are
    // never written.
    QList<LayoutFunctionLabel> labels;
    QList<EngineWindowSetting> engineWindows;
    // On reading: the number of engine-window sections the file names
    // (capped); engineWindows holds those of them the file holds and that
    // can be used.
    int engineWindowCount = 0;

    bool operator==(const LayoutSettings &) const = default;
};

// What a read had to leave out of the file or change, for the warnings the
// window shows once each.
struct LayoutReadReport
{
    // Texts longer than MaxLayoutTextLength, cut to that length.
    int textsCut = 0;
    // Engine-window sections the file holds (of 0 to Count - 1) that are not
    // in engineWindows: past the first MaxEngineWindows usable ones, or for
    // an address outside 1 to 10239.
    int engineWindowsNotOpened = 0;
};

} // namespace Track

// A count read from a file is never taken above this, so a damaged file
// cannot make the program build controls for ever.
constexpr int MaxLayoutCount = 10000;
// More engine windows than this are not opened from one file: each is a
// window of its own on the screen, which holds far fewer.
constexpr int MaxEngineWindows = 100;

// Clears the document and writes the whole layout in the file's order.
// Texts lose their line breaks (the file's lines could not carry them);
// labels of addresses or functions out of range, or equal to their default,
// are left out, and the rest are written by address, then function.
void WriteLayout(Common::IniFile &ini, const Track::LayoutSettings &layout);

// True when the document holds at least one of the sections every save
// writes (Window, Track, Engine, Point_Control, Packet_Control, Functions,
// Engine_Forms): anything else is no layout file, and loading it would only
// empty the window.
bool HoldsLayout(const Common::IniFile &ini);

// Reads a layout. Keys that are missing, or integers that are no integers,
// give the defaults of each field; the window's geometry, the panel size and
// the on-colours default to what current holds (what the window shows now).
// A count is a claim: of the items 1 to Count (at most MaxLayoutCount) only
// those whose section the file holds are read, so a missing section is no
// item. Positions are clamped to the range a window can take, texts cut to
// MaxLayoutTextLength. Engine-window sections whose address is out of range
// are counted in engineWindowCount but left out of engineWindows, which holds
// at most MaxEngineWindows. report, when given, counts what was cut or left
// out.
Track::LayoutSettings ReadLayout(const Common::IniFile &ini, const Track::LayoutSettings &current,
    Track::LayoutReadReport *report = nullptr);

// The Steps value a speed-step mode is saved as: 128 for 128 steps, sent
// ("J") or not yet sent ("j"); 28 for every other mode.
int LayoutSteps(char speedStepMode);
// The mode a Steps value loads as: chosen but not yet sent, "y" for 28 and
// "j" for 128; "X" (not known) for anything else.
char LayoutStepMode(int steps);
