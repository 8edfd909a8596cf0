// A benchmark of start-up, run by hand (it is no test): the program and a
// floor program (one empty Qt window) are started alternately on a private
// virtual X server with the xcb platform, each until its first top-level
// window is mapped. It prints, for each, the median time from the start of
// the process to that moment and the median resident memory (VmRSS) then,
// and the program's medians as multiples of the floor's.
//
// Nothing in the program is changed or told: the X server is watched for
// the map (SubstructureNotify on the root window), the memory read from
// /proc/<pid>/status, and the process killed once both are known.
//
// bench-start [--runs N] [--program PATH] [--floor PATH] [--xvfb PATH]

#include "bench_report.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int WindowTimeoutMs = 20000;
constexpr int ServerTimeoutMs = 10000;

double nowMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// VmRSS of a process in kB, 0 when it cannot be read.
long residentKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

std::vector<std::string> currentEnvironment()
{
    std::vector<std::string> variables;
    for (char **entry = environ; *entry; ++entry)
        variables.emplace_back(*entry);
    return variables;
}

// The environment of a started program: this one's, with the display and
// the platform set, and the update check's addresses on loopback in case
// anything ever reached for them at start. Both programs meet the same
// desktop without a session bus, where none may be started either (the
// D-Bus library would otherwise start one for the floor, which the program
// never does): the address given has no bus behind it.
std::vector<std::string> childEnvironment(const std::string &display)
{
    const auto replaced = [](const std::string &variable) {
        for (const char *name : {"DISPLAY=", "QT_QPA_PLATFORM=", "WAYLAND_DISPLAY=", "BRAKMOR_UPDATE_HOST=",
                 "BRAKMOR_INTERNET_ADDRESS=", "DBUS_SESSION_BUS_ADDRESS="}) {
            if (variable.rfind(name, 0) == 0)
                return true;
        }
        return false;
    };
    std::vector<std::string> variables = currentEnvironment();
    std::erase_if(variables, replaced);
    variables.push_back("DISPLAY=" + display);
    variables.push_back("QT_QPA_PLATFORM=xcb");
    variables.push_back("BRAKMOR_UPDATE_HOST=127.0.0.1");
    variables.push_back("BRAKMOR_INTERNET_ADDRESS=127.0.0.1");
    variables.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bench-start-no-session-bus");
    return variables;
}

// Starts a program; its output goes to /dev/null unless actions say otherwise.
pid_t spawn(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
    posix_spawn_file_actions_t *actions = nullptr)
{
    posix_spawn_file_actions_t quiet;
    if (!actions) {
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const std::string &variable : environment)
        envp.push_back(const_cast<char *>(variable.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], actions ? actions : &quiet, nullptr, argv.data(), envp.data());
    if (!actions)
        posix_spawn_file_actions_destroy(&quiet);
    return failed ? -1 : pid;
}

void stop(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// A private X server, started with -displayfd so that it picks a free
// display itself and says which once it accepts connections.
class VirtualServer
{
public:
    bool start(const std::string &xvfb)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const std::string fd = std::to_string(ready[1]);
        pid = spawn({xvfb, "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
            currentEnvironment(), &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        std::string number;
        pollfd wait {ready[0], POLLIN, 0};
        const double deadline = nowMs() + ServerTimeoutMs;
        while (pid > 0 && nowMs() < deadline && poll(&wait, 1, int(deadline - nowMs())) > 0) {
            char byte = 0;
            if (read(ready[0], &byte, 1) != 1 || byte == '\n')
                break;
            number += byte;
        }
        close(ready[0]);
        if (pid <= 0 || number.empty())
            return false;
        display = ":" + number;
        return true;
    }

    ~VirtualServer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    std::string display;

private:
    pid_t pid = -1;
};

struct Run
{
    double shownMs = 0.0;
    long residentKb = 0;
};

// Starts one program and waits for its first top-level window to be mapped.
std::optional<Run> startOnce(Display *x, const std::string &path, const std::vector<std::string> &environment)
{
    // Whatever the previous program's windows did is no news of this one.
    XSync(x, False);
    while (XPending(x)) {
        XEvent ignored;
        XNextEvent(x, &ignored);
    }
    const double started = nowMs();
    const pid_t pid = spawn({path}, environment);
    if (pid <= 0) {
        std::fprintf(stderr, "bench-start: cannot start %s\n", path.c_str());
        return std::nullopt;
    }
    const Window root = DefaultRootWindow(x);
    const double deadline = started + WindowTimeoutMs;
    while (nowMs() < deadline) {
        while (XPending(x)) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == MapNotify && event.xmap.event == root) {
                Run run;
                run.shownMs = nowMs() - started;
                run.residentKb = residentKilobytes(pid);
                stop(pid);
                return run;
            }
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "bench-start: %s ended before it showed a window\n", path.c_str());
            return std::nullopt;
        }
        pollfd wait {ConnectionNumber(x), POLLIN, 0};
        poll(&wait, 1, 10);
    }
    stop(pid);
    std::fprintf(stderr, "bench-start: %s showed no window within %d ms\n", path.c_str(), WindowTimeoutMs);
    return std::nullopt;
}

struct Figures
{
    std::vector<double> shownMs;
    std::vector<double> residentMb;

    void add(const Run &run)
    {
        shownMs.push_back(run.shownMs);
        residentMb.push_back(double(run.residentKb) / 1024.0);
    }
};

void usage()
{
    std::fprintf(stderr, "usage: bench-start [--runs N] [--program PATH] [--floor PATH] [--xvfb PATH]\n");
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 15;
    std::string program = BRAKMOR_PATH;
    std::string floor = FLOOR_PATH;
    std::string xvfb = "/usr/bin/Xvfb";
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            usage();
            return BenchReport::CouldNotMeasure;
        }
        const std::string value = argv[++i];
        if (option == "--runs")
            runs = std::max(10, std::atoi(value.c_str()));
        else if (option == "--program")
            program = value;
        else if (option == "--floor")
            floor = value;
        else if (option == "--xvfb")
            xvfb = value;
        else {
            usage();
            return BenchReport::CouldNotMeasure;
        }
    }

    VirtualServer server;
    if (!server.start(xvfb)) {
        std::fprintf(stderr, "bench-start: the X server %s did not start\n", xvfb.c_str());
        return BenchReport::CouldNotMeasure;
    }
    Display *x = XOpenDisplay(server.display.c_str());
    if (!x) {
        std::fprintf(stderr, "bench-start: cannot open display %s\n", server.display.c_str());
        return BenchReport::CouldNotMeasure;
    }
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    const std::vector<std::string> environment = childEnvironment(server.display);

    // One start of each first, uncounted, so that both find their files in
    // the page cache and the counted starts compare like with like.
    for (const std::string &path : {program, floor}) {
        if (!startOnce(x, path, environment))
            return BenchReport::CouldNotMeasure;
    }
    Figures programFigures;
    Figures floorFigures;
    for (int i = 0; i < runs; ++i) {
        // Alternately, so that a change of the machine's load falls on both.
        const bool programFirst = i % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool isProgram = (k == 0) == programFirst;
            const std::optional<Run> run = startOnce(x, isProgram ? program : floor, environment);
            if (!run)
                return BenchReport::CouldNotMeasure;
            (isProgram ? programFigures : floorFigures).add(*run);
        }
    }
    XCloseDisplay(x);

    const double programShown = median(programFigures.shownMs);
    const double floorShown = median(floorFigures.shownMs);
    const double programResident = median(programFigures.residentMb);
    const double floorResident = median(floorFigures.residentMb);
    const double timeRatio = programShown / floorShown;
    const double memoryRatio = programResident / floorResident;
    BenchReport report("bench-start");
    std::printf("%d starts each, xcb platform on a private virtual X server\n", runs);
    std::printf("%-10s %18s %22s\n", "", "shown after (ms)", "resident then (MB)");
    std::printf("%-10s %18.1f %22.1f\n", "program", programShown, programResident);
    std::printf("%-10s %18.1f %22.1f\n", "floor", floorShown, floorResident);
    std::printf("time to the window, program / floor: %.2fx%s\n", timeRatio,
        report.aim("time to the window", "within 1.2x", timeRatio <= 1.2).c_str());
    std::printf("resident memory then, program / floor: %.2fx%s\n", memoryRatio,
        report.aim("resident memory", "within 1.3x", memoryRatio <= 1.3).c_str());
    return report.finish();
}
