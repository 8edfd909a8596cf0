#pragma once

#include <QByteArray>
#include <QString>

// The transfers of many CVs that the multi-CV window carries out, without
// widgets: the window is the host that sends, reads, shows progress and
// holds the speed-table grid. While a run goes on, nothing else reads the
// controller's lines (the service-mode window's timer is stopped).

enum class TOperation { write_speed_table, read_speed_table, read_cvs, write_cv_file };

class MultiCVHost
{
public:
    virtual ~MultiCVHost() = default;

    virtual void SendCommand(const QByteArray &command) = 0;
    virtual QByteArray ReadLine() = 0;
    virtual void ProcessEvents() = 0;
    virtual bool StopRequested() const = 0;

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

    explicit MultiCVRun(MultiCVHost &host)
        : host(host)
    {
    }

    // Polls for a line that begins with prefix: each try sleeps 1 ms (through
    // the clock seam), processes events (so Stop can be pressed) and reads
    // one line. Other lines are dropped. True when one came; reply holds
    // the last line read.
    bool WaitForReply(QByteArray &reply, int tries, const QByteArray &prefix);

    void Run(TOperation operation, int firstCV, int lastCV, const QString &fileName);

    void WriteSpeedTable();
    void ReadSpeedTable();
    void ReadCVsToFile(int firstCV, int lastCV, const QString &fileName);
    void WriteCVFile(const QString &fileName);

private:
    MultiCVHost &host;
};
