#include "controller_error_box.h"

#include "clock.h"
#include "dialogs.h"

using Common::MsgKind;
using Common::MsgButtons;

namespace Link {

void ControllerErrorBox::Show(const QByteArray &line)
{
    if (open)
        return;
    const qint64 now = MonotonicMs();
    closedAt.removeIf([now](const auto &entry) { return now - entry.value() >= RepeatAfterMs; });
    if (closedAt.contains(line))
        return;
    open = true;
    MessageDlg(QStringLiteral("Controller error: ") + QString::fromLatin1(line), MsgKind::Error, MsgButtons::Ok);
    open = false;
    closedAt.insert(line, MonotonicMs());
}

} // namespace Link
