#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The transfers of many CVs that the multi-CV window carries out, without
// widgets: the window is the host that sends, reads, shows progress and
// holds the speed-table grid. While a run goes on, nothing else reads the
// controller's lines (the service-mode window's timer is stopped).

enum class TOperation { write_speed_table, read_speed_table, read_cvs, write_cv_file };

namespace Service {

class MultiCVHost
{
public:
    virtual ~MultiCVHost() = default;

    virtual void SendCommand(const QByteArray &command) = 0;
    // The link's ReadLine: true when it took a line (also an empty one);
    // false when no complete line is waiting.
    virtual bool ReadLine(QByteArray &line) = 0;
    virtual void ProcessEvents() = 0;
    virtual bool StopRequested() const = 0;
    // A reply can still come: the link is not lost and the controller has
    // not stopped sending. A run ends as soon as this fails.
    virtual bool ControllerAnswers() const { return true; }

    virtual void SetCaption(const QString &caption) = 0;
    virtual void SetInfo(const QString &info) = 0;
    virtual void SetProgressRange(int minimum, int maximum) = 0;
    virtual void SetProgress(int position) = 0;
    virtual void ShowStop() = 0;

    // The speed-table grid's VALUE cell of row 1 to 28.
    virtual QString GridValue(int row) const = 0;
    virtual void SetGridValue(int row, const QString &text) = 0;
};

class MultiCVRun
{
public:
    static constexpr int OkTries = 200;
    static constexpr int CVTries = 1000;
    // A writing run stops by itself once this many writes in a row got no
    // "OK": the controller does not take them, and the rest would only wait.
    // The reading runs go through their whole range, since a decoder stays
    // silent for every CV it does not have (the CV save has Stop).
    static constexpr int UnconfirmedWritesBeforeStop = 10;
    // A report names the CVs that did not answer in at most this many runs
    // ("95-104") or single CVs, and counts the rest.
    static constexpr int MissingRunsListed = 20;

    explicit MultiCVRun(MultiCVHost &host)
        : host(host)
    {
    }

    // Polls for a line that begins with prefix: each try sleeps 1 ms (through
    // the clock seam), processes events (so Stop can be pressed) and reads
    // every line waiting, within the link's read budget, so a reply behind
    // other lines is found in time. Other lines are dropped; the lines behind
    // the reply stay for the next read. The wait ends early when no reply
    // can come any more. True when one came, reply holding it; otherwise
    // reply is empty, whatever the last read returned.
    bool WaitForReply(QByteArray &reply, int tries, const QByteArray &prefix);

    void Run(TOperation operation, int firstCV, int lastCV, const QString &fileName);

    // Each run ends with one message when something went wrong: CVs that
    // gave no valid answer, writes that no "OK" confirmed, a stop because
    // the writes were not taken, a stop because the link can carry no reply.
    void WriteSpeedTable();
    void ReadSpeedTable();
    // Saves only the answers of the CVs asked, in CV order; when none
    // answered, writes nothing and the file stays as it was.
    void ReadCVsToFile(int firstCV, int lastCV, const QString &fileName);
    // Refuses a file that names more CVs than there are before sending.
    void WriteCVFile(const QString &fileName);

private:
    struct Writes
    {
        int sent = 0;
        int unconfirmed = 0; // no "OK" came in time
        int unconfirmedInARow = 0; // since the last "OK"
        bool notTaken() const { return unconfirmedInARow >= UnconfirmedWritesBeforeStop; }
    };

    // WaitForReply for the lines that accept takes.
    bool waitFor(QByteArray &reply, int tries, const std::function<bool(const QByteArray &)> &accept);
    // The value of the reply to a read of cv: a "CV" line for that very CV
    // with a value of 0 to 255; none when no such line came in time.
    std::optional<int> waitForCV(int cv);
    // Sends a write command (without line feed) and waits for its "OK".
    void write(const QByteArray &command, Writes &writes);
    // The link can carry no reply any more: says so in the report, after
    // the CV just handled, and the run ends.
    bool linkEnded(QStringList &report, int lastCV) const;

    MultiCVHost &host;
};

} // namespace Service
