/*
 * Converts a layout between an IniFile document and a LayoutSettings value, and does the small
 * conversions the window needs for colours and speed steps. WriteLayout clears the document and
 * writes each section in turn, numbering the items of each list from 1. ReadLayout walks the same
 * sections back, taking every missing value from the item's own defaults or, for geometry, panel
 * size and on-colours, from current. It collects the count of cut texts and unopened engine
 * windows in one report. HoldsLayout only looks for the section names and reads no values.
 */
#include "layout_file.h"

#include "coordinates.h"
#include "ini_file.h"

#include <QRegularExpression>

#include <algorithm>

using Common::IniFile;
using Track::EngineWindowSetting;
using Track::LayoutEngineButton;
using Track::LayoutPointControl;
using Track::LayoutPacketControl;
using Track::LayoutFunctionLabel;
using Track::LayoutSettings;
using Track::LayoutReadReport;
using Track::LayoutColour;
using Track::ToLayoutColour;
using Track::FromLayoutColour;

namespace {

// Section and key names used by both the writer and the reader, so a file written here reads back
// through the same keys.
const QString Window = QStringLiteral("Window");
const QString TrackSection = QStringLiteral("Track");
const QString Engine = QStringLiteral("Engine");
const QString PointControl = QStringLiteral("Point_Control");
const QString PacketControl = QStringLiteral("Packet_Control");
const QString Functions = QStringLiteral("Functions");
const QString EngineForms = QStringLiteral("Engine_Forms");
const QString Count = QStringLiteral("Count");
const QString Label = QStringLiteral("Label");
const QString Address = QStringLiteral("Address");

// Also the default label and the text a label is compared against to decide whether it is kept,
// e.g. 0 gives "FL" and 5 gives "F5".
QString functionName(int function)
{
    return function == 0 ? QStringLiteral("FL") : QStringLiteral("F%1").arg(function);
}

// E.g. 0 gives "FL_Colour" and 12 gives "F12_Colour".
QString colourKey(int function)
{
    return functionName(function) + QStringLiteral("_Colour");
}

// E.g. address 3 and function 0 give "FL_Label_Eng_3", the exact form labelPattern in ReadLayout
// accepts.
QString labelKey(int address, int function)
{
    return functionName(function) + QStringLiteral("_Label_Eng_") + QString::number(address);
}

bool validAddress(int address)
{
    return address >= 1 && address <= MaxLongEngineAddress;
}

// 0 to 28, since FunctionCount is 29.
bool validFunction(int function)
{
    return function >= 0 && function < LayoutSettings::FunctionCount;
}

// A missing Count reads as 0, and the clamp turns e.g. -5 into 0 and 50000 into MaxLayoutCount.
int readCount(const IniFile &ini, const QString &section)
{
    return std::clamp(ini.readInteger(section, Count, 0), 0, MaxLayoutCount);
}

// The item sections the count of countSection claims, prefix and 1 to
// Count, that the file holds, in order.
QStringList itemSections(const IniFile &ini, const QString &countSection, const QString &prefix)
{
    // E.g. Count=3 with Point_2 absent gives Point_1 and Point_3; the next save numbers them 1 and
    // 2.
    QStringList sections;
    const int count = readCount(ini, countSection);
    for (int n = 1; n <= count; ++n) {
        const QString section = prefix + QString::number(n);
        if (ini.sectionExists(section))
            sections.append(section);
    }
    return sections;
}

// A text of the file, cut to the length a layout keeps; cut counts it when it was longer.
QString readText(const IniFile &ini, const QString &section, const QString &key, const QString &def, int &cut)
{
    // The default also passes through the cut, so the returned text is never longer than a layout
    // keeps.
    QString text = ini.readString(section, key, def);
    if (CutToLayoutTextLength(text))
        ++cut;
    return text;
}

// Only the 24 bits of red, green and blue; a negative value or one above 0xFFFFFF is refused.
bool validColour(int colour)
{
    return colour >= 0 && colour <= 0xFFFFFF;
}

int readColour(const IniFile &ini, const QString &section, const QString &key, int def)
{
    const int colour = ini.readInteger(section, key, def);
    // An out-of-range value falls back to the default rather than being masked, e.g. 0x1000000
    // gives def.
    return validColour(colour) ? colour : def;
}

} // namespace

namespace Track {

LayoutColour ToLayoutColour(const QColor &colour)
{
    // Alpha is dropped: only the three channels are packed, e.g. pure red gives 0x0000FF and pure
    // blue 0xFF0000.
    const QRgb rgb = colour.rgb();
    return qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16);
}

QColor FromLayoutColour(LayoutColour colour)
{
    // The masks ignore any bits above the low 24, and the result is opaque.
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

} // namespace Track

bool HoldsLayout(const IniFile &ini)
{
    // Returns at the first of these sections found; its keys are not looked at.
    for (const QString &section :
        {Window, TrackSection, Engine, PointControl, PacketControl, Functions, EngineForms}) {
        if (ini.sectionExists(section))
            return true;
    }
    return false;
}

void WriteLayout(IniFile &ini, const LayoutSettings &layout)
{
    // Cleared first so that no key of an earlier document, such as a label since reset to its
    // default, survives the save.
    ini.clear();

    ini.writeInteger(Window, QStringLiteral("Width"), layout.width);
    ini.writeInteger(Window, QStringLiteral("Height"), layout.height);
    ini.writeInteger(Window, QStringLiteral("Top"), layout.top);
    ini.writeInteger(Window, QStringLiteral("Left"), layout.left);

    // Line breaks are removed so that each value stays on its one line of the file.
    ini.writeString(TrackSection, QStringLiteral("Image"), WithoutLineBreaks(layout.image));
    ini.writeInteger(TrackSection, QStringLiteral("Image_Width"), layout.imageWidth);
    ini.writeInteger(TrackSection, QStringLiteral("Image_Height"), layout.imageHeight);

    // The count comes first, and the sections are numbered 1 to Count in list order, so
    // itemSections reads them back in the same order.
    ini.writeInteger(Engine, Count, int(layout.engines.size()));
    int n = 0;
    for (const LayoutEngineButton &engine : layout.engines) {
        const QString section = QStringLiteral("Eng_%1").arg(++n);
        // Any value other than 128 is saved as 28, e.g. the 0 a missing Steps key reads as.
        ini.writeInteger(section, QStringLiteral("Steps"), engine.steps == 128 ? 128 : 28);
        ini.writeString(section, Label, WithoutLineBreaks(engine.label));
        ini.writeInteger(section, Address, engine.address);
    }

    ini.writeInteger(PointControl, Count, int(layout.points.size()));
    n = 0;
    for (const LayoutPointControl &point : layout.points) {
        const QString section = QStringLiteral("Point_%1").arg(++n);
        ini.writeString(section, Label, WithoutLineBreaks(point.label));
        ini.writeInteger(section, Address, point.address);
        ini.writeString(section, QStringLiteral("Value"), WithoutLineBreaks(point.value));
        ini.writeInteger(section, QStringLiteral("X"), point.x);
        ini.writeInteger(section, QStringLiteral("Y"), point.y);
    }

    ini.writeInteger(PacketControl, Count, int(layout.packets.size()));
    n = 0;
    for (const LayoutPacketControl &packet : layout.packets) {
        const QString section = QStringLiteral("Packet_%1").arg(++n);
        ini.writeString(section, Label, WithoutLineBreaks(packet.label));
        ini.writeString(section, QStringLiteral("PQ"), WithoutLineBreaks(packet.packet));
        ini.writeInteger(section, QStringLiteral("X"), packet.x);
        ini.writeInteger(section, QStringLiteral("Y"), packet.y);
        ini.writeInteger(section, QStringLiteral("Colour"), packet.colour);
    }

    // The panel size and all 29 on-colours are always written, even when they hold defaults.
    ini.writeInteger(Functions, QStringLiteral("PanelSize"), layout.panelSize);
    for (int function = 0; function < LayoutSettings::FunctionCount; ++function)
        ini.writeInteger(Functions, colourKey(function), layout.onColours[std::size_t(function)]);
    QList<LayoutFunctionLabel> labels;
    for (const LayoutFunctionLabel &label : layout.labels) {
        // The default is compared with the label as it would be written, so a label that is "F3"
        // once its line breaks are removed is dropped.
        if (validAddress(label.address) && validFunction(label.function)
            && WithoutLineBreaks(label.label) != functionName(label.function))
            labels.append(label);
    }
    // The stable sort keeps entries for the same address and function in their list order.
    std::stable_sort(labels.begin(), labels.end(), [](const LayoutFunctionLabel &a, const LayoutFunctionLabel &b) {
        return a.address != b.address ? a.address < b.address : a.function < b.function;
    });
    for (const LayoutFunctionLabel &label : labels)
        ini.writeString(Functions, labelKey(label.address, label.function), WithoutLineBreaks(label.label));

    n = 0;
    // Taken by value so the title can lose its line breaks without touching the layout; sections
    // are numbered from 0 and the count written afterwards is the number written.
    for (EngineWindowSetting window : layout.engineWindows) {
        window.title = WithoutLineBreaks(window.title);
        WriteEngineWindowSection(ini, n++, window);
    }
    ini.writeInteger(EngineForms, Count, n);
}

LayoutSettings ReadLayout(const IniFile &ini, const LayoutSettings &current, LayoutReadReport *report)
{
    // Starts from the struct's defaults; what the file lacks stays at them, and the lists start
    // empty.
    LayoutSettings layout;
    // Counts every text cut while reading, engine-window sections included.
    int cut = 0;

    // Geometry defaults to what the window shows now and is clamped to the range a window can
    // take.
    layout.width = ClampSize(ini.readInteger(Window, QStringLiteral("Width"), current.width));
    layout.height = ClampSize(ini.readInteger(Window, QStringLiteral("Height"), current.height));
    layout.top = ClampCoordinate(ini.readInteger(Window, QStringLiteral("Top"), current.top));
    layout.left = ClampCoordinate(ini.readInteger(Window, QStringLiteral("Left"), current.left));

    layout.image = readText(ini, TrackSection, QStringLiteral("Image"), QString(), cut);
    // The picture's size defaults to 100 by 100, not to current, and is taken unclamped.
    layout.imageWidth = ini.readInteger(TrackSection, QStringLiteral("Image_Width"), 100);
    layout.imageHeight = ini.readInteger(TrackSection, QStringLiteral("Image_Height"), 100);

    for (const QString &section : itemSections(ini, PointControl, QStringLiteral("Point_"))) {
        // Each item starts from its struct's defaults, so a section without an Address key gives
        // 17, and the address is taken unchecked.
        LayoutPointControl point;
        point.label = readText(ini, section, Label, point.label, cut);
        point.address = ini.readInteger(section, Address, point.address);
        point.value = readText(ini, section, QStringLiteral("Value"), point.value, cut);
        point.x = ClampCoordinate(ini.readInteger(section, QStringLiteral("X"), point.x));
        point.y = ClampCoordinate(ini.readInteger(section, QStringLiteral("Y"), point.y));
        layout.points.append(point);
    }

    for (const QString &section : itemSections(ini, PacketControl, QStringLiteral("Packet_"))) {
        LayoutPacketControl packet;
        packet.label = readText(ini, section, Label, packet.label, cut);
        packet.packet = readText(ini, section, QStringLiteral("PQ"), packet.packet, cut);
        packet.x = ClampCoordinate(ini.readInteger(section, QStringLiteral("X"), packet.x));
        packet.y = ClampCoordinate(ini.readInteger(section, QStringLiteral("Y"), packet.y));
        // A colour outside 24 bits keeps the default, LayoutSilver.
        packet.colour = readColour(ini, section, QStringLiteral("Colour"), packet.colour);
        layout.packets.append(packet);
    }

    // Only keys of the exact form a save writes name a label (no leading
    // zeros, an address and function in range); any case, as every key.
    static const QRegularExpression labelPattern(
        QStringLiteral("\\AF(L|[1-9][0-9]?)_LABEL_ENG_([1-9][0-9]{0,4})\\z"), QRegularExpression::CaseInsensitiveOption);
    // E.g. "fl_label_eng_12" is function 0 of address 12, "F30_Label_Eng_3" matches but fails
    // validFunction, and "F05_Label_Eng_3" does not match at all.
    for (const QString &key : ini.keys(Functions)) {
        const QRegularExpressionMatch match = labelPattern.match(key);
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1);
        const int function = name.compare(QLatin1String("L"), Qt::CaseInsensitive) == 0 ? 0 : name.toInt();
        const int address = match.captured(2).toInt();
        if (!validFunction(function) || !validAddress(address))
            continue;
        // A label equal to its default is dropped, as WriteLayout drops it, so the list holds only
        // real changes; the comparison is made after the cut.
        const QString label = readText(ini, Functions, key, functionName(function), cut);
        if (label != functionName(function))
            layout.labels.append({address, function, label});
    }
    // The file's key order is not relied on; the sort gives the same order WriteLayout writes.
    std::stable_sort(layout.labels.begin(), layout.labels.end(),
        [](const LayoutFunctionLabel &a, const LayoutFunctionLabel &b) {
            return a.address != b.address ? a.address < b.address : a.function < b.function;
        });

    for (const QString &section : itemSections(ini, Engine, QStringLiteral("Eng_"))) {
        LayoutEngineButton engine;
        engine.label = readText(ini, section, Label, engine.label, cut);
        engine.address = ini.readInteger(section, Address, engine.address);
        // Steps is taken as read, 0 when missing; LayoutStepMode turns it into a mode.
        engine.steps = ini.readInteger(section, QStringLiteral("Steps"), engine.steps);
        layout.engines.append(engine);
    }

    for (int function = 0; function < LayoutSettings::FunctionCount; ++function) {
        const std::size_t f = std::size_t(function);
        // Each on-colour falls back on its own to the colour current holds for that function.
        layout.onColours[f] = readColour(ini, Functions, colourKey(function), current.onColours[f]);
    }
    layout.panelSize = ini.readInteger(Functions, QStringLiteral("PanelSize"), current.panelSize);

    // Engine-window sections are numbered 0 to Count - 1, unlike the item sections, which start at
    // 1.
    layout.engineWindowCount = readCount(ini, EngineForms);
    int notOpened = 0;
    for (int n = 0; n < layout.engineWindowCount; ++n) {
        // A missing section is neither read nor counted as not opened.
        if (!ini.sectionExists(EngineWindowSectionName(n)))
            continue;
        // Past the cap only counted: their sections are not read at all.
        const auto window = layout.engineWindows.size() < MaxEngineWindows
            ? ReadEngineWindowSection(ini, n, &cut)
            : std::nullopt;
        // nullopt comes either from the cap or from ReadEngineWindowSection refusing the section;
        // both count as not opened, e.g. 105 usable sections give 100 windows and 5 not opened.
        if (window)
            layout.engineWindows.append(*window);
        else
            ++notOpened;
    }
    // The whole report is assigned, so earlier counts in it are replaced rather than added to.
    if (report)
        *report = {cut, notOpened};
    return layout;
}

int LayoutSteps(char speedStepMode)
{
    // Only "J" and "j" give 128; "X", "Y" and "y" all give 28.
    return speedStepMode == 'J' || speedStepMode == 'j' ? 128 : 28;
}

char LayoutStepMode(int steps)
{
    // Modes come back as chosen but not yet sent, e.g. 28 gives "y"; any other value, such as the
    // 0 of a missing key, gives "X".
    return steps == 28 ? 'y' : steps == 128 ? 'j' : 'X';
}
