#include "controller_error_box.h"

#include "clock.h"
#include "dialogs.h"

using Common::MsgKind;
using Common::MsgButtons;

namespace Link {

bool ControllerErrorBox::Show(const QByteArray &line)
{
    if (open || (closedAt && MonotonicMs() - *closedAt < QuietAfterMs))
        return false;
    open = true;
    MessageDlg(QStringLiteral("Controller error: ") + QString::fromLatin1(line), MsgKind::Error, MsgButtons::Ok);
    open = false;
    closedAt = MonotonicMs();
    return true;
}

} // namespace Link
