// vorlok-sim: a stand-in for the Vorlok command station, for the tests and
// for trying the program without a layout. See --help.

#include "sim_controller.h"
#include "sim_options.h"
#include "sim_server.h"
#include "sim_traffic_log.h"

#include <csignal>
#include <cstdio>
#include <string>

#include <signal.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onStopSignal(int)
{
    stopRequested = 1;
}

} // namespace

int main(int argc, char **argv)
{
    SimOptions options;
    std::string error;
    switch (ParseSimOptions(argc, argv, options, error)) {
    case ParseOutcome::Help:
        std::fputs(SimUsage().c_str(), stdout);
        return 0;
    case ParseOutcome::Error:
        std::fprintf(stderr, "vorlok-sim: %s\nTry 'vorlok-sim --help'.\n", error.c_str());
        return 2;
    case ParseOutcome::Run:
        break;
    }

    // A client that goes away must never kill us; sends also say MSG_NOSIGNAL.
    std::signal(SIGPIPE, SIG_IGN);

    // The stop signals stay blocked except inside the server's wait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    sigset_t waitMask;
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGHUP);
    struct sigaction action
    {
    };
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);

    SimTrafficLog log;
    if (!options.logPath.empty() && !log.open(options.logPath, error)) {
        std::fprintf(stderr, "vorlok-sim: %s\n", error.c_str());
        return 1;
    }
    SimController controller(options);
    SimServer server(options, controller, log);
    if (!server.start(error)) {
        std::fprintf(stderr, "vorlok-sim: %s\n", error.c_str());
        return 1;
    }

    std::printf("vorlok-sim: %s\n", controller.versionLine().c_str());
    if (options.tcp)
        std::printf("tcp: %s\n", server.tcpEndpoint().c_str());
    if (options.pty)
        std::printf("pty: %s\n", server.ptyPath().c_str());
    if (!server.linkPath().empty())
        std::printf("link: %s\n", server.linkPath().c_str());
    std::printf("ready\n");
    std::fflush(stdout);

    server.run(stopRequested, waitMask);
    return 0;
}
