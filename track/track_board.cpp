/*
 * Keeps the track picture and the point and packet buttons placed on it in step with the operating
 * window, whose lists, moving control, last pointer position and picture file it edits through
 * reference members. Each control made here reports its click, mouse moves and popup request back
 * to the board. Menu handlers then find that control again through popupOf, after checking it
 * still exists and is still listed. A move starts from a menu item, follows the pointer over the
 * picture and over any control, and ends at the next click on any control. Every change to
 * geometry ends with UpdateScrollRange, and every removal goes through retire.
 */
#include "track_board.h"

#include "acc_test.h"
#include "brakmor_pkt.h"
#include "colour_box.h"
#include "coordinates.h"
#include "dialogs.h"
#include "os_utils.h"
#include "packet_controls.h"
#include "point_controls.h"
#include "text_file.h"
#include "track_picture.h"
#include "ui_brakmor_pkt.h"

#include <QByteArray>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>

#include <algorithm>

using Common::MsgKind;
using Common::MsgButtons;
using Common::ModalResult;
using Common::FileDialogRequest;

namespace Track {

namespace {

constexpr std::uint8_t PointCommandQueued = 3;

// The result lists each control's address and caption in list order, so index i here is
// controls.at(i); PartnersOf and RunSetupCheck hand back indexes that rely on this.
QList<Points::Point> PointsOf(const QList<TrackControl *> &controls)
{
    QList<Points::Point> points;
    points.reserve(controls.size());
    for (const TrackControl *control : controls)
        points.append({control->Tag, control->caption()});
    return points;
}

} // namespace

// The reference members are bound to the window's own fields, so appending to PointControls here
// appends to the window's list; the board is a child of contents and goes when contents goes.
TrackBoard::TrackBoard(TrackBoardHost &host, TrackPictureState &state, QWidget *contents, QLabel *picture,
    QMenu *pointMenu, QMenu *packetMenu, QWidget *owner)
    : QObject(contents)
    , PointControls(state.PointControls)
    , PacketControls(state.PacketControls)
    , MovingControl(state.MovingControl)
    , LastMouseX(state.LastMouseX)
    , LastMouseY(state.LastMouseY)
    , TrackImageFile(state.TrackImageFile)
    , host(host)
    , contents(contents)
    , picture(picture)
    , pointMenu(pointMenu)
    , packetMenu(packetMenu)
    , owner(owner)
    , retired(new QWidget(contents))
{
    retired->hide();
    // Mouse tracking makes the picture report moves with no button held, which the filter below
    // needs for placing and dragging controls.
    picture->setMouseTracking(true);
    picture->installEventFilter(this);
    UpdateScrollRange();
}

TrackBoard::~TrackBoard() = default;

// The click handler reads the kind at click time; connecting with the board as context drops these
// connections once the board is deleted.
TrackControl *TrackBoard::createControl(TrackControl::Kind kind)
{
    auto *control = new TrackControl(kind, contents);
    connect(control, &QAbstractButton::clicked, this, [this, control] {
        if (control->kind() == TrackControl::Kind::Point)
            PointControlClick(control);
        else
            PacketControlClick(control);
    });
    connect(control, &TrackControl::mouseMoved, this, &TrackBoard::TrackControlMouseMove);
    connect(control, &QWidget::customContextMenuRequested, this,
        [this, control](const QPoint &position) { showPopup(control, position); });
    control->show();
    return control;
}

TrackControl *TrackBoard::CreatePointControl()
{
    return createControl(TrackControl::Kind::Point);
}

TrackControl *TrackBoard::CreatePacketControl()
{
    return createControl(TrackControl::Kind::Packet);
}

void TrackBoard::ClearControls()
{
    // Cleared first so no later mouse move drags a control that is about to be retired.
    MovingControl = nullptr;
    for (TrackControl *control : PointControls + PacketControls)
        retire(control);
    PointControls.clear();
    PacketControls.clear();
    UpdateScrollRange();
}

void TrackBoard::retire(TrackControl *control)
{
    // Deleted later, since its own click may be waiting for a queue slot;
    // off the picture now, since the toolkit looks at every sibling left
    // there, hidden or not, whenever a control of the picture is painted.
    control->hide();
    control->setParent(retired);
    control->deleteLater();
}

bool TrackBoard::LoadPicture(const QString &fileName)
{
    // A FIFO or a device would hold the reader for ever; the size of what
    // a regular file decodes to is the toolkit's own image limit's.
    if (!IsRegularFile(fileName))
        return false;
    QPixmap pixmap;
    if (!pixmap.load(fileName))
        return false;
    // The picture takes the file's pixel size and from then on stretches
    // the image into whatever size the zoom gives it.
    picture->setScaledContents(false);
    picture->setPixmap(pixmap);
    // The widget takes the file's pixel size whatever the zoom was: a 800x600 file shows at
    // 800x600 until the next zoom.
    picture->resize(pixmap.size());
    picture->setScaledContents(true);
    UpdateScrollRange();
    return true;
}

// The area reaches the right and bottom edges of the union of picture and controls: a 800x600
// picture at the origin with a 23x22 control at (790,590) gives 813x612; edges left of or above
// the origin give 0.
void TrackBoard::UpdateScrollRange()
{
    QRect area = picture->geometry();
    for (const TrackControl *control : PointControls + PacketControls)
        area = area.united(control->geometry());
    contents->resize(std::max(0, area.x() + area.width()), std::max(0, area.y() + area.height()));
}

void TrackBoard::showPopup(TrackControl *control, const QPoint &position)
{
    // Recorded before the non-blocking popup opens; the chosen menu item runs later and must check
    // it again through popupOf.
    popupComponent = control;
    QMenu *menu = control->kind() == TrackControl::Kind::Point ? pointMenu : packetMenu;
    menu->popup(control->mapToGlobal(position));
}

// Null when the control has been deleted, is of the other kind, or has left its list while its
// deletion is still pending.
TrackControl *TrackBoard::popupOf(TrackControl::Kind kind) const
{
    TrackControl *control = popupComponent;
    if (!control || control->kind() != kind)
        return nullptr;
    const QList<TrackControl *> &list = control->kind() == TrackControl::Kind::Point ? PointControls : PacketControls;
    return list.contains(control) ? control : nullptr;
}

// True only when a move was running; the scroll range grows or shrinks to where the control was
// dropped.
bool TrackBoard::endMove()
{
    if (!MovingControl)
        return false;
    MovingControl = nullptr;
    UpdateScrollRange();
    return true;
}

void TrackBoard::removeControl(QList<TrackControl *> &list, TrackControl *control)
{
    list.removeOne(control);
    // A control that goes while it is being moved takes the move with it.
    if (MovingControl == control)
        MovingControl = nullptr;
    retire(control);
    UpdateScrollRange();
}

bool TrackBoard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == picture && event->type() == QEvent::MouseMove)
        imTrackMouseMove(static_cast<QMouseEvent *>(event)->position().toPoint());
    // Never consumes the event: the picture still gets every mouse move.
    return QObject::eventFilter(watched, event);
}

void TrackBoard::imTrackMouseMove(const QPoint &position)
{
    // Kept in the picture's own coordinates; new controls are placed from these values.
    LastMouseX = position.x();
    LastMouseY = position.y();
    if (MovingControl)
        MovingControl->move(TrackPicture::CentredOn(position, MovingControl->size()));
}

// The position is relative to the control under the pointer, so MovedTo needs that control's
// position to place the moving one.
void TrackBoard::TrackControlMouseMove(TrackControl *control, const QPoint &position)
{
    if (!MovingControl)
        return;
    // Centred on the pointer whichever control the pointer is over, the
    // moving one or another it passes.
    MovingControl->move(TrackPicture::MovedTo(control->pos(), position, MovingControl->size()));
}

void TrackBoard::zoom(int (*scale)(int))
{
    // No further than the picture may be shown: beyond it a zoom in does
    // nothing, to the picture or to the controls.
    const QSize size(scale(picture->width()), scale(picture->height()));
    if (!TrackPicture::PictureSizeFits(pictureSize(), size))
        return;
    picture->resize(size);
    for (TrackControl *control : PointControls + PacketControls)
        control->move(ClampCoordinate(scale(control->x())), ClampCoordinate(scale(control->y())));
    UpdateScrollRange();
}

// The loaded image's size, which zooming never changes; the widget's size is the zoomed one.
QSize TrackBoard::pictureSize() const
{
    const QPixmap pixmap = picture->pixmap();
    return pixmap.isNull() ? QSize() : pixmap.size();
}

TrackPicture::LoadedZoom TrackBoard::ShowPictureAt(const QSize &saved)
{
    const TrackPicture::LoadedZoom zoom = TrackPicture::LoadedPictureZoom(pictureSize(), saved);
    picture->resize(zoom.size);
    UpdateScrollRange();
    return zoom;
}

void TrackBoard::btnZoomInClick()
{
    zoom(TrackPicture::ZoomIn);
}

void TrackBoard::btnZoomOutClick()
{
    zoom(TrackPicture::ZoomOut);
}

void TrackBoard::btnLoadTrackImageClick()
{
    // The timer stops and engine windows are parked for the dialog, then restored in reverse order
    // on every path, including a cancelled dialog or a failed load.
    host.StopTimer();
    host.ParkEngineWindows();
    FileDialogRequest request = host.PictureDialog();
    if (!TrackImageFile.isEmpty())
        request.fileName = TrackImageFile;
    const QString fileName = OpenPictureName(request);
    if (!fileName.isEmpty()) {
        // TrackImageFile and the modified flag change only when the file actually loads.
        if (LoadPicture(fileName)) {
            TrackImageFile = fileName;
            host.SetModified();
        } else {
            MessageDlg(QStringLiteral("Unable to load track image file: ") + fileName, MsgKind::Error, MsgButtons::Ok);
        }
    }
    host.RestoreEngineWindows();
    host.StartTimer();
}

// A cancelled prompt or an invalid address leaves Tag as it was; the prompt's caption is the
// control's hint, or "Address" when there is none.
void TrackBoard::PromptPointAddress(TrackControl *control)
{
    QString text = QString::number(control->Tag);
    const QString caption = control->hint().isEmpty() ? QStringLiteral("Address") : control->hint();
    if (!InputQuery(caption, QStringLiteral("Enter Address :"), text))
        return;
    const Points::Entry entry = Points::ReadPointAddress(text);
    if (entry.value)
        control->Tag = *entry.value;
    else
        MessageDlg(entry.message, entry.kind, MsgButtons::Ok);
}

void TrackBoard::MenuItem1Click()
{
    // Cancelling the label prompt adds no control.
    QString label = Points::ProposedLabel(PointControls.size());
    if (!InputQuery(QStringLiteral("Point Label"), QStringLiteral("Enter Label (optional) :"), label))
        return;
    const Points::Point proposal
        = Points::ProposedPoint(PointControls.size(), PointControls.isEmpty() ? 0 : PointControls.last()->Tag);
    TrackControl *control = CreatePointControl();
    PointControls.append(control);
    control->move(LastMouseX - Points::HalfWidth, LastMouseY - Points::HalfHeight);
    control->Tag = proposal.address;
    UpdateScrollRange();
    // The control is already listed and placed, so it shows behind the address prompt; cancelling
    // that prompt keeps the proposed address.
    PromptPointAddress(control);
    control->setCaption(proposal.value);
    control->setHint(label);
    host.SetModified();
}

void TrackBoard::pumoChangePointAddressClick()
{
    TrackControl *control = popupOf(TrackControl::Kind::Point);
    if (!control)
        return;
    PromptPointAddress(control);
    host.SetModified();
}

void TrackBoard::pumoChangePointDirectionClick()
{
    TrackControl *control = popupOf(TrackControl::Kind::Point);
    if (!control)
        return;
    QString text = control->caption();
    if (!InputQuery(QStringLiteral("Accessory Value"), QStringLiteral("Enter Value (0..7) :"), text))
        return;
    const Points::Entry entry = Points::ReadPointValue(text);
    if (!entry.value) {
        MessageDlg(entry.message, entry.kind, MsgButtons::Ok);
        return;
    }
    // The caption keeps the text exactly as typed once ReadPointValue has accepted it.
    control->setCaption(text);
    host.SetModified();
}

void TrackBoard::MenuItem5Click()
{
    TrackControl *control = popupOf(TrackControl::Kind::Point);
    if (!control)
        return;
    QString text = control->hint();
    if (!InputQuery(QStringLiteral("Point Hint"), QStringLiteral("Enter new hint :"), text))
        return;
    control->setHint(text);
    host.SetModified();
}

void TrackBoard::pumoMovePointClick()
{
    TrackControl *control = popupOf(TrackControl::Kind::Point);
    if (!control)
        return;
    MovingControl = control;
    // Raised so the dragged control paints above the controls it passes over.
    control->raise();
    host.SetModified();
}

void TrackBoard::pumoDeletePointClick()
{
    TrackControl *control = popupOf(TrackControl::Kind::Point);
    if (!control)
        return;
    removeControl(PointControls, control);
    host.SetModified();
}

void TrackBoard::PointControlClick(TrackControl *control)
{
    // The click that ends a move does nothing else.
    if (endMove())
        return;
    const QString command = Points::PointCommand(control->Tag, control->caption());
    // A caption that is no plain number (from a hand-edited layout) is
    // never sent, and the control shows nothing was switched.
    if (command.isEmpty())
        return;
    // Taken before queueing so a control deleted while the queue waits is noticed.
    const QPointer<TrackControl> clicked = control;
    // The queue may wait with events running; the control may go meanwhile.
    host.QueueTrackCommand(command.toLatin1());
    NoBeep(PointCommandQueued);
    if (!clicked)
        return;
    clicked->setColour(Points::Switched);
    // Looked up again because the list may have changed while the queue waited.
    const qsizetype index = PointControls.indexOf(clicked.data());
    if (index < 0)
        return;
    // The partner indexes refer to a list built just now from PointControls, so they index
    // PointControls directly.
    for (const qsizetype partner : Points::PartnersOf(PointsOf(PointControls), index))
        PointControls.at(partner)->setColour(Points::Idle);
}

void TrackBoard::pumoCheckSetupClick()
{
    // The boxes of the check run events; paint only controls still there.
    QList<QPointer<TrackControl>> controls;
    // A snapshot parallel to PointControls at the start; the callback's index refers to this
    // snapshot, and a control deleted meanwhile is skipped.
    for (TrackControl *control : PointControls)
        controls.append(control);
    Points::RunSetupCheck(PointsOf(PointControls), [&controls](qsizetype i, const QColor &colour) {
        if (controls.at(i))
            controls.at(i)->setColour(colour);
    });
}

void TrackBoard::pumoDCCConceptsSetupClick()
{
    QString text = QStringLiteral("99");
    if (!InputQuery(QStringLiteral("DCC Concepts Accessory Address"),
            QStringLiteral("Ensure accessory is set to learn, enter address:"), text))
        return;
    // The learn commands are built from the text as typed, only after it passes ReadLearnAddress.
    const Points::Entry entry = Points::ReadLearnAddress(text);
    if (!entry.value) {
        MessageDlg(entry.message, entry.kind, MsgButtons::Ok);
        return;
    }
    host.QueueTrackCommand(Points::LearnCommands(text).toLatin1());
    MessageDlg(QStringLiteral("New address sent, switch accessory to run."), MsgKind::Information, MsgButtons::Ok);
}

void TrackBoard::pumuAccessoryTestsClick()
{
    // The tests dialog is modal; the window's timer stays stopped for as long as it is open.
    host.StopTimer();
    AccessoryTestForm->ShowModalTo(owner);
    host.StartTimer();
}

void TrackBoard::pumoAddDCCPacketControlClick()
{
    TBrakmorPacketForm *editor = BrakmorPacketForm.get();
    // A cancelled editor or an empty packet adds nothing.
    if (editor->ShowModalTo(owner) != ModalResult::Ok || editor->packet().isEmpty())
        return;
    TrackControl *control = CreatePacketControl();
    PacketControls.append(control);
    control->setHint(editor->packet());
    // The caption is set before placing because it widens a packet control, and CentredOn needs
    // the final size.
    control->setCaption(editor->form()->edLabel->text());
    control->setColour(editor->form()->edColor->selected());
    control->move(TrackPicture::CentredOn({LastMouseX, LastMouseY}, control->size()));
    UpdateScrollRange();
    host.SetModified();
}

void TrackBoard::MenuItem6Click()
{
    TrackControl *control = popupOf(TrackControl::Kind::Packet);
    if (!control)
        return;
    MovingControl = control;
    control->raise();
    host.SetModified();
}

void TrackBoard::MenuItem7Click()
{
    // Guarded because the modal editor runs events, during which the control may be deleted; it is
    // checked again after the editor closes.
    const QPointer<TrackControl> control = popupOf(TrackControl::Kind::Packet);
    if (!control)
        return;
    TBrakmorPacketForm *editor = BrakmorPacketForm.get();
    const QString caption = control->caption();
    editor->form()->edLabel->setText(caption);
    editor->form()->edColor->setSelected(control->colour());
    if (editor->ShowModalTo(owner) != ModalResult::Ok || editor->packet().isEmpty() || !control)
        return;
    control->setHint(editor->packet());
    // As the input boxes do: an edited label is written as UTF-8 alone.
    control->setCaption(EditedText(caption, editor->form()->edLabel->text()));
    control->setColour(editor->form()->edColor->selected());
    UpdateScrollRange();
    host.SetModified();
}

void TrackBoard::MenuItem8Click()
{
    TrackControl *control = popupOf(TrackControl::Kind::Packet);
    if (!control)
        return;
    removeControl(PacketControls, control);
}

void TrackBoard::PacketControlClick(TrackControl *control)
{
    if (endMove())
        return;
    const QString text = control->hint();
    // The hint holds the packet text; ActionFor maps it to a host broadcast, a queued packet or
    // nothing. RequestStopAll(true) is stop all, false is emergency stop all.
    switch (Packets::ActionFor(text)) {
    case Packets::Action::StopAll:
        host.RequestStopAll(true);
        break;
    case Packets::Action::EmergencyStopAll:
        host.RequestStopAll(false);
        break;
    case Packets::Action::DccReset:
        host.RequestDCCReset();
        break;
    case Packets::Action::SendPacket:
        host.QueueTrackCommand(Packets::PacketCommand(text).toLatin1());
        break;
    case Packets::Action::Nothing:
        // Empty, or no packet text at all: never sent.
        break;
    }
}

} // namespace Track
