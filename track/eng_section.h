#pragma once

#include "dcc_types.h"

#include <QList>
#include <QString>

#include <optional>

namespace Common {
class IniFile;
} // namespace Common

namespace Track {

// One function button of an engine window as the layout file keeps it.
struct EngineButtonSetting
{
    QString caption = QStringLiteral("F0");
    int onDuration = 0;
    int iconIndex = -1;

    bool operator==(const EngineButtonSetting &) const = default;
};

// An engine window's section of the layout file, "Engine_Window_<n>".
struct EngineWindowSetting
{
    TEngineAddress address = 3;
    int top = 0;
    int left = 0;
    QString title;
    double windowScale = 1.0;
    QList<EngineButtonSetting> buttons;

    bool operator==(const EngineWindowSetting &) const = default;
};

} // namespace Track

// More buttons than this in a section are not read.
constexpr int MaxEngineWindowButtons = 256;
// Where an engine window stands when it is made, before its section moves it: the position a section
// without Top or Left keys gives.
constexpr int EngineWindowDesignLeft = 732;
constexpr int EngineWindowDesignTop = 300;
// A scale read from a file outside these bounds (or not finite) is taken as 1.0.
constexpr double MinEngineWindowScale = 0.2;
constexpr double MaxEngineWindowScale = 5.0;

// The longest text a value of the layout file keeps: the most the toolkit's line edit takes
// (QLineEdit's own maximum length), so that every label, title and hint the operator can type is kept
// whole. A longer text comes only from a damaged or hand-made file, and laying out one on a button or
// a panel would cost seconds and hundreds of megabytes.
constexpr qsizetype MaxLayoutTextLength = 32767;
// Cuts text to MaxLayoutTextLength (never between the two halves of a surrogate pair); true when it
// was longer.
bool CutToLayoutTextLength(QString &text);

QString EngineWindowSectionName(int index);

// True for the captions a function button may carry, "F0" to "F28": the caption starts the
// function's commands, so nothing else may come from a file.
bool IsFunctionCaption(const QString &caption);

// Reads the section, for the layout load and for a window's own load alike; keys that are missing or
// unreadable give their defaults (the design position above, the address in decimal for the title).
// Reads both the current form and the older one whose buttons are "Button_<k>_Tag" (icon number
// times 32 plus function number).
// Buttons is a claim: of the buttons 1 to Buttons (at most MaxEngineWindowButtons), only those the
// section holds a key for are read. The position is clamped to the range a window can take.
// The title is cut to MaxLayoutTextLength; textsCut, when given, counts it if it was longer.
// nullopt when the address lies outside 1 to 10239.
std::optional<Track::EngineWindowSetting> ReadEngineWindowSection(
    const Common::IniFile &ini, int index, int *textsCut = nullptr);

// Writes the section in the current form: Address, Top, Left, Title, WindowScale, then three keys per
// button and Buttons. Keys the section held before are removed first (an older "Button_<k>_Tag" would
// otherwise win over the new keys when read). WindowScale is always written with a decimal point.
void WriteEngineWindowSection(Common::IniFile &ini, int index, const Track::EngineWindowSetting &setting);
