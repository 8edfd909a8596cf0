/*
 * Carries out the four multi-CV transfers through a MultiCVHost, which sends commands, reads lines
 * and shows progress. Writes go out one at a time through write, which waits for an "OK"; reads
 * wait through waitForCV for the reply of that very CV. Both waits rest on waitFor, which polls
 * the host's lines and stops early once ControllerAnswers fails. Each run collects its problems in
 * a report and shows them in at most one message box at its end.
 */
#include "multi_cv_run.h"

#include "clock.h"
#include "controller_link.h"
#include "cv_file.h"
#include "dialogs.h"
#include "protocol.h"
#include "controller_replies.h"
#include "sm_values.h"
#include "speed_table.h"
#include "text_file.h"

#include <QByteArrayList>
#include <QList>
#include <QStringList>

using Common::MsgKind;
using Common::MsgButtons;
using Link::ControllerLink;
using Link::CVReply;

namespace Service {

namespace {

void fileError(const QString &text, const QString &fileName)
{
    MessageDlg(text + fileName, MsgKind::Error, MsgButtons::Ok);
}

QString notTakenText(int lastCV)
{
    return QStringLiteral("No \"OK\" for %1 writes in a row: the controller does not take the writes, and "
                          "the run was stopped after CV %2.")
        .arg(MultiCVRun::UnconfirmedWritesBeforeStop)
        .arg(lastCV);
}

QString unconfirmedText(int unconfirmed, int sent)
{
    // The noun follows the writes sent and the verb the unconfirmed ones: 1 of 5 gives "1 of 5
    // writes was not confirmed", and 2 of 2 gives "2 of 2 writes were".
    QString writes = sent == 1 ? QStringLiteral("write") : QStringLiteral("writes");
    writes += unconfirmed == 1 ? QStringLiteral(" was") : QStringLiteral(" were");
    return QStringLiteral("%1 of %2 %3 not confirmed by the controller.").arg(unconfirmed).arg(sent).arg(writes);
}

QString missingCVsText(const QList<int> &missing, int asked)
{
    QString text = QStringLiteral("%1 of %2 CVs did not answer and %3 not in the file")
                       .arg(missing.size())
                       .arg(asked)
                       .arg(missing.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    return text + QStringLiteral(": ") + NumberList(missing, MultiCVRun::MissingRunsListed) + QLatin1Char('.');
}

QString skippedLinesText(int skipped)
{
    if (skipped == 1)
        return QStringLiteral("1 line of the CV file was skipped: it is not of the form CV number = value.");
    return QString::number(skipped)
        + QStringLiteral(" lines of the CV file were skipped: they are not of the form CV number = value.");
}

// One box for all that a run has to say, or none.
void showReport(const QStringList &lines, MsgKind kind = MsgKind::Warning)
{
    if (!lines.isEmpty())
        MessageDlg(lines.join(QLatin1Char('\n')), kind, MsgButtons::Ok);
}

} // namespace

bool MultiCVRun::WaitForReply(QByteArray &reply, int tries, const QByteArray &prefix)
{
    return waitFor(reply, tries, [&prefix](const QByteArray &line) { return line.startsWith(prefix); });
}

bool MultiCVRun::waitFor(QByteArray &reply, int tries, const std::function<bool(const QByteArray &)> &accept)
{
    // With tries of 0 or less nothing is read, and the result is false with an empty reply.
    while (tries > 0) {
        Sleep(1);
        host.ProcessEvents();
        // Every line waiting, not one a try: behind a stream of other lines
        // the reply would fall further back with every try.
        bool found = false;
        ControllerLink::ReadWaitingLines([this](QByteArray &line) { return host.ReadLine(line); },
            [&](const QByteArray &line) {
                // Returning false once a line is accepted stops the reading there, so the lines
                // behind it stay for the next read.
                found = accept(line);
                if (found)
                    reply = line;
                return !found;
            });
        if (found)
            return true;
        // The lines that came before the link went are read above.
        if (!host.ControllerAnswers())
            break;
        // OkTries = 200 allows 200 such rounds for an "OK" and CVTries = 1000 allows 1000 for a CV
        // value; each round is a 1 ms sleep plus the time spent on events and reading.
        --tries;
    }
    // Only the reply awaited counts: a line read last is not taken for it.
    reply.clear();
    return false;
}

std::optional<int> MultiCVRun::waitForCV(int cv)
{
    std::optional<int> value;
    QByteArray reply;
    // The result of waitFor is not needed, because value is set only when a line is accepted. A
    // line for another CV, such as a late reply to the CV before, is dropped and the wait goes on.
    waitFor(reply, CVTries, [cv, &value](const QByteArray &line) {
        const std::optional<CVReply> answer = ParseCVReply(line);
        if (!answer || answer->cv != cv)
            return false;
        value = answer->value;
        return true;
    });
    return value;
}

bool MultiCVRun::linkEnded(QStringList &report, int lastCV) const
{
    if (host.ControllerAnswers())
        return false;
    report << QStringLiteral("The controller no longer answers: the run was stopped after CV %1.").arg(lastCV);
    return true;
}

void MultiCVRun::write(const QByteArray &command, Writes &writes)
{
    host.SendCommand(command + '\n');
    ++writes.sent;
    QByteArray reply;
    // Any "OK" line resets the count of misses in a row, and a missing one adds to both counts;
    // ten misses in a row make notTaken true.
    if (WaitForReply(reply, OkTries, ReplyOK)) {
        writes.unconfirmedInARow = 0;
    } else {
        ++writes.unconfirmed;
        ++writes.unconfirmedInARow;
    }
}

void MultiCVRun::Run(TOperation operation, int firstCV, int lastCV, const QString &fileName)
{
    switch (operation) {
    // firstCV and lastCV matter only to read_cvs, and fileName only to read_cvs and write_cv_file.
    case TOperation::write_speed_table:
        WriteSpeedTable();
        break;
    case TOperation::read_speed_table:
        ReadSpeedTable();
        break;
    case TOperation::read_cvs:
        ReadCVsToFile(firstCV, lastCV, fileName);
        break;
    case TOperation::write_cv_file:
        WriteCVFile(fileName);
        break;
    }
}

void MultiCVRun::WriteSpeedTable()
{
    host.SetCaption(QStringLiteral("Writing Speed Table"));
    host.SetProgressRange(SpeedTableFirstCV, SpeedTableLastCV);
    Writes writes;
    QStringList report;
    for (int cv = SpeedTableFirstCV; cv <= SpeedTableLastCV; ++cv) {
        host.SetInfo(QString::number(cv));
        // The service window checked every cell before the run; a cell
        // changed since cannot make a command other than a plain write.
        const std::optional<int> value = SpeedTableCellValue(host.GridValue(cv - SpeedTableFirstCV + 1));
        host.SetProgress(cv);
        if (!value)
            continue;
        write(WriteCVCommand(cv, *value), writes);
        // The link check comes before the not-taken check, so a lost link is the reason that gets
        // reported.
        if (linkEnded(report, cv))
            break;
        if (writes.notTaken()) {
            report << notTakenText(cv);
            break;
        }
    }
    if (writes.unconfirmed > 0)
        report << unconfirmedText(writes.unconfirmed, writes.sent);
    showReport(report);
}

void MultiCVRun::ReadSpeedTable()
{
    host.SetCaption(QStringLiteral("Reading Speed Table"));
    // All rows are cleared first, so a value left over from before never looks like one just read.
    for (int row = 1; row <= SpeedTableSteps; ++row)
        host.SetGridValue(row, QString());
    host.SetProgressRange(SpeedTableFirstCV, SpeedTableLastCV);
    QList<int> missing; // steps without a valid value, asked or not
    QStringList report;
    bool stopped = false;
    for (int cv = SpeedTableFirstCV; cv <= SpeedTableLastCV; ++cv) {
        const int row = cv - SpeedTableFirstCV + 1;
        // Once the link is lost, the remaining steps are not asked for but are still listed as
        // missing.
        if (stopped) {
            missing << row;
            continue;
        }
        host.SetInfo(QString::number(cv));
        host.SendCommand(ReadCVCommand(cv) + '\n');
        host.SetProgress(cv);
        if (const std::optional<int> value = waitForCV(cv))
            host.SetGridValue(row, QString::number(*value));
        else
            missing << row;
        if (linkEnded(report, cv))
            stopped = true;
    }
    if (!missing.isEmpty())
        report << QStringLiteral("Steps without a valid value: ") + NumberList(missing) + QLatin1Char('.');
    showReport(report);
}

void MultiCVRun::ReadCVsToFile(int firstCV, int lastCV, const QString &fileName)
{
    QList<CVReply> answers;
    QList<int> missing;
    QStringList report;
    host.ShowStop();
    host.SetCaption(QStringLiteral("Reading CVs"));
    host.SetProgressRange(firstCV, lastCV);
    // When lastCV is below firstCV nothing is asked, and the run ends with "No CV answered".
    if (lastCV >= firstCV) {
        for (int cv = firstCV;; ++cv) {
            host.SetInfo(QString::number(cv) + QLatin1Char('/') + QString::number(lastCV));
            host.SendCommand(ReadCVCommand(cv) + '\n');
            host.SetProgress(cv);
            if (const std::optional<int> value = waitForCV(cv))
                answers << CVReply {cv, *value};
            else
                missing << cv;
            if (linkEnded(report, cv))
                break;
            // Stop is checked only after the current CV's wait, so that CV's answer is still kept;
            // the cv == lastCV test ends the loop without stepping past lastCV.
            if (host.StopRequested() || cv == lastCV)
                break;
        }
    }
    // Nothing trustworthy to save: the old file, if any, stays.
    if (answers.isEmpty()) {
        report << QStringLiteral("No CV answered: ") + fileName + QStringLiteral(" was not written.");
        showReport(report);
        return;
    }
    // Also after Stop: the answers read so far.
    if (!WriteTextFile(fileName, CVFileText(answers))) {
        // On a failed save only this error box is shown; the other report lines are not.
        fileError(QStringLiteral("Failed to save CV file: "), fileName);
        return;
    }
    if (!missing.isEmpty())
        report << missingCVsText(missing, int(answers.size() + missing.size()));
    showReport(report);
}

void MultiCVRun::WriteCVFile(const QString &fileName)
{
    const std::optional<QByteArray> bytes = ReadTextFile(fileName);
    if (!bytes) {
        fileError(QStringLiteral("Failed to read CV file: "), fileName);
        return;
    }
    const QByteArrayList lines = CVFileLines(*bytes);
    QList<CVFileEntry> entries;
    entries.reserve(lines.size());
    int cvLines = 0;
    int skipped = 0;
    for (const QByteArray &line : lines) {
        entries << ParseCVFileLine(line);
        const CVFileEntry::Kind kind = entries.constLast().kind;
        // CV 8 lines count toward the limit even though they are never sent, and a CV named twice
        // counts twice.
        if (kind == CVFileEntry::Kind::Write || kind == CVFileEntry::Kind::Maker)
            ++cvLines;
        else if (kind == CVFileEntry::Kind::Other)
            ++skipped;
    }
    // Checked before anything goes out: such a file is no decoder's.
    if (cvLines > HighestCV) {
        MessageDlg(
            QStringLiteral("The CV file holds %1 CV lines, more than there are CVs (%2): nothing was sent.")
                .arg(cvLines)
                .arg(HighestCV),
            MsgKind::Error, MsgButtons::Ok);
        return;
    }
    // Progress counts file lines, not writes: every line, whether skipped or sent, moves the bar
    // one step.
    host.SetProgressRange(0, int(lines.size()) - 1);
    Writes writes;
    QStringList report;
    for (int index = 0; index < entries.size(); ++index) {
        host.SetInfo(QString::number(index + 1) + QLatin1Char('/') + QString::number(lines.size()));
        host.SetProgress(index);
        const CVFileEntry &entry = entries.at(index);
        if (entry.kind != CVFileEntry::Kind::Write)
            continue;
        write(entry.command, writes);
        if (linkEnded(report, entry.cv))
            break;
        if (writes.notTaken()) {
            report << notTakenText(entry.cv);
            break;
        }
    }
    if (writes.unconfirmed > 0)
        report << unconfirmedText(writes.unconfirmed, writes.sent);
    // The kind is chosen before the skipped lines are added, so a file whose writes were all
    // confirmed but which had skipped lines gets an Information box, not a warning.
    const MsgKind kind = report.isEmpty() ? MsgKind::Information : MsgKind::Warning;
    if (skipped > 0)
        report << skippedLinesText(skipped);
    showReport(report, kind);
}

} // namespace Service
