// A benchmark of the layout settings file, run by hand (it is no test): it
// builds a large layout (500 point controls, 100 packet controls, 200 engine
// buttons, 20 engine windows, labels changed for 1000 engines), then times,
// over a number of rounds, a save (the layout written and the file replaced)
// and a load (the file read and the layout taken from it), and reports the
// median and the worst of each. The aim is under 0.5 s for each.
//
// bench-layout [--rounds N]

#include "ini_file.h"
#include "layout_file.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using Common::IniFile;
using Track::EngineWindowSetting;
using Track::LayoutSettings;

namespace {

LayoutSettings largeLayout()
{
    LayoutSettings layout;
    layout.width = 1280;
    layout.height = 960;
    layout.image = QStringLiteral("/home/operator/layouts/main-yard.png");
    layout.imageWidth = 2400;
    layout.imageHeight = 1600;
    for (int n = 0; n < 200; ++n)
        layout.engines.append({n % 2 ? 128 : 28, QStringLiteral("Engine %1").arg(n), 3 + n * 7});
    for (int n = 0; n < 500; ++n)
        layout.points.append({QStringLiteral("Point %1").arg(n), 1 + n % 512, QString::number(n % 2), n * 3, n * 2});
    for (int n = 0; n < 100; ++n)
        layout.packets.append({QStringLiteral("P%1").arg(n), QStringLiteral("A1B2C3"), n * 5, n * 4, 12632256});
    layout.panelSize = 22;
    layout.onColours.fill(65280);
    for (int address = 1; address <= 1000; ++address) {
        for (int function = 0; function < LayoutSettings::FunctionCount; ++function)
            layout.labels.append({address, function, QStringLiteral("L%1").arg(function)});
    }
    for (int n = 0; n < 20; ++n) {
        EngineWindowSetting window;
        window.address = TEngineAddress(3 + n);
        window.title = QStringLiteral("Window %1").arg(n);
        for (int k = 0; k < 29; ++k)
            window.buttons.append({QStringLiteral("F%1").arg(k), 0, k % 8});
        layout.engineWindows.append(window);
    }
    layout.engineWindowCount = 20;
    return layout;
}

struct Times
{
    QList<double> ms;
    double median() const
    {
        QList<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.isEmpty() ? 0 : sorted[sorted.size() / 2];
    }
    double worst() const { return ms.isEmpty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 10;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--rounds"));
    if (at >= 0 && at + 1 < args.size())
        rounds = std::max(1, args[at + 1].toInt());

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench-layout: no temporary folder\n");
        return 1;
    }
    const QString file = dir.filePath(QStringLiteral("large.dsf"));
    const LayoutSettings layout = largeLayout();
    LayoutSettings current;
    current.onColours.fill(65280);

    Times save;
    Times load;
    qsizetype bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        IniFile out(file);
        WriteLayout(out, layout);
        if (!out.updateFile()) {
            std::fprintf(stderr, "bench-layout: cannot write %s\n", qPrintable(file));
            return 1;
        }
        save.ms.append(double(timer.nsecsElapsed()) / 1e6);
        bytes = out.toText().size();

        timer.restart();
        const IniFile in(file);
        const LayoutSettings back = ReadLayout(in, current);
        load.ms.append(double(timer.nsecsElapsed()) / 1e6);
        if (back.points.size() != 500 || back.labels.size() != layout.labels.size()) {
            std::fprintf(stderr, "bench-layout: the layout did not read back\n");
            return 1;
        }
    }
    std::printf("layout file: %lld bytes, %d rounds\n", static_cast<long long>(bytes), rounds);
    std::printf("save: median %.1f ms, worst %.1f ms\n", save.median(), save.worst());
    std::printf("load: median %.1f ms, worst %.1f ms\n", load.median(), load.worst());
    return save.worst() < 500 && load.worst() < 500 ? 0 : 2;
}
