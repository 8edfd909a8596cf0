// A benchmark of the layout settings file, run by hand (it is no test). It
// times, over a number of rounds, and reports the median and the worst of:
//
// - the codec alone: a save (the layout written and the file replaced) and a
//   load (the file read and the layout taken from it) of a large layout
//   (500 point controls, 100 packet controls, 200 engine buttons, 20 engine
//   windows of 29 buttons, labels changed for 1000 engines); aim: under
//   0.5 s each;
// - the operating window's own "Load Settings" and "Save Settings" of that
//   layout, offscreen, connected to the controller simulator as an operator
//   would be; aim: under 0.5 s each;
// - the window's load and save of the largest layout the bounds allow
//   (10,000 point controls, 100 engine windows of 29 buttons), reported
//   with the time of each control beside the large layout's, since what
//   grows faster than the layout shows there;
// - the window's load of files at the read limit: one 16 MiB label (cut to
//   what can be typed), labels on every function of every engine, and
//   engine buttons with the longest labels that can be typed; aim: under
//   2 s and 200 MB each;
// - what stays after each of 20 loads of the largest layout by one window:
//   the resident size, the heap in use and the widgets; aim: as many
//   widgets after the last load as after the first (sizes are reported
//   without an aim: the allocator decides how much of what it freed it
//   keeps).
//
// Memory is the resident size's peak during a load or save (VmHWM, reset
// before each), less the resident size before it. Each layout is loaded by
// a program of its own (this one, started again with --child), so that
// what one load freed cannot hide what the next one takes. The benchmark
// prints its figures beside their aims and then which aims it missed
// (bench_report.h): its exit status is 2 when it missed one, 1 when it could
// not measure.
//
// bench-layout [--rounds N]

#include "commport.h"
#include "bench_memory.h"
#include "bench_quiet.h"
#include "bench_report.h"
#include "fake_runner.h"
#include "ini_file.h"
#include "layout_file.h"
#include "scripted_dialogs.h"
#include "simulator_process.h"
#include "text_file.h"
#include "track_form.h"
#include "ui_commport.h"
#include "windows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <functional>
#include <string>
#include <utility>

using Common::IniFile;
using Common::MsgButtons;
using Common::MsgKind;
using Track::EngineWindowSetting;
using Track::LayoutSettings;

namespace {

using BenchMemory::resetPeak;
using BenchMemory::statusKilobytes;

struct Figure
{
    double ms = 0;
    double megabytes = 0; // the peak resident size during it, above the size before
};

// What the event loop does next: lays out and paints what was made, deletes
// what was taken down; a paint may ask for another, so a few passes.
void settle()
{
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Times what runs, with the events it leaves for the event loop.
Figure measure(const std::function<void()> &run)
{
    settle();
    const long before = statusKilobytes("VmRSS");
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    run();
    settle();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return {ms, double(statusKilobytes("VmHWM") - before) / 1024.0};
}

struct Series
{
    QList<Figure> figures;
    double median() const
    {
        QList<double> ms;
        for (const Figure &figure : figures)
            ms.append(figure.ms);
        std::sort(ms.begin(), ms.end());
        return ms.isEmpty() ? 0 : ms[ms.size() / 2];
    }
    double worst() const
    {
        double ms = 0;
        for (const Figure &figure : figures)
            ms = std::max(ms, figure.ms);
        return ms;
    }
    double peak() const
    {
        double megabytes = 0;
        for (const Figure &figure : figures)
            megabytes = std::max(megabytes, figure.megabytes);
        return megabytes;
    }
};

BenchReport bench("bench-layout");
// The part of the report the next figures belong to.
std::string section;

void heading(const std::string &title)
{
    section = title;
    std::printf("%s:\n", title.c_str());
}

// A figure's line: median and worst time, the worst against aimMs (0: none),
// and the memory, against aimMegabytes (0: none).
void report(const std::string &what, const Series &series, double aimMs = 0, double aimMegabytes = 0)
{
    const std::string figure = section + ", " + what;
    std::printf("  %-36s median %8.1f ms, worst %8.1f ms", what.c_str(), series.median(), series.worst());
    if (aimMs > 0)
        std::printf("%s",
            bench.aim(figure + ", worst " + std::to_string(int(series.worst())) + " ms",
                     "under " + std::to_string(int(aimMs)) + " ms", series.worst() < aimMs)
                .c_str());
    std::printf(", memory %+7.1f MB", series.peak());
    if (aimMegabytes > 0)
        std::printf("%s",
            bench.aim(figure + ", memory " + std::to_string(int(series.peak())) + " MB",
                     "under " + std::to_string(int(aimMegabytes)) + " MB", series.peak() < aimMegabytes)
                .c_str());
    std::printf("\n");
}

void addEngineWindows(LayoutSettings &layout, int count)
{
    for (int n = 0; n < count; ++n) {
        EngineWindowSetting window;
        window.address = TEngineAddress(3 + n % 100);
        window.title = QStringLiteral("Window %1").arg(n);
        window.top = 40 + n % 10 * 20;
        window.left = 40 + n % 10 * 30;
        for (int k = 0; k < 29; ++k)
            window.buttons.append({QStringLiteral("F%1").arg(k), 0, k % 8});
        layout.engineWindows.append(window);
    }
    layout.engineWindowCount = count;
}

// Addresses within 7-bit addressing, so the load has nothing to warn of.
LayoutSettings largeLayout(const QString &picture, int points, int windows)
{
    LayoutSettings layout;
    layout.width = 1280;
    layout.height = 960;
    layout.image = picture;
    layout.imageWidth = 2400;
    layout.imageHeight = 1600;
    for (int n = 0; n < 200; ++n)
        layout.engines.append({n % 2 ? 128 : 28, QStringLiteral("Engine %1").arg(n), 1 + n % 127});
    for (int n = 0; n < points; ++n)
        layout.points.append(
            {QStringLiteral("Point %1").arg(n), 1 + n % 512, QString::number(n % 2), n % 100 * 23, n / 100 * 16});
    for (int n = 0; n < 100; ++n)
        layout.packets.append({QStringLiteral("P%1").arg(n), QStringLiteral("A1B2C3"), n * 5, n * 4, 12632256});
    layout.panelSize = 22;
    layout.onColours.fill(65280);
    for (int address = 1; address <= 1000; ++address) {
        for (int function = 0; function < LayoutSettings::FunctionCount; ++function)
            layout.labels.append({address, function, QStringLiteral("L%1").arg(function)});
    }
    addEngineWindows(layout, windows);
    return layout;
}

bool writeLayout(const QString &file, const LayoutSettings &layout)
{
    IniFile ini;
    WriteLayout(ini, layout);
    return WriteTextFile(file, ini.toText());
}

int fail(const QString &what)
{
    std::fprintf(stderr, "bench-layout: %s\n", qPrintable(what));
    return BenchReport::CouldNotMeasure;
}

// --- The child: one layout, loaded and saved by the operating window ---

// Connects the windows to the simulator at address as an operator does, and
// shows the operating window.
bool openWindow(const QString &address)
{
    SetCommandLineArguments({});
    CreateWindows();
    ComPortForm->form()->edIPAddress->setText(address);
    ComPortForm->btnWifiConnectClick();
    ComPortForm->bbOKClick();
    if (!ComPortForm->Ready)
        return false;
    TrackForm->show();
    QCoreApplication::processEvents();
    return true;
}

// bench-layout --child ADDRESS FILE ROUNDS SAVE WARNING: loads FILE ROUNDS
// times (and saves it after each load when SAVE is 1), expecting the one
// warning WARNING (empty: none); prints "load MS MB" and "save MS MB" lines
// and what the window holds after the first load.
int child(const QStringList &args)
{
    const QString address = args.value(0);
    const QString file = args.value(1);
    const int rounds = std::max(1, args.value(2).toInt());
    const bool saves = args.value(3) == QLatin1String("1");
    const QString warning = args.value(4);
    FakeRunner runner;
    runner.pingAnswers();
    ScriptedDialogs dialogs;
    if (!openWindow(address))
        return fail(QStringLiteral("the configuration did not complete: ") + dialogs.report());
    const QString saved = file + QStringLiteral(".saved");
    for (int round = 0; round < rounds; ++round) {
        const Figure load = measure([&] {
            dialogs.expectOpenFile(file);
            if (!warning.isEmpty())
                dialogs.expectMessage(MsgKind::Warning, warning, MsgButtons::Ok);
            TrackForm->btnLoadSettingsClick();
        });
        std::printf("load %.3f %.3f\n", load.ms, load.megabytes);
        // What stays after the load, once the event loop deleted what it
        // took down: the resident size, the heap in use (what the
        // allocator handed out and was not given back, which leaves out the
        // pages it keeps for later) and the widgets.
        const struct mallinfo2 heap = mallinfo2();
        std::printf("after %ld %lld %lld\n", statusKilobytes("VmRSS"),
            static_cast<long long>((heap.uordblks + heap.hblkhd) / 1024),
            static_cast<long long>(QApplication::allWidgets().size()));
        if (round == 0)
            std::printf("holds %lld %lld %lld %lld\n", static_cast<long long>(TrackForm->PointControls.size()),
                static_cast<long long>(TrackForm->EngineWindows.size()),
                static_cast<long long>(TrackForm->EngineButtons.size()),
                static_cast<long long>(TrackForm->Engines.ChangedLabels().size()));
        if (saves) {
            TrackForm->Modified = true;
            const Figure save = measure([&] {
                dialogs.expectSaveFile(saved);
                TrackForm->btnSaveSettingsClick();
            });
            std::printf("save %.3f %.3f\n", save.ms, save.megabytes);
        }
        if (!dialogs.allAnswered())
            return fail(dialogs.report());
    }
    std::fflush(stdout);
    TrackForm->Modified = false;
    TrackForm->Close();
    DestroyWindows();
    return 0;
}

// --- The parent ---

// The largest layout is loaded this many times by one program, for the
// growth of what stays between loads.
constexpr int Reloads = 20;

struct Loaded
{
    Series loads;
    Series saves;
    QList<long long> holds; // point controls, engine windows, engine buttons, labels
    // After each load: the resident size and the heap in use in kB, and the
    // number of widgets the program holds.
    QList<long> residentKilobytes;
    QList<long> heapKilobytes;
    QList<long long> widgets;
};

// Runs a child on the file; false (with the reason printed) when it failed.
bool runChild(const QString &self, const QString &address, const QString &file, int rounds, bool saves,
    const QString &warning, Loaded &out)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(self,
        {QStringLiteral("--child"), address, file, QString::number(rounds), saves ? QStringLiteral("1") : QStringLiteral("0"),
            warning});
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "bench-layout: the load of %s failed\n", qPrintable(file));
        return false;
    }
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.value(0) == "load" || fields.value(0) == "save") {
            (fields.value(0) == "load" ? out.loads : out.saves)
                .figures.append({fields.value(1).toDouble(), fields.value(2).toDouble()});
        } else if (fields.value(0) == "after") {
            out.residentKilobytes.append(fields.value(1).toLong());
            out.heapKilobytes.append(fields.value(2).toLong());
            out.widgets.append(fields.value(3).toLongLong());
        } else if (fields.value(0) == "holds") {
            for (qsizetype i = 1; i < fields.size(); ++i)
                out.holds.append(fields.at(i).toLongLong());
        }
    }
    return !out.loads.figures.isEmpty();
}

// What one window holds after each load of the same layout. A load that
// frees what the one before made leaves as many widgets each time and a heap
// in use that stays about the same. The resident size levels off above it:
// the second load holds the old layout and the new one at once (what a load
// takes down is deleted once the event loop runs again), and the allocator
// keeps the pages that peak took.
void reportReloads(const Loaded &loaded)
{
    const auto megabytes = [](const QList<long> &kilobytes, int load) {
        return double(kilobytes.at(load - 1)) / 1024.0;
    };
    const int half = Reloads / 2;
    for (const auto &[what, kilobytes] :
        {std::pair {"resident", &loaded.residentKilobytes}, std::pair {"heap in use", &loaded.heapKilobytes}}) {
        std::printf("  %-12s after load 1: %6.1f MB, 2: %6.1f MB, %d: %6.1f MB, %d: %6.1f MB; "
                    "a load: %+.2f MB over loads 2 to %d, %+.2f MB over loads %d to %d\n",
            what, megabytes(*kilobytes, 1), megabytes(*kilobytes, 2), half, megabytes(*kilobytes, half), Reloads,
            megabytes(*kilobytes, Reloads), (megabytes(*kilobytes, Reloads) - megabytes(*kilobytes, 2)) / (Reloads - 2),
            Reloads, (megabytes(*kilobytes, Reloads) - megabytes(*kilobytes, half)) / (Reloads - half), half,
            Reloads);
    }
    const long long first = loaded.widgets.value(0);
    const long long last = loaded.widgets.value(Reloads - 1);
    std::printf("  widgets after load 1: %lld, after load %d: %lld%s\n", first, Reloads, last,
        bench.aim("widgets after " + std::to_string(Reloads) + " loads, " + std::to_string(last),
                 "as many as after the first, " + std::to_string(first), last == first)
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
    int rounds = 5;
    const qsizetype at = args.indexOf(QStringLiteral("--rounds"));
    if (at >= 0 && at + 1 < args.size())
        rounds = std::max(1, args[at + 1].toInt());

    QTemporaryDir dir;
    if (!dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString picture = dir.filePath(QStringLiteral("main-yard.png"));
    QImage plan(2400, 1600, QImage::Format_RGB32);
    plan.fill(Qt::darkGreen);
    if (!plan.save(picture))
        return fail(QStringLiteral("cannot write the picture"));

    // --- The codec alone ---
    const QString large = dir.filePath(QStringLiteral("large.dsf"));
    const LayoutSettings layout = largeLayout(picture, 500, 20);
    LayoutSettings current;
    current.onColours.fill(65280);
    Series codecSave;
    Series codecLoad;
    qsizetype bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        codecSave.figures.append(measure([&] {
            IniFile out(large);
            WriteLayout(out, layout);
            if (!out.updateFile())
                std::fprintf(stderr, "bench-layout: cannot write %s\n", qPrintable(large));
            bytes = out.toText().size();
        }));
        LayoutSettings back;
        codecLoad.figures.append(measure([&] { back = ReadLayout(IniFile(large), current); }));
        if (back.points.size() != 500 || back.labels.size() != layout.labels.size())
            return fail(QStringLiteral("the layout did not read back"));
    }

    // --- The files the window loads ---
    const QString largest = dir.filePath(QStringLiteral("largest.dsf"));
    if (!writeLayout(largest, largeLayout(picture, MaxLayoutCount, MaxEngineWindows)))
        return fail(QStringLiteral("cannot write the largest layout"));
    const qint64 largestBytes = QFileInfo(largest).size();
    const qsizetype limit = MaxReadFileSize;
    const QString hostile = dir.filePath(QStringLiteral("one-label.dsf"));
    const QByteArray head = "[Functions]\nFL_Label_Eng_3=";
    if (!WriteTextFile(hostile, head + QByteArray(limit - head.size() - 1, 'x') + '\n'))
        return fail(QStringLiteral("cannot write the file of one label"));
    const QString everyLabel = dir.filePath(QStringLiteral("every-label.dsf"));
    const qsizetype functionSlots = qsizetype(MaxLongEngineAddress) * LayoutSettings::FunctionCount;
    {
        // Labels on all 296,931 functions, as long as the limit allows.
        LayoutSettings labels;
        labels.onColours.fill(65280);
        const auto labelAll = [&labels](int length) {
            labels.labels.clear();
            for (int address = 1; address <= MaxLongEngineAddress; ++address) {
                for (int function = 0; function < LayoutSettings::FunctionCount; ++function)
                    labels.labels.append({address, function, QString(length, QLatin1Char('x'))});
            }
        };
        // Each character more on every label is one byte more a slot.
        labelAll(1);
        IniFile shortest;
        WriteLayout(shortest, labels);
        labelAll(1 + int((limit - shortest.toText().size()) / functionSlots));
        if (!writeLayout(everyLabel, labels) || QFileInfo(everyLabel).size() > limit)
            return fail(QStringLiteral("cannot write the file of every label"));
    }
    // Engine buttons and packet controls, whose sizes follow their labels,
    // with the longest labels that can be typed, as many as the limit takes.
    const QString longButtons = dir.filePath(QStringLiteral("long-buttons.dsf"));
    const QString longPackets = dir.filePath(QStringLiteral("long-packets.dsf"));
    const int longCount = int(limit / (MaxLayoutTextLength + 80));
    {
        LayoutSettings buttons;
        LayoutSettings packets;
        buttons.onColours.fill(65280);
        packets.onColours.fill(65280);
        for (int n = 0; n < longCount; ++n) {
            const QString label(MaxLayoutTextLength, QChar(u'A' + n % 26));
            buttons.engines.append({28, label, 1 + n % 127});
            packets.packets.append({label, QStringLiteral("A1B2C3"), 0, n * 25, 12632256});
        }
        if (!writeLayout(longButtons, buttons) || QFileInfo(longButtons).size() > limit
            || !writeLayout(longPackets, packets) || QFileInfo(longPackets).size() > limit)
            return fail(QStringLiteral("cannot write the files of long labels"));
    }
    // Every count at its bound: not the largest a user builds, but what a
    // file within the limit can ask for.
    const QString everyCount = dir.filePath(QStringLiteral("every-count.dsf"));
    {
        LayoutSettings counts = largeLayout(picture, MaxLayoutCount, MaxEngineWindows);
        counts.engines.clear();
        for (int n = 0; n < MaxLayoutCount; ++n) {
            counts.engines.append({28, QStringLiteral("Engine %1").arg(n), 1 + n % 127});
            counts.packets.append({QStringLiteral("P%1").arg(n), QStringLiteral("A1B2C3"), n % 100 * 40, n / 100 * 25,
                12632256});
        }
        counts.packets.resize(MaxLayoutCount);
        if (!writeLayout(everyCount, counts) || QFileInfo(everyCount).size() > limit)
            return fail(QStringLiteral("cannot write the file of every count"));
    }

    // --- The window, connected to the simulator as an operator is ---
    QProcess sim;
    QString address;
    if (!StartSimulatorOnLoopback(sim, QStringLiteral(VORLOK_SIM_PATH), {"--no-pty"}, &address))
        return fail(QStringLiteral("the simulator did not start"));
    const QString self = QCoreApplication::applicationFilePath();
    const int fewer = std::max(1, rounds / 2);
    Loaded largeWindow;
    Loaded largestWindow;
    Loaded hostileWindow;
    Loaded everyLabelWindow;
    Loaded longButtonWindow;
    Loaded longPacketWindow;
    Loaded everyCountWindow;
    Loaded reloadWindow;
    const QString cut = QStringLiteral(
        "1 text of the settings file was longer than %1 characters and was cut to that length.")
                            .arg(MaxLayoutTextLength);
    const bool ran = runChild(self, address, large, rounds, true, QString(), largeWindow)
        && runChild(self, address, largest, fewer, true, QString(), largestWindow)
        && runChild(self, address, hostile, fewer, false, cut, hostileWindow)
        && runChild(self, address, everyLabel, fewer, false, QString(), everyLabelWindow)
        && runChild(self, address, longButtons, fewer, false, QString(), longButtonWindow)
        && runChild(self, address, longPackets, fewer, false, QString(), longPacketWindow)
        && runChild(self, address, everyCount, 1, true, QString(), everyCountWindow)
        && runChild(self, address, largest, Reloads, false, QString(), reloadWindow);
    sim.terminate();
    sim.waitForFinished(10000);
    if (!ran)
        return BenchReport::CouldNotMeasure;
    if (largeWindow.holds != QList<long long> {500, 20, 200, 29000}
        || largestWindow.holds != QList<long long> {MaxLayoutCount, MaxEngineWindows, 200, 29000}
        || everyLabelWindow.holds.value(3) != functionSlots || longButtonWindow.holds.value(2) != longCount
        || everyCountWindow.holds != QList<long long> {MaxLayoutCount, MaxEngineWindows, MaxLayoutCount, 29000}
        || reloadWindow.residentKilobytes.size() != Reloads)
        return fail(QStringLiteral("a window did not hold the layout it loaded"));

    heading("the codec alone, large layout (" + std::to_string(bytes) + " bytes), " + std::to_string(rounds)
        + " rounds");
    report("save", codecSave, 500);
    report("load", codecLoad, 500);
    heading("the operating window, offscreen against vorlok-sim, large layout");
    report("Load Settings", largeWindow.loads, 500);
    report("Save Settings", largeWindow.saves, 500);
    heading("the largest layout the bounds allow (" + std::to_string(MaxLayoutCount) + " point controls, "
        + std::to_string(MaxEngineWindows) + " engine windows of 29 buttons, " + std::to_string(largestBytes)
        + " bytes)");
    report("Load Settings", largestWindow.loads);
    report("Save Settings", largestWindow.saves);
    // Per item of the layout, against the large one: a figure that grows
    // with the layout stays about the same.
    const double largeItems = 500 + 100 + 200 + 20 * 30;
    const double largestItems = MaxLayoutCount + 100 + 200 + MaxEngineWindows * 30;
    std::printf("  per control or button: load %.3f ms (large layout %.3f ms), save %.3f ms (large %.3f ms)\n",
        largestWindow.loads.median() / largestItems, largeWindow.loads.median() / largeItems,
        largestWindow.saves.median() / largestItems, largeWindow.saves.median() / largeItems);
    heading("files at the read limit (" + std::to_string(limit) + " bytes), loaded by the window");
    report("one 16 MiB label", hostileWindow.loads, 2000, 200);
    report("a label on every function", everyLabelWindow.loads, 2000, 200);
    report(std::to_string(longCount) + " engine buttons, longest labels", longButtonWindow.loads, 2000, 200);
    report(std::to_string(longCount) + " packet controls, longest labels", longPacketWindow.loads, 2000, 200);
    heading("every count at its bound (" + std::to_string(MaxLayoutCount)
        + " point controls, packet controls and engine buttons each, " + std::to_string(MaxEngineWindows)
        + " engine windows)");
    report("Load Settings", everyCountWindow.loads);
    report("Save Settings", everyCountWindow.saves);
    heading("the largest layout loaded " + std::to_string(Reloads) + " times by one window");
    reportReloads(reloadWindow);

    return bench.finish();
}
