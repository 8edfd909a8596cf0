/*
 * Sets up and tears down what a window test stands on. The constructor primes the fake runner,
 * empties the command line, routes each fake sleep to serve() and creates the windows; only after
 * that can the recorder wrap the communications window's log and be handed to the link.
 * connectController() runs makeController() and operatorConnects(), then checks the OK button and
 * the Ready flag.
 */
#include "window_fixture.h"

#include "brakmor_start.h"
#include "commdiag.h"
#include "commport.h"
#include "os_utils.h"
#include "ui_commport.h"
#include "windows.h"

#include <QTest>

using Link::ControllerLink;

WindowFixture::WindowFixture()
    : recorder(nullptr)
{
    runner.pingAnswers();
    runner.sttyWorks();
    SetCommandLineArguments({});
    // The hook captures this, which is why the destructor empties it before the fixture goes.
    clock.onSleep = [this](int) { serve(); };
    CreateWindows();
    // Replaces the recorder from the initializer, which forwards nowhere, with one forwarding to
    // the communications window that now exists.
    recorder = WriteRecorder(CommDiagForm.get());
    link().setTrafficLog(&recorder);
}

WindowFixture::~WindowFixture()
{
    if (MainForm)
        DestroyWindows();
    clock.onSleep = {};
    // The raw pointer is dropped before the vector that owns its controller is cleared.
    controller = nullptr;
    controllers.clear();
}

ControllerLink &WindowFixture::link()
{
    return ComPortForm->link();
}

ScriptedController *WindowFixture::makeController(
    Transport transport, ScriptedController::Responder responder)
{
    std::unique_ptr<ScriptedController> made
        = transport == Transport::Serial ? ScriptedController::pty(link()) : ScriptedController::tcp(link());
    if (!made) {
        qWarning("WindowFixture: no scripted controller could be made");
        return nullptr;
    }
    made->setResponder(std::move(responder));
    controllers.push_back(std::move(made));
    return controllers.back().get();
}

void WindowFixture::operatorConnects(Transport transport, ScriptedController *to)
{
    // Set before the click, so the sleeps during the connect already serve this controller.
    controller = to;
    auto &ui = *ComPortForm->form();
    if (transport == Transport::Serial) {
        // The entry carries a description after " - ", as the listed devices do.
        ui.cbComPort->addItem(to->devicePath() + QStringLiteral(" - scripted controller"));
        ui.cbComPort->setCurrentIndex(ui.cbComPort->count() - 1);
        ComPortForm->btnSerialConnectClick();
    } else {
        ui.edIPAddress->setText(to->address());
        ComPortForm->btnWifiConnectClick();
    }
}

bool WindowFixture::connectController(
    Transport transport, ScriptedController::Responder responder, bool pressOk)
{
    ScriptedController *made = makeController(transport, std::move(responder));
    if (!made)
        return false;
    operatorConnects(transport, made);
    auto &ui = *ComPortForm->form();
    if (!ui.bbOK->isEnabled()) {
        qWarning("WindowFixture: the version check did not pass");
        return false;
    }
    if (pressOk)
        ComPortForm->bbOKClick();
    if (pressOk && !ComPortForm->Ready) {
        qWarning("WindowFixture: OK did not make the configuration ready");
        return false;
    }
    // Drains the connect's traffic from the controller, so with the recorder cleared a test sees
    // only what follows.
    wireSinceLast();
    recorder.clear();
    return true;
}

void WindowFixture::serve()
{
    // link() goes through the configuration window, so nothing is served once that window is gone.
    if (controller && ComPortForm)
        controller->serve(link());
}

QByteArray WindowFixture::wireSinceLast()
{
    if (!controller)
        return {};
    // Serving first takes in writes not yet read, so they are part of what is returned.
    serve();
    const QByteArray wire = controller->received();
    controller->clearReceived();
    return wire;
}

bool WindowFixture::dialogsAnswered(QString *report) const
{
    if (report)
        *report = dialogs.report();
    return dialogs.allAnswered();
}
