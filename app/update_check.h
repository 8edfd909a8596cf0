#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

namespace App {

// What the release-information page says about the latest version.
struct ReleaseInfo
{
    float version = 0.0f; // 0 when missing, not a number or beyond single precision
    QString releaseDate;
    QString url;
};

} // namespace App

// The request, byte for byte: a GET of the release page with the host and
// the user agent, nothing more.
QByteArray UpdateRequest(const QByteArray &host);
// The INI text between the markers of the page (a missing marker leaves
// that side of the text as it is), read for section "BRAKMOR".
App::ReleaseInfo ReadReleaseInfo(const QByteArray &response);
// The question asked when a newer version is published.
QString NewVersionMessage(const App::ReleaseInfo &info);

// The main window's "Check Updates": asks the update server whether a newer
// version exists and tells the operator. The panel and the hour-glass
// cursor show that the window is busy, and are restored on every path.
void RunUpdateCheck(QWidget *buttonPanel);
