/*
 * Reads and writes an engine window's section of the layout file through IniFile.
 * ReadEngineWindowSection refuses the whole section on a bad address, then clamps the position,
 * bounds the scale and gathers buttons from either the packed Tag key or the Image_Index, Caption
 * and On_Duration keys, passing every caption through IsFunctionCaption. WriteEngineWindowSection
 * empties the section and writes only the current keys, so a section it wrote reads back through
 * the second path.
 */
#include "eng_section.h"

#include "coordinates.h"
#include "ini_file.h"

#include <QRegularExpression>

#include <cmath>

using Common::IniFile;
using Track::EngineButtonSetting;
using Track::EngineWindowSetting;

namespace {

QString buttonKey(int k, const char *name)
{
    return QStringLiteral("Button_%1_%2").arg(k).arg(QLatin1String(name));
}

bool holdsButton(const IniFile &ini, const QString &section, int k)
{
    // Any one of the four keys, old form or current, is enough to count the button as present.
    for (const char *name : {"Tag", "Image_Index", "Caption", "On_Duration"}) {
        if (ini.keyExists(section, buttonKey(k, name)))
            return true;
    }
    return false;
}

QString safeCaption(const QString &caption)
{
    // A caption that is not F0 to F28 becomes F0; the button itself is still kept.
    return IsFunctionCaption(caption) ? caption : QStringLiteral("F0");
}

} // namespace

bool CutToLayoutTextLength(QString &text)
{
    if (text.size() <= MaxLayoutTextLength)
        return false;
    qsizetype length = MaxLayoutTextLength;
    // Index length is still inside the text because the text is longer than the limit; when a pair
    // straddles the limit the cut falls one earlier, at 32766, so no lone high surrogate is left
    // at the end.
    if (text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate())
        --length;
    text.truncate(length);
    return true;
}

QString EngineWindowSectionName(int index)
{
    return QStringLiteral("Engine_Window_%1").arg(index);
}

bool IsFunctionCaption(const QString &caption)
{
    // The \A and \z anchors make the whole text match, so F0 to F9, F10 to F19 and F20 to F28
    // pass, while F29, F05 or a trailing space do not.
    static const QRegularExpression pattern(QStringLiteral("\\AF(?:[0-9]|1[0-9]|2[0-8])\\z"));
    return pattern.match(caption).hasMatch();
}

std::optional<EngineWindowSetting> ReadEngineWindowSection(const IniFile &ini, int index, int *textsCut)
{
    const QString section = EngineWindowSectionName(index);
    EngineWindowSetting setting;

    const int address = ini.readInteger(section, QStringLiteral("Address"), 3);
    // The address is checked before any other key is read, and one outside 1 to
    // MaxLongEngineAddress drops the whole section.
    if (address < 1 || address > MaxLongEngineAddress)
        return std::nullopt;
    setting.address = static_cast<TEngineAddress>(address);
    setting.title = ini.readString(section, QStringLiteral("Title"), QString::number(address));
    if (CutToLayoutTextLength(setting.title) && textsCut)
        ++*textsCut;
    setting.top = ClampCoordinate(ini.readInteger(section, QStringLiteral("Top"), EngineWindowDesignTop));
    setting.left = ClampCoordinate(ini.readInteger(section, QStringLiteral("Left"), EngineWindowDesignLeft));

    const double scale = ini.readFloat(section, QStringLiteral("WindowScale"), 1.0);
    // A NaN fails isfinite; any scale outside the bounds becomes 1.0 rather than the nearest
    // bound.
    setting.windowScale
        = std::isfinite(scale) && scale >= MinEngineWindowScale && scale <= MaxEngineWindowScale ? scale
                                                                                                 : 1.0;

    // A negative Buttons value leaves the loop empty; a larger one is cut to
    // MaxEngineWindowButtons.
    const int count
        = std::min(ini.readInteger(section, QStringLiteral("Buttons"), 0), MaxEngineWindowButtons);
    for (int k = 1; k <= count; ++k) {
        // A button the section holds no key for is none, not a default one.
        if (!holdsButton(ini, section, k))
            continue;
        EngineButtonSetting button;
        const int tag = ini.readInteger(section, buttonKey(k, "Tag"), -1);
        if (tag >= 0) {
            // The old tag packs icon and function: tag 70 gives icon 2 and F6, while tag 31 gives
            // icon 0 and F31, which safeCaption turns into F0. On_Duration stays 0 in this form.
            button.iconIndex = tag / 32;
            button.caption = safeCaption(QStringLiteral("F%1").arg(tag % 32));
        } else {
            button.onDuration = ini.readInteger(section, buttonKey(k, "On_Duration"), 0);
            button.iconIndex = ini.readInteger(section, buttonKey(k, "Image_Index"), -1);
            button.caption
                = safeCaption(ini.readString(section, buttonKey(k, "Caption"), QStringLiteral("F0")));
        }
        setting.buttons.append(button);
    }
    return setting;
}

void WriteEngineWindowSection(IniFile &ini, int index, const EngineWindowSetting &setting)
{
    const QString section = EngineWindowSectionName(index);
    // Emptied rather than erased, so the section keeps its place in the document.
    for (const QString &key : ini.keys(section))
        ini.deleteKey(section, key);

    ini.writeInteger(section, QStringLiteral("Address"), setting.address);
    ini.writeInteger(section, QStringLiteral("Top"), setting.top);
    ini.writeInteger(section, QStringLiteral("Left"), setting.left);
    ini.writeString(section, QStringLiteral("Title"), setting.title);

    // The shortest text that reads back exactly; a whole number keeps a point ("1.0", not "1") so the
    // value always reads as a real number.
    const QString scaleKey = QStringLiteral("WindowScale");
    // A scale of 2.0 goes out as the text 2.0, while 1.25 goes through writeFloat.
    if (std::trunc(setting.windowScale) == setting.windowScale)
        ini.writeString(section, scaleKey, QString::number(setting.windowScale, 'f', 1));
    else
        ini.writeFloat(section, scaleKey, setting.windowScale);

    // Buttons are renumbered from 1 in list order, and Buttons is written last from the same
    // counter, so it always matches the keys written.
    int k = 0;
    for (const EngineButtonSetting &button : setting.buttons) {
        ++k;
        ini.writeInteger(section, buttonKey(k, "Image_Index"), button.iconIndex);
        ini.writeString(section, buttonKey(k, "Caption"), button.caption);
        ini.writeInteger(section, buttonKey(k, "On_Duration"), button.onDuration);
    }
    ini.writeInteger(section, QStringLiteral("Buttons"), k);
}
