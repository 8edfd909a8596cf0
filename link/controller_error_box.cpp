#include "controller_error_box.h"

#include "clock.h"
#include "dialogs.h"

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

bool ControllerErrorBox::mayShow() const
{
    return !open && !(closedAt && MonotonicMs() - *closedAt < QuietAfterMs);
}

bool ControllerErrorBox::Show(const QByteArray &line)
{
    if (!mayShow()) {
        held = line;
        ++heldCount;
        return false;
    }
    // The line shown is the latest; those kept before it are only counted.
    showBox(line, heldCount);
    return true;
}

bool ControllerErrorBox::ShowHeld()
{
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
    held.clear();
    heldCount = 0;
    open = true;
    MessageDlg(text, MsgKind::Error, MsgButtons::Ok);
    open = false;
    closedAt = MonotonicMs();
}

} // namespace Link
