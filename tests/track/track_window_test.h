#pragma once

// Set-up shared by the tests that run the operating window against a
// scripted controller: connect and show it, drive its tick by hand, and read
// back what the link wrote.

#include "track_form.h"
#include "window_fixture.h"

#include <QTest>

#include <utility>

namespace TrackWindowTest {

using Writes = QByteArrayList;

// Connects the fixture and shows the window; its own timer never fires by
// itself here. Checked with QVERIFY: the caller stops on QTest::currentTestFailed().
inline void openWindow(WindowFixture &fixture, Transport transport = Transport::Tcp,
    ScriptedController::Responder responder
    = ScriptedController::answering(WindowFixture::DefaultVersion, WindowFixture::DefaultSettings))
{
    QVERIFY(fixture.connectController(transport, std::move(responder)));
    TrackForm->Timer.setInterval(24 * 3600 * 1000);
    TrackForm->show();
    QVERIFY(TrackForm->isVisible());
}

// The writes of the link since the last call, one entry per write.
inline Writes takeWrites(WindowFixture &fixture)
{
    const Writes writes = fixture.recorder.sends;
    fixture.recorder.clear();
    return writes;
}

// The window's tick, then the controller answers what it wrote.
inline void tickWindow(WindowFixture &fixture, int count = 1)
{
    for (int n = 0; n < count; ++n) {
        TrackForm->TimerTimer();
        fixture.serve();
    }
}

// The controller sends a line; the next tick reads it.
inline void replyLine(WindowFixture &fixture, const QByteArray &line)
{
    fixture.controller->send(line + '\n');
    fixture.serve();
    tickWindow(fixture);
}

// The window's controls that act on a press of any mouse button, by object
// name, and what one press sends at the next tick: a table for the tests of
// double clicks, whose second press the toolkit delivers as a double click.
inline void addPressActingControls()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<Writes>("writes");
    QTest::newRow("Emergency Stop") << "btnEmergencyStop" << Writes {"!", "!"};
    QTest::newRow("STOP") << "pnEngStop" << Writes {"0", "0"};
}

inline void verifyDialogsAnswered(const WindowFixture &fixture)
{
    QString report;
    QVERIFY2(fixture.dialogsAnswered(&report), qPrintable(report));
}

// Closes a shown window without its question about an unsaved layout.
inline void closeUnsaved()
{
    if (TrackForm && TrackForm->isVisible()) {
        TrackForm->Modified = false;
        TrackForm->Close();
    }
}

} // namespace TrackWindowTest
