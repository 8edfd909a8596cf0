#pragma once

#include "fake_clock.h"
#include "fake_runner.h"
#include "scripted_controller.h"
#include "scripted_dialogs.h"
#include "write_recorder.h"

#include <memory>
#include <vector>

namespace Link {
class ControllerLink;
} // namespace Link

// What a window test stands on: a fake clock, fake external programs (ping
// and stty succeed), scripted dialogs, and the program's windows as the
// program makes them: set up on construction (the main window, and the
// configuration and communications windows, whose link the recorder
// watches; every other window is made when the test first reaches it) and
// destroyed on destruction, in that order. A test makes one per test
// function (in init(), destroyed in cleanup()).
//
// connectController() joins the configuration window to a scripted
// controller as the operator would (the WiFi or serial page, then OK), so
// the limits are set and the work buttons enabled. From then on every sleep
// of the program lets the controller answer. A test of the connect itself
// makes its controllers with makeController() and connects with
// operatorConnects(), which checks nothing. The link's traffic goes through
// recorder, one entry per write the link makes, to the communications
// window.
class WindowFixture
{
public:
    WindowFixture();
    ~WindowFixture();

    WindowFixture(const WindowFixture &) = delete;
    WindowFixture &operator=(const WindowFixture &) = delete;

    static Link::ControllerLink &link();

    // Connects and (with pressOk) presses OK; false (with the reason
    // logged) when it did not get that far. The recorder and the wire start
    // empty after it.
    bool connectController(Transport transport,
        ScriptedController::Responder responder
        = ScriptedController::answering(DefaultVersion, DefaultSettings),
        bool pressOk = true);

    // A scripted controller at the far end of the transport, not yet
    // connected and not yet served; the fixture keeps it until it is
    // destroyed. Over TCP it listens on a loopback address of its own, which
    // no other controller, of this test or of another running beside it,
    // can have. nullptr (with the reason logged) when none could be made.
    ScriptedController *makeController(
        Transport transport, ScriptedController::Responder responder = {});
    // What the operator does on the WiFi or serial page to connect to it
    // (no OK, nothing checked); from then on it is the controller served.
    void operatorConnects(Transport transport, ScriptedController *to);

    // Everything the controller received since the last call.
    QByteArray wireSinceLast();
    // Lets the controller take in what was written and answer it.
    void serve();

    // True when every box the test expected was shown and nothing else.
    bool dialogsAnswered(QString *report = nullptr) const;

    static constexpr const char *DefaultVersion = "Vorlok V2.1-PI06-";
    static constexpr const char *DefaultSettings = "CST:0:28:S:0:3:0:0:2000:3200:0";

    FakeClock clock;
    FakeRunner runner;
    ScriptedDialogs dialogs;
    WriteRecorder recorder;
    // The controller at the far end once connected, which every sleep of the
    // program serves; a test sets it to nullptr for a controller gone silent.
    ScriptedController *controller = nullptr;

private:
    std::vector<std::unique_ptr<ScriptedController>> controllers;
};
