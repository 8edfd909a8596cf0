// A benchmark of saves at the read limit, run by hand (it is no test): the
// memory the operating window's "Save Settings" and the timetable window's
// "Save Time Table" take when the file would be larger than a load reads
// (the save is refused), and when it is the largest that fits (the save is
// made, and the file loaded again).
//
// - layouts: one label of 32,767 characters (the most an input box takes)
//   set for all engines on one function, the same of "€" (three bytes each
//   in the file), and on two functions; the largest layout just under the
//   limit, a label on every function of every engine;
// - timetables: 3,000 events with comments of 32,767 characters, the same of
//   "€"; the largest table just under the limit.
//
// Aim: every refusal, save and load under 200 MB, the aim of a load of a
// file at the limit (bench-layout): a refused save costs no more than
// reading the largest file that is saved.
//
// Memory is the resident size's peak during the save or the load (VmHWM,
// reset before it), less the resident size before it; what the window holds
// already (the labels, the table) is not counted. Each case runs in a
// program of its own (this one, started again with --child), so that what
// one case freed cannot hide what the next one takes, and large blocks go
// back to the system when freed. The windows are not
// connected: a save does not talk to the controller.
//
// bench-save-limit

#include "bench_memory.h"
#include "bench_quiet.h"
#include "bench_report.h"
#include "eng_event.h"
#include "ini_file.h"
#include "layout_file.h"
#include "os_utils.h"
#include "point_event.h"
#include "scripted_dialogs.h"
#include "text_file.h"
#include "time_table.h"
#include "timetable_events.h"
#include "timetable_file.h"
#include "track_form.h"
#include "windows.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include <malloc.h>

using Common::IniFile;
using Common::MsgButtons;
using Common::MsgKind;
using Timetable::TimetableEvent;

namespace {

using BenchMemory::resetPeak;
using BenchMemory::statusKilobytes;

void settle()
{
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The peak resident size while run runs, above the size before it, in MB.
double peakMegabytes(const std::function<void()> &run)
{
    settle();
    const long before = statusKilobytes("VmRSS");
    resetPeak();
    run();
    settle();
    return double(statusKilobytes("VmHWM") - before) / 1024.0;
}

constexpr int LongestText = 32767;
constexpr qsizetype FunctionSlots = qsizetype(MaxLongEngineAddress) * TTrackForm::FunctionCount;

QString repeated(int length, QChar c)
{
    return QString(length, c);
}

qint64 layoutSize()
{
    IniFile ini;
    WriteLayout(ini, TrackForm->CurrentLayout());
    return ini.toText().size();
}

qint64 timetableSize(const QList<TimetableEvent> &rows)
{
    IniFile ini;
    WriteTimetable(
        ini, PointEventForm->Names(), EngineEventForm->Names(), EngineEventForm->MaxEngineAddress, rows);
    return ini.toText().size();
}

// Labels every function of every engine address: length characters, one
// more on the first extra of them.
void labelEveryFunction(int length, qsizetype extra)
{
    qsizetype n = 0;
    for (int address = 1; address <= MaxLongEngineAddress; ++address) {
        for (int function = 0; function < TTrackForm::FunctionCount; ++function, ++n)
            TrackForm->Engines.SetFunctionLabel(
                address, function, repeated(length + (n < extra ? 1 : 0), u'x'));
    }
}

const QString LayoutRefusal = QStringLiteral("The layout was not saved to .*");
const QString TimetableRefusal = QStringLiteral("The time table was not saved to .*");

// --- The child: one case ---

// bench-save-limit --child CASE FILE [FUNCTIONS|EVENTS CHARACTER]: prints
// "save MB", "load MB" (for a save that was made) and "bytes N", the size of
// the file saved (0 when refused).
int child(const QStringList &args)
{
    // Large blocks straight from the system and back to it when freed:
    // otherwise the allocator raises its threshold after the first large
    // free, and a text built where a freed one lay, already resident, would
    // not show in the figure.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024);
    const QString kind = args.value(0);
    const QString file = args.value(1);
    const int count = args.value(2).toInt();
    const QChar character = args.value(3).isEmpty() ? QChar(u'x') : args.value(3).at(0);
    ScriptedDialogs dialogs;
    SetCommandLineArguments({});
    CreateWindows();
    double save = 0;
    double load = -1;
    if (kind == QLatin1String("layout-refused") || kind == QLatin1String("layout-largest")) {
        if (kind == QLatin1String("layout-refused")) {
            for (int function = 1; function <= count; ++function)
                TrackForm->Engines.SetFunctionLabelForAll(function, repeated(LongestText, character));
        } else {
            labelEveryFunction(1, 0);
            const qint64 room = MaxReadFileSize - layoutSize();
            labelEveryFunction(1 + int(room / FunctionSlots), room % FunctionSlots);
        }
        TrackForm->Modified = true;
        dialogs.expectSaveFile(file);
        if (kind == QLatin1String("layout-refused"))
            dialogs.expectMessageLike(MsgKind::Error, LayoutRefusal, MsgButtons::Ok);
        save = peakMegabytes([] { TrackForm->btnSaveSettingsClick(); });
        if (kind == QLatin1String("layout-largest")) {
            TrackForm->Engines.Reset();
            dialogs.expectOpenFile(file);
            load = peakMegabytes([] { TrackForm->btnLoadSettingsClick(); });
            if (TrackForm->Engines.ChangedLabels().size() != FunctionSlots)
                return std::fprintf(stderr, "bench-save-limit: the layout did not load back\n"), 1;
        }
    } else {
        EngineEventForm->FillEngineList();
        QList<TimetableEvent> rows;
        if (kind == QLatin1String("timetable-refused")) {
            for (int i = 0; i < count; ++i)
                rows.append({"1.00", DecoderPoints, "1", "1", repeated(LongestText, character)});
        } else {
            const QString comment = repeated(30000, u'c');
            for (qint64 i = 0; i <= MaxReadFileSize / comment.size(); ++i)
                rows.append({"1.00", DecoderPoints, "1", "1", comment});
            while (timetableSize(rows) > MaxReadFileSize)
                rows.removeLast();
            rows.last().Comment.append(repeated(int(MaxReadFileSize - timetableSize(rows)), u'c'));
        }
        TimeTableForm->SetEvents(rows);
        rows.clear();
        TimeTableForm->Modified = true;
        dialogs.expectSaveFile(file);
        if (kind == QLatin1String("timetable-refused"))
            dialogs.expectMessageLike(MsgKind::Error, TimetableRefusal, MsgButtons::Ok);
        save = peakMegabytes([] { TimeTableForm->btnSaveTimeTableClick(); });
        if (kind == QLatin1String("timetable-largest")) {
            TimeTableForm->SetEvents({});
            dialogs.expectOpenFile(file);
            load = peakMegabytes([] { TimeTableForm->btnLoadTimeTableClick(); });
            if (TimeTableForm->EventCount < 2)
                return std::fprintf(stderr, "bench-save-limit: the table did not load back\n"), 1;
        }
    }
    if (!dialogs.allAnswered())
        return std::fprintf(stderr, "bench-save-limit: %s\n", qPrintable(dialogs.report())), 1;
    std::printf("save %.3f\n", save);
    if (load >= 0)
        std::printf("load %.3f\n", load);
    std::printf("bytes %lld\n", static_cast<long long>(QFileInfo(file).size()));
    std::fflush(stdout);
    TrackForm->Modified = false;
    TimeTableForm->Modified = false;
    DestroyWindows();
    return 0;
}

// --- The parent ---

struct Result
{
    double save = -1;
    double load = -1;
    long long bytes = 0;
};

bool runChild(const QString &self, const QStringList &args, Result &out)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(self, QStringList {QStringLiteral("--child")} + args);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        std::fprintf(stderr, "bench-save-limit: the case %s failed\n", qPrintable(args.join(' ')));
        return false;
    }
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.value(0) == "save")
            out.save = fields.value(1).toDouble();
        else if (fields.value(0) == "load")
            out.load = fields.value(1).toDouble();
        else if (fields.value(0) == "bytes")
            out.bytes = fields.value(1).toLongLong();
    }
    return out.save >= 0;
}

BenchReport bench("bench-save-limit");

void report(const std::string &what, const char *operation, double megabytes)
{
    constexpr double AimMegabytes = 200;
    // Padded by characters, not bytes: a "€" is three.
    const QString name = QString::fromStdString(what).leftJustified(64);
    std::printf("  %s %-8s memory %+8.1f MB%s\n", name.toUtf8().constData(), operation, megabytes,
        bench
            .aim(what + ", " + operation + " " + std::to_string(int(megabytes)) + " MB",
                "under " + std::to_string(int(AimMegabytes)) + " MB", megabytes < AimMegabytes)
            .c_str());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QuietenOffscreenWarnings();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--child"))
        return child(args.mid(2));

    QTemporaryDir dir;
    if (!dir.isValid())
        return std::fprintf(stderr, "bench-save-limit: no temporary folder\n"), BenchReport::CouldNotMeasure;
    const QString self = QCoreApplication::applicationFilePath();
    struct Case
    {
        std::string what;
        QStringList args;
        bool saved;
    };
    const QString layout = dir.filePath(QStringLiteral("layout.dsf"));
    const QString timetable = dir.filePath(QStringLiteral("timetable.ttf"));
    const QList<Case> cases {
        {"layout, one 32,767 x label for all engines", {"layout-refused", layout, "1", "x"}, false},
        {"layout, one 32,767 \xe2\x82\xac label for all engines", {"layout-refused", layout, "1", "\u20ac"},
            false},
        {"layout, two 32,767 x labels for all engines", {"layout-refused", layout, "2", "x"}, false},
        {"layout, a label on every function, just under", {"layout-largest", layout}, true},
        {"time table, 3,000 comments of 32,767 x", {"timetable-refused", timetable, "3000", "x"}, false},
        {"time table, 3,000 comments of 32,767 \xe2\x82\xac",
            {"timetable-refused", timetable, "3000", "\u20ac"}, false},
        {"time table, long comments, just under", {"timetable-largest", timetable}, true},
    };
    std::printf("saves at the read limit (%lld bytes), by the windows, offscreen:\n",
        static_cast<long long>(MaxReadFileSize));
    for (const Case &each : cases) {
        QFile::remove(layout);
        QFile::remove(timetable);
        Result result;
        if (!runChild(self, each.args, result))
            return BenchReport::CouldNotMeasure;
        if (each.saved != (result.bytes > 0) || result.bytes > MaxReadFileSize) {
            std::fprintf(stderr, "bench-save-limit: %s was %s\n", each.what.c_str(),
                result.bytes > 0 ? "saved" : "not saved");
            return BenchReport::CouldNotMeasure;
        }
        report(each.what, each.saved ? "save" : "refusal", result.save);
        if (each.saved)
            report(each.what + " (" + std::to_string(result.bytes) + " bytes)", "load", result.load);
    }
    return bench.finish();
}
