#pragma once

// What the service-mode window tests stand on: the shared window fixture,
// a scripted decoder on the programming track behind a scripted controller,
// and ways to let the window run on the fake clock. The window's timer runs
// with no interval in these tests, so each pass of a wait is one tick.

#include "commport.h"
#include "sm_unit.h"
#include "window_fixture.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <map>
#include <memory>
#include <set>

// A decoder on the programming track, as far as the window can see it.
struct Decoder
{
    std::map<int, QByteArray> cvs; // the reply text of each CV ("CV1=3"); others answer "=0"
    std::set<int> silent; // CVs that never answer a read
    QByteArray status = "TS:AB 0250"; // the answer to "?TS"
    bool answersWrites = true; // "OK" after "WV"
    std::map<int, QByteArray> refusals; // the controller's error line for a write of the CV, instead of "OK"
};

class ServiceWindowHarness
{
protected:
    std::unique_ptr<WindowFixture> fixture;
    FakeClock *clock = nullptr;
    ScriptedDialogs *dialogs = nullptr;
    ScriptedController *controller = nullptr;
    Decoder decoder;
    QByteArray version = "Vorlok V2.0-PI06-";

    static Link::ControllerLink &link() { return ComPortForm->link(); }

    void startHarness()
    {
        fixture = std::make_unique<WindowFixture>();
        clock = &fixture->clock;
        dialogs = &fixture->dialogs;
        controller = nullptr;
        decoder = Decoder();
        version = "Vorlok V2.0-PI06-";
    }

    void stopHarness() { fixture.reset(); }

    QByteArray respond(const QByteArray &command)
    {
        if (command == "?VER")
            return version + '\n';
        if (command == "?CST")
            return QByteArray(WindowFixture::DefaultSettings) + '\n';
        if (command == "?TS")
            return decoder.status + '\n';
        if (command.startsWith("RV")) {
            const int cv = command.mid(2).toInt();
            if (decoder.silent.count(cv))
                return {};
            const auto found = decoder.cvs.find(cv);
            return (found != decoder.cvs.end() ? found->second : "CV" + command.mid(2) + "=0") + '\n';
        }
        if (command.startsWith("WV")) {
            const auto refusal = decoder.refusals.find(command.mid(2, command.indexOf('=') - 2).toInt());
            if (refusal != decoder.refusals.end())
                return refusal->second + '\n';
        }
        if (command.startsWith("WV") && decoder.answersWrites)
            return "OK\n";
        return {};
    }

    void connectController(Transport transport)
    {
        QVERIFY(fixture->connectController(
            transport, [this](const QByteArray &command) { return respond(command); }));
        controller = fixture->controller;
    }

    // Shows the window as the main window would and lets the first status line in.
    void open(Transport transport = Transport::Tcp)
    {
        connectController(transport);
        if (QTest::currentTestFailed())
            return;
        ServiceModeForm->Timer->setInterval(0);
        ServiceModeForm->show();
        pumpUntil([] { return ServiceModeForm->TrackAOn || ServiceModeForm->TrackBOn; });
        wire();
    }

    // Runs the window's event processing with the fake clock until done holds.
    void pumpUntil(const std::function<bool()> &done, int limitMs = 10000)
    {
        const qint64 end = clock->elapsed + limitMs;
        while (!done() && clock->elapsed < end) {
            QCoreApplication::processEvents();
            clock->sleep(5);
        }
        QVERIFY2(done(), "the window never got there");
    }

    // Lets the window tick for a while of fake time.
    void pump(int ms)
    {
        const qint64 end = clock->elapsed + ms;
        while (clock->elapsed < end) {
            QCoreApplication::processEvents();
            clock->sleep(5);
        }
    }

    // What reached the controller since the last call, status queries left out.
    QList<QByteArray> wire()
    {
        controller->serve(link());
        QList<QByteArray> commands;
        for (const QByteArray &command : controller->commands()) {
            if (command != "?TS")
                commands << command;
        }
        controller->clearReceived();
        return commands;
    }

    // The controller sends a line by itself; the window reads it on a tick.
    void arrive(const QByteArray &line)
    {
        const qint64 readBefore = link().BytesRead;
        controller->send(line + '\n');
        pumpUntil([&] { return link().BytesRead > readBefore && link().RxBuffer.isEmpty(); });
        pump(50);
    }

    void checkDialogs()
    {
        QString report;
        QVERIFY2(fixture->dialogsAnswered(&report), qPrintable(report));
    }
};
