/*
 * Asks the update server for its release page in one HTTP request, reads the INI block between two
 * markers into a ReleaseInfo and compares its version with ProgramVersion. RunUpdateCheck drives
 * the check: a BusyPanel greys the button panel and shows the wait cursor before the blocking
 * network call. The cursor is restored before every message box, so the operator answers it with a
 * normal pointer. The panel is enabled again when BusyPanel goes out of scope. UpdateRequest,
 * ReadReleaseInfo and NewVersionMessage only build or read plain data and can be called on their
 * own.
 */
#include "update_check.h"

#include "brakmor_start.h"
#include "dialogs.h"
#include "ini_file.h"
#include "os_utils.h"

#include <QApplication>
#include <QClipboard>
#include <QWidget>

#include <cmath>
#include <limits>
#include <vector>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Common::IniFile;
using App::ReleaseInfo;

namespace {

constexpr char StartMarker[] = "<!-- TEVO-START -->";
constexpr char EndMarker[] = "<!-- TEVO-END -->";
// Size of the reply buffer handed to HttpGet; only the count bytes it reports are parsed.
constexpr int ResponseSize = 4096;

QString oneDecimal(float value)
{
    return QString::number(double(value), 'f', 1);
}

// Restores the panel and the cursor however the check ends.
class BusyPanel
{
public:
    explicit BusyPanel(QWidget *panel)
        : panel(panel)
    {
        panel->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The greyed panel is painted at once, and the queued events are handled so the cursor
        // change and any pending paints show before the network call blocks the event loop.
        panel->repaint();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    ~BusyPanel()
    {
        restoreCursor();
        panel->setEnabled(true);
    }
    void restoreCursor()
    {
        if (cursorSet) {
            QApplication::restoreOverrideCursor();
            cursorSet = false;
        }
    }

private:
    QWidget *panel;
    // Starts true because the constructor has already set the override cursor; restoreCursor
    // clears it, so the destructor never pops the cursor stack a second time and undoes an
    // override that belongs to someone else.
    bool cursorSet = true;
};

} // namespace

QByteArray UpdateRequest(const QByteArray &host)
{
    return "GET /tevo_release_info.html HTTP/1.1\r\n"
           "Host: "
        + host
        + "\r\n"
          "User-Agent: tevohttp/1.0\r\n"
          "\r\n";
}

ReleaseInfo ReadReleaseInfo(const QByteArray &response)
{
    QByteArray text = response;
    const qsizetype start = text.indexOf(StartMarker);
    if (start >= 0)
        text.remove(0, start + qsizetype(sizeof StartMarker - 1));
    // Searched after the cut, so an end marker that appears before the start marker is not taken.
    const qsizetype end = text.indexOf(EndMarker);
    if (end >= 0)
        text.truncate(end);

    const IniFile ini = IniFile::fromText(text);
    ReleaseInfo info;
    // A missing key gives 0.0, and 0 is never newer than ProgramVersion, so an unreadable page
    // ends in the latest-version message.
    const double version = ini.readFloat(QStringLiteral("BRAKMOR"), QStringLiteral("Version"), 0.0);
    // A number beyond single precision is as unreadable as text: converting
    // it to float would be undefined, and no real version is that large.
    info.version = std::fabs(version) <= double(std::numeric_limits<float>::max()) ? float(version) : 0.0f;
    info.releaseDate = ini.readString(QStringLiteral("BRAKMOR"), QStringLiteral("ReleaseDate"), QString());
    info.url = ini.readString(QStringLiteral("BRAKMOR"), QStringLiteral("URL"), QString());
    return info;
}

QString NewVersionMessage(const ReleaseInfo &info)
{
    return QStringLiteral("There is a new version ") + oneDecimal(info.version) + QStringLiteral("\r\n")
        + QStringLiteral("Release Date ") + info.releaseDate + QStringLiteral("\r\n") + QStringLiteral("URL ")
        + info.url + QStringLiteral("\r\n\r\n") + QStringLiteral("Copy URL to clipboard ?");
}

void RunUpdateCheck(QWidget *buttonPanel)
{
    BusyPanel busy(buttonPanel);

    if (!InternetAvailable()) {
        busy.restoreCursor();
        MessageDlg(
            QStringLiteral("PC is not connected to the internet."), MsgKind::Information, MsgButtons::Ok);
        return;
    }

    std::vector<char> buffer(ResponseSize);
    const QByteArray host = UpdateHostName();
    // A count below one, whether zero or negative, is treated as no answer at all.
    const int count = HttpGet(host, UpdateRequest(host), buffer.data(), ResponseSize);
    if (count < 1) {
        busy.restoreCursor();
        MessageDlg(QStringLiteral("Failed to get update information."), MsgKind::Information, MsgButtons::Ok);
        return;
    }

    // Only the count bytes received are parsed, not the rest of the buffer.
    const ReleaseInfo info = ReadReleaseInfo(QByteArray(buffer.data(), count));
    busy.restoreCursor();

    // Both sides are float, so 2.2 read from the page converts to exactly ProgramVersion and is
    // not newer, while 2.3 is newer.
    if (info.version > ProgramVersion) {
        // Only Yes copies the URL; Close, or a box dismissed without a button, leaves the
        // clipboard as it was.
        if (MessageDlg(NewVersionMessage(info), MsgKind::Confirmation, MsgButtons::YesClose)
            == MsgResult::Yes)
            QGuiApplication::clipboard()->setText(info.url);
    } else {
        MessageDlg(QStringLiteral("You are running the latest version ") + oneDecimal(ProgramVersion),
            MsgKind::Information, MsgButtons::Ok);
    }
}
