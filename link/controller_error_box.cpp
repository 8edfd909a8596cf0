#include "controller_error_box.h"

#include "clock.h"
#include "dialogs.h"

#include <utility>

using Common::MsgKind;
using Common::MsgButtons;

namespace Link {

QString ControllerErrorBox::Text(const QByteArray &line, int moreSinceLastBox)
{
    QString text = QStringLiteral("Controller error: ") + QString::fromLatin1(line);
    if (moreSinceLastBox > 0)
        text += QStringLiteral(" (and %1 more since the last box)").arg(moreSinceLastBox);
    return text;
}

ControllerErrorBox::ControllerErrorBox(ConnectionSource connection)
    : connection(std::move(connection))
{
}

quint64 ControllerErrorBox::currentConnection() const
{
    return connection ? connection() : 1;
}

void ControllerErrorBox::Drop()
{
    held.clear();
    heldCount = 0;
}

void ControllerErrorBox::dropIfStale()
{
    if (heldCount > 0 && (heldConnection == 0 || heldConnection != currentConnection()))
        Drop();
}

bool ControllerErrorBox::mayShow() const
{
    return !open && !(closedAt && MonotonicMs() - *closedAt < QuietAfterMs);
}

bool ControllerErrorBox::Show(const QByteArray &line)
{
    // Lines kept from a connection gone since are not counted in this one's box.
    dropIfStale();
    if (!mayShow()) {
        held = line;
        ++heldCount;
        heldConnection = currentConnection();
        return false;
    }
    // The line shown is the latest; those kept before it are only counted.
    showBox(line, heldCount);
    return true;
}

bool ControllerErrorBox::ShowHeld()
{
    dropIfStale();
    if (heldCount == 0 || !mayShow())
        return false;
    showBox(held, heldCount - 1);
    return true;
}

void ControllerErrorBox::showBox(const QByteArray &line, int moreSinceLastBox)
{
    // Taken before the box opens: what comes while it is open (a window's
    // tick runs inside it) is kept for the next one.
    const QString text = Text(line, moreSinceLastBox);
    Drop();
    open = true;
    MessageDlg(text, MsgKind::Error, MsgButtons::Ok);
    open = false;
    closedAt = MonotonicMs();
}

} // namespace Link
