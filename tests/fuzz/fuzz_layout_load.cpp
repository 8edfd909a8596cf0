// The operating window's real load of a layout settings file: the input is
// the file, chosen in the load dialog, loaded into the window as the operator
// would. A refused file must leave the layout as it was; a loaded one must
// stay within the bounds (counts, positions, the picture's size, texts no
// longer than can be typed, the engine windows on the screen). Relative names in the file's Image key find a small
// picture "track.png" and a FIFO "fifo.png" in the target's folder.

#include "coordinates.h"
#include "eng_form.h"
#include "eng_section.h"
#include "fuzz_windows.h"
#include "track_control.h"
#include "track_form.h"
#include "track_picture.h"
#include "ui_track_form.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <sys/stat.h>

using Track::TrackControl;
using Track::LayoutSettings;
namespace TrackPicture = Track::TrackPicture;

namespace {

QTemporaryDir *folder = nullptr;

// Made once: the windows, the folder with its picture and FIFO, the window shown.
RecordEveryBox &start()
{
    RecordEveryBox &boxes = startProgramWindows();
    if (folder)
        return boxes;
    folder = new QTemporaryDir;
    FUZZ_REQUIRE(folder->isValid());
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    FUZZ_REQUIRE(picture.save(folder->filePath(QStringLiteral("track.png"))));
    FUZZ_REQUIRE(
        mkfifo(QFile::encodeName(folder->filePath(QStringLiteral("fifo.png"))).constData(), 0600) == 0);
    // Each engine window's query waits for a free slot, which the tick empties.
    TrackForm->Timer.setInterval(0);
    TrackForm->show();
    return boxes;
}

bool within(const QPoint &position)
{
    return position.x() >= -MaxCoordinate && position.x() <= MaxCoordinate && position.y() >= -MaxCoordinate
        && position.y() <= MaxCoordinate;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    RecordEveryBox &boxes = start();
    const QString file = folder->filePath(QStringLiteral("layout.dsf"));
    {
        QFile out(file);
        FUZZ_REQUIRE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(inputBytes(data, size));
    }

    const LayoutSettings before = TrackForm->CurrentLayout();
    const QSize pictureBefore = TrackForm->form()->imTrack->size();
    TrackForm->Modified = false;
    boxes.messages.clear();
    boxes.openName = file;
    // In the folder only while the file loads, so that its relative picture
    // names find the folder's files and libFuzzer's own relative names stay.
    const QString working = QDir::currentPath();
    QDir::setCurrent(folder->path());
    TrackForm->btnLoadSettingsClick();
    QDir::setCurrent(working);

    FUZZ_REQUIRE(!TrackForm->LayoutFileBusy());
    FUZZ_REQUIRE(!TrackForm->EngineWindowsParked());
    FUZZ_REQUIRE(TrackForm->Timer.isActive());
    if (boxes.shown(
            {QStringLiteral("Cannot read settings file: "), QStringLiteral("Not a settings file: ")})) {
        // Refused whole: nothing of the layout changed.
        FUZZ_REQUIRE(TrackForm->CurrentLayout() == before);
        FUZZ_REQUIRE(TrackForm->form()->imTrack->size() == pictureBefore);
        return 0;
    }

    FUZZ_REQUIRE(!TrackForm->Modified);
    FUZZ_REQUIRE(TrackForm->PointControls.size() <= MaxLayoutCount);
    FUZZ_REQUIRE(TrackForm->PacketControls.size() <= MaxLayoutCount);
    FUZZ_REQUIRE(TrackForm->EngineButtons.size() <= MaxLayoutCount);
    // Within the bounds: no text longer than can be typed.
    for (const TrackControl *control : TrackForm->PointControls + TrackForm->PacketControls) {
        FUZZ_REQUIRE(within(control->pos()));
        FUZZ_REQUIRE(control->hint().size() <= MaxLayoutTextLength);
        FUZZ_REQUIRE(control->caption().size() <= MaxLayoutTextLength);
    }
    FUZZ_REQUIRE(within(TrackForm->pos()));

    const QLabel *picture = TrackForm->form()->imTrack;
    if (!picture->pixmap().isNull())
        FUZZ_REQUIRE(TrackPicture::PictureSizeFits(picture->pixmap().size(), picture->size()));

    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    FUZZ_REQUIRE(TrackForm->EngineWindows.size() <= MaxEngineWindows);
    for (const TEngineForm *window : TrackForm->EngineWindows) {
        FUZZ_REQUIRE(window->engineAddress() >= 1 && window->engineAddress() <= MaxLongEngineAddress);
        // On the screen, by the size it had before its scale.
        FUZZ_REQUIRE(window->x() >= 0 && window->x() <= std::max(0, screen.width() - 131));
        FUZZ_REQUIRE(window->y() >= 0 && window->y() <= std::max(0, screen.height() - 143));
        FUZZ_REQUIRE(
            window->windowScale() >= MinEngineWindowScale && window->windowScale() <= MaxEngineWindowScale);
        FUZZ_REQUIRE(window->functionButtons().size() <= std::size_t(MaxEngineWindowButtons));
        for (const auto &info : window->functionButtons())
            FUZZ_REQUIRE(IsFunctionCaption(info->FuncButton->text()));
    }
    return 0;
}
