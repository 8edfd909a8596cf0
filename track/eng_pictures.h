#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures of the engine window: the seven function-button icons and the glyphs of the three
// speed buttons. Drawn, not loaded, so the program ships no image files.

// Icon 0 to 6 (horn, siren, light, whistle, steam, diesel, lamp) at its own size; a null pixmap for
// any other number.
QPixmap EngineIconPicture(int index);

namespace Track {

enum class SpeedGlyph { Faster, Slower, Stop };

} // namespace Track

// A 16 by 16 glyph with its normal and its disabled picture.
QIcon SpeedButtonGlyph(Track::SpeedGlyph glyph);
