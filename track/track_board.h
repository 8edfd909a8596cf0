#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>

#include "track_control.h"
#include "track_picture.h"

namespace Common {
struct FileDialogRequest;
} // namespace Common

class QByteArray;
class QLabel;
class QMenu;
class QWidget;

namespace Track {

// What the track picture needs of the operating window around it.
class TrackBoardHost
{
public:
    virtual ~TrackBoardHost() = default;

    // The window's two-slot command queue; may wait with events running.
    virtual void QueueTrackCommand(const QByteArray &text) = 0;
    // Broadcasts for the window's next tick: stop all (true) or emergency
    // stop all (false), and the DCC reset.
    virtual void RequestStopAll(bool stopAll) = 0;
    virtual void RequestDCCReset() = 0;
    // Engine windows off the screen and still, and back again.
    virtual void ParkEngineWindows() = 0;
    virtual void RestoreEngineWindows() = 0;
    // The window's 50 ms timer.
    virtual void StopTimer() = 0;
    virtual void StartTimer() = 0;
    // The layout changed since it was last shown, loaded or saved.
    virtual void SetModified() = 0;
    // The window's picture dialog: title and the picture formats offered.
    virtual Common::FileDialogRequest PictureDialog() const = 0;
};

// What the operating window holds of its track picture: the controls in
// the order of creation (or of loading), the control being moved (none
// outside move mode), the last pointer position over the picture (where new
// controls go) and the picture's file.
struct TrackPictureState
{
    QList<TrackControl *> PointControls;
    QList<TrackControl *> PacketControls;
    QPointer<TrackControl> MovingControl;
    int LastMouseX = 0;
    int LastMouseY = 0;
    QString TrackImageFile;
};

// The track picture of the operating window and the point and packet
// controls the operator places on it: loading and zooming the picture,
// following the mouse, adding, editing, moving and deleting controls, and
// what a click on each queues. The window wires its buttons and menu items
// to the handlers here; the controls live in the picture's scroll area, at
// picture coordinates, and belong to that area.
class TrackBoard : public QObject
{
    Q_OBJECT

public:
    // state: the window's fields the picture works on; contents: the scroll area's widget, parent of the picture and of every
    // control; pointMenu and packetMenu: the controls' popup menus; owner:
    // the window the tool windows open over.
    TrackBoard(TrackBoardHost &host, TrackPictureState &state, QWidget *contents, QLabel *picture,
        QMenu *pointMenu, QMenu *packetMenu, QWidget *owner);
    ~TrackBoard() override;

    // The window's state, as named there.
    QList<TrackControl *> &PointControls;
    QList<TrackControl *> &PacketControls;
    QPointer<TrackControl> &MovingControl;
    int &LastMouseX;
    int &LastMouseY;
    QString &TrackImageFile;

    // A new control, neither listed nor placed: the caller sets its data and
    // position and adds it to its list.
    TrackControl *CreatePointControl();
    TrackControl *CreatePacketControl();
    // Removes every control and ends a move (a layout is about to be loaded).
    void ClearControls();

    // Loads a picture file at its own pixel size, stretched from then on;
    // false (picture unchanged) when the file is no readable picture.
    bool LoadPicture(const QString &fileName);
    // Stretches the picture just loaded to the size a layout saved it at, or
    // to the largest size of that aspect it may be shown at when the saved
    // one lies beyond (TrackPicture::LoadedPictureZoom); returns how.
    TrackPicture::LoadedZoom ShowPictureAt(const QSize &saved);
    // The area scrolls over the picture and every control on it.
    void UpdateScrollRange();

    // The control whose popup menu is open or was opened last.
    TrackControl *PopupComponent() const { return popupComponent; }

    void PromptPointAddress(TrackControl *control);
    void PointControlClick(TrackControl *control);
    void PacketControlClick(TrackControl *control);
    void TrackControlMouseMove(TrackControl *control, const QPoint &position);
    void imTrackMouseMove(const QPoint &position);

    void btnZoomOutClick();
    void btnZoomInClick();
    void btnLoadTrackImageClick();
    // The picture's popup menu.
    void MenuItem1Click(); // "Add Point Control"
    void pumoCheckSetupClick();
    void pumoAddDCCPacketControlClick();
    void pumoDCCConceptsSetupClick();
    void pumuAccessoryTestsClick();
    // The point controls' popup menu.
    void pumoChangePointDirectionClick();
    void pumoChangePointAddressClick();
    void MenuItem5Click(); // "Change Hint"
    void pumoMovePointClick();
    void pumoDeletePointClick();
    // The packet controls' popup menu.
    void MenuItem6Click(); // "Move Button"
    void MenuItem7Click(); // "Edit Send Packet"
    void MenuItem8Click(); // "Delete Button"

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TrackControl *createControl(TrackControl::Kind kind);
    void zoom(int (*scale)(int));
    // The loaded picture's own pixel size; empty with no picture.
    QSize pictureSize() const;
    void showPopup(TrackControl *control, const QPoint &position);
    bool endMove();
    void removeControl(QList<TrackControl *> &list, TrackControl *control);
    // Takes a control off the picture and deletes it later.
    void retire(TrackControl *control);
    TrackControl *popupOf(TrackControl::Kind kind) const;

    TrackBoardHost &host;
    QWidget *contents;
    QLabel *picture;
    QMenu *pointMenu;
    QMenu *packetMenu;
    QWidget *owner;
    // Hidden; holds the controls taken off the picture until they are deleted.
    QWidget *retired;
    QPointer<TrackControl> popupComponent;
};

} // namespace Track
