#pragma once

#include "sim_controller.h"
#include "sim_framing.h"
#include "sim_options.h"
#include "sim_traffic_log.h"

#include <csignal>
#include <cstdint>
#include <deque>
#include <string>

#include <signal.h>

// The transports around one SimController: a TCP listener that serves one
// client at a time and a pseudo-terminal, both driven by a single poll loop.
// Faults that concern the wire rather than the controller (line ends,
// delays, silence, drops, stray lines, noise) are applied here.
//
// Every descriptor belongs to this object and is closed by its destructor,
// which also removes the symbolic link it made.
class SimServer
{
public:
    SimServer(const SimOptions &options, SimController &controller, SimTrafficLog &log);
    SimServer(const SimServer &) = delete;
    SimServer &operator=(const SimServer &) = delete;
    ~SimServer();

    // Opens the listener and the pseudo-terminal as the options ask.
    bool start(std::string &error);

    // Serves until stop is set. The caller keeps the stop signals blocked;
    // they are let through only while the loop waits, with waitMask, so a
    // signal can never slip in between the check of stop and the wait.
    void run(const volatile std::sig_atomic_t &stop, const sigset_t &waitMask);

    std::string tcpEndpoint() const;
    const std::string &ptyPath() const { return m_ptyPath; }
    const std::string &linkPath() const { return m_linkMade ? m_options.ptyLink : m_noLink; }

private:
    enum class Transport { Tcp, Pty };

    struct Pending
    {
        std::int64_t dueMs = 0;
        std::string bytes;
    };

    // One client's side of the conversation.
    struct Session
    {
        Transport transport = Transport::Tcp;
        int fd = -1;
        CommandSplitter splitter;
        std::deque<Pending> queue; // in order; due times never decrease
        std::string out; // due bytes the descriptor has not taken yet
        std::int64_t lastDueMs = 0;
        std::int64_t busyUntilMs = 0;
        std::int64_t lastRxMs = -1;
        int commands = 0;
        bool strayDone = false;
        bool closing = false; // --drop-after reached: close once everything is out
    };

    bool openListener(std::string &error);
    bool openPty(std::string &error);
    void acceptClient(std::int64_t nowMs);
    void readFrom(Session &s, std::int64_t nowMs);
    void handleChunk(Session &s, const std::string &chunk, std::int64_t nowMs);
    void queueReply(Session &s, const SimReply &reply, std::int64_t nowMs);
    void queueLine(Session &s, const std::string &text, std::int64_t nowMs, int extraDelayMs);
    std::int64_t dueTime(Session &s, std::int64_t nowMs, int extraDelayMs);
    void flush(Session &s, std::int64_t nowMs);
    void closeTcpClient(const char *event);
    void sendPotentiometerReports(std::int64_t nowMs);
    // Starts the status stream for the session once it set operating mode.
    void startStream(Session &s, std::int64_t nowMs);
    // The stream's lines that fell due by now.
    void sendStream(std::int64_t nowMs);
    std::string garbage(int count);
    std::string strayLine(int index) const;
    std::int64_t nowMs() const;
    static const char *name(Transport t) { return t == Transport::Tcp ? "tcp" : "pty"; }

    const SimOptions &m_options;
    SimController &m_controller;
    SimTrafficLog &m_log;

    int m_listenFd = -1;
    Session m_tcp;
    Session m_pty;
    int m_ptySlaveFd = -1; // held open so the line settings stay and the line never hangs up
    std::string m_ptyPath;
    bool m_linkMade = false;
    const std::string m_noLink;

    Transport m_lastActive = Transport::Tcp;
    std::int64_t m_nextReportMs = 0;
    std::uint32_t m_noiseState = 0x2545f491u;
    std::int64_t m_startNs = 0;

    // The status stream (--stream): the session it goes to, when it began
    // (-1: not yet), and how many lines went out.
    Transport m_streamTo = Transport::Tcp;
    std::int64_t m_streamStartMs = -1;
    std::int64_t m_streamSent = 0;
};
