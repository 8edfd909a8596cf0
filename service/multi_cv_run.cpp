#include "multi_cv_run.h"

#include "clock.h"
#include "cv_file.h"
#include "dialogs.h"
#include "protocol.h"
#include "sm_values.h"
#include "speed_table.h"
#include "text_file.h"

#include <QByteArrayList>

namespace {

void fileError(const QString &text, const QString &fileName)
{
    MessageDlg(text + fileName, MsgKind::Error, MsgButtons::Ok);
}

} // namespace

bool MultiCVRun::WaitForReply(QByteArray &reply, int tries, const QByteArray &prefix)
{
    while (tries > 0) {
        Sleep(1);
        host.ProcessEvents();
        reply = host.ReadLine();
        if (!reply.isEmpty() && reply.startsWith(prefix))
            return true;
        --tries;
    }
    return false;
}

void MultiCVRun::Run(TOperation operation, int firstCV, int lastCV, const QString &fileName)
{
    switch (operation) {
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
    QByteArray reply;
    for (int cv = SpeedTableFirstCV; cv <= SpeedTableLastCV; ++cv) {
        host.SetInfo(QString::number(cv));
        // The service window checked every cell before the run; a cell
        // changed since cannot make a command other than a plain write.
        const std::optional<int> value = SpeedTableCellValue(host.GridValue(cv - SpeedTableFirstCV + 1));
        host.SetProgress(cv);
        if (!value)
            continue;
        host.SendCommand(WriteCVCommand(cv, *value) + '\n');
        WaitForReply(reply, OkTries, ReplyOK);
    }
}

void MultiCVRun::ReadSpeedTable()
{
    host.SetCaption(QStringLiteral("Reading Speed Table"));
    for (int row = 1; row <= SpeedTableSteps; ++row)
        host.SetGridValue(row, QString());
    host.SetProgressRange(SpeedTableFirstCV, SpeedTableLastCV);
    QByteArray reply;
    for (int cv = SpeedTableFirstCV; cv <= SpeedTableLastCV; ++cv) {
        host.SetInfo(QString::number(cv));
        host.SendCommand(ReadCVCommand(cv) + '\n');
        host.SetProgress(cv);
        WaitForReply(reply, CVTries, ReplyCV + QByteArray::number(cv));
        const qsizetype equals = reply.indexOf('=');
        if (!reply.isEmpty() && equals >= 0)
            host.SetGridValue(cv - SpeedTableFirstCV + 1, QString::fromLatin1(reply.mid(equals + 1)));
    }
}

void MultiCVRun::ReadCVsToFile(int firstCV, int lastCV, const QString &fileName)
{
    QByteArrayList lines;
    host.ShowStop();
    host.SetCaption(QStringLiteral("Reading CVs"));
    host.SetProgressRange(firstCV, lastCV);
    if (lastCV >= firstCV) {
        QByteArray reply;
        for (int cv = firstCV;; ++cv) {
            host.SetInfo(QString::number(cv) + QLatin1Char('/') + QString::number(lastCV));
            host.SendCommand(ReadCVCommand(cv) + '\n');
            host.SetProgress(cv);
            WaitForReply(reply, CVTries, ReplyCV);
            if (!reply.isEmpty())
                lines << reply;
            if (host.StopRequested() || cv == lastCV)
                break;
        }
    }
    // Also after Stop: the lines read so far.
    if (!WriteTextFile(fileName, CVFileText(lines)))
        fileError(QStringLiteral("Failed to save CV file: "), fileName);
}

void MultiCVRun::WriteCVFile(const QString &fileName)
{
    const std::optional<QByteArray> bytes = ReadTextFile(fileName);
    if (!bytes) {
        fileError(QStringLiteral("Failed to read CV file: "), fileName);
        return;
    }
    const QByteArrayList lines = CVFileLines(*bytes);
    host.SetProgressRange(0, int(lines.size()) - 1);
    int skipped = 0;
    QByteArray reply;
    for (int index = 0; index < lines.size(); ++index) {
        host.SetInfo(QString::number(index + 1) + QLatin1Char('/') + QString::number(lines.size()));
        host.SetProgress(index);
        const CVFileEntry entry = ParseCVFileLine(lines.at(index));
        if (entry.kind == CVFileEntry::Kind::Other)
            ++skipped;
        if (entry.kind != CVFileEntry::Kind::Write)
            continue;
        host.SendCommand(entry.command + '\n');
        WaitForReply(reply, OkTries, ReplyOK);
    }
    if (skipped == 1)
        MessageDlg(
            QStringLiteral("1 line of the CV file was skipped: it is not of the form CV number = value."),
            MsgKind::Information, MsgButtons::Ok);
    else if (skipped > 1)
        MessageDlg(QString::number(skipped)
                + QStringLiteral(
                    " lines of the CV file were skipped: they are not of the form CV number = value."),
            MsgKind::Information, MsgButtons::Ok);
}
