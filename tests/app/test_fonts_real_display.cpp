// The faces the windows are drawn in, on a real X server: the same whatever
// other fonts the machine has. The program's windows are made, shown and
// drawn three times, each time by a process of their own (fontconfig reads
// its configuration once per process): with the machine's fonts as they are,
// with the Liberation fonts alone under the machine's own rendering rules,
// and with the Liberation fonts alone and no rules at all (no aliases, no
// preferred faces: what fontconfig falls back to is then anyone's guess).
// Each run writes the face every widget is actually drawn in, the labels
// that do not fit, and a picture of every window.

#include "acc_test.h"
#include "brakmor_pkt.h"
#include "brakmor_start.h"
#include "commdiag.h"
#include "commport.h"
#include "eng_event.h"
#include "eng_form.h"
#include "multi_cv.h"
#include "point_event.h"
#include "real_display.h"
#include "sm_unit.h"
#include "time_table.h"
#include "timeform.h"
#include "track_form.h"
#include "vol_unit.h"
#include "window_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr char ReportArgument[] = "--font-report";

// Where the program's font package puts its faces (fonts-liberation; its
// successor fonts-liberation2 has a folder of its own).
const QStringList LiberationFolders {
    QStringLiteral("/usr/share/fonts/truetype/liberation"),
    QStringLiteral("/usr/share/fonts/truetype/liberation2"),
};
// The machine's rendering rules (hinting, anti-aliasing), without its fonts.
const QString SystemRules = QStringLiteral("/etc/fonts/conf.d");

// ---------------------------------------------------------------------------
// The report, written by a process of its own

// A widget's place in its window, the same in every run: object names, or
// the class and the place among its siblings where it has none.
QString pathOf(const QWidget *widget, const QWidget *window)
{
    QStringList parts;
    for (const QWidget *at = widget; at && at != window; at = at->parentWidget()) {
        QString part = at->objectName();
        if (part.isEmpty()) {
            int index = 0;
            if (const QObject *parent = at->parent())
                for (const QObject *sibling : parent->children()) {
                    if (sibling == at)
                        break;
                    if (qstrcmp(sibling->metaObject()->className(), at->metaObject()->className()) == 0)
                        ++index;
                }
            part = QString::fromLatin1(at->metaObject()->className()) + QLatin1Char('#')
                + QString::number(index);
        }
        parts.prepend(part);
    }
    return parts.join(QLatin1Char('/'));
}

// A caption as it is drawn: "&&" is one "&", a lone "&" marks the Alt key.
QString drawnCaption(const QString &text)
{
    QString drawn;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        drawn += text.at(i);
    }
    return drawn;
}

// The room a caption has and the width it takes, or nothing for a widget
// that shows no one-line text of its own.
std::optional<std::pair<int, int>> captionFit(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            return std::nullopt;
        const QFontMetrics metrics(label->font());
        int width = 0;
        for (const QString &line : label->text().split(QLatin1Char('\n')))
            width = std::max(width, metrics.horizontalAdvance(line));
        const int indent = label->indent() > 0 ? label->indent() : 0;
        return std::pair {label->contentsRect().width() - 2 * label->margin() - indent, width};
    }
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    if (!button || button->text().isEmpty())
        return std::nullopt;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox *>(button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton *>(button))
        contents = QStyle::SE_RadioButtonContents;
    else if (const auto *push = qobject_cast<const QPushButton *>(button)) {
        if (push->autoDefault() || push->isDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isFlat())
            option.features |= QStyleOptionButton::Flat;
    } else
        return std::nullopt;
    const QRect room = button->style()->subElementRect(contents, &option, button);
    return std::pair {
        room.width(), QFontMetrics(button->font()).horizontalAdvance(drawnCaption(button->text()))};
}

struct Report
{
    QStringList faces;
    QStringList cut;
};

void describeWindow(const QString &name, QWidget *window, const QString &folder, Report &report)
{
    QTest::qWait(50);
    const QFontInfo own(window->font());
    report.faces << name + QStringLiteral(": ") + own.family() + QLatin1Char(' ')
            + QString::number(own.pixelSize()) + QStringLiteral("px");
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (const QWidget *widget : widgets) {
        if (!widget->isVisibleTo(window) || widget->isWindow())
            continue;
        const QString path = name + QLatin1Char('/') + pathOf(widget, window);
        const QFontInfo face(widget->font());
        report.faces << path + QStringLiteral(": ") + face.family() + QLatin1Char(' ')
                + QString::number(face.pixelSize()) + QStringLiteral("px")
                + (face.bold() ? QStringLiteral(" bold") : QString());
        if (const auto fit = captionFit(widget); fit && fit->second > fit->first)
            report.cut << path + QStringLiteral(": \"") + drawnCaption(widget->property("text").toString())
                    + QStringLiteral("\" takes ") + QString::number(fit->second)
                    + QStringLiteral(" pixels of ") + QString::number(fit->first);
    }
    window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void showAndDescribe(const QString &name, QWidget *window, const QString &folder, Report &report)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        std::fprintf(stderr, "%s never came on screen\n", qPrintable(name));
    describeWindow(name, window, folder, report);
}

bool writeLines(const QString &path, const QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QString &line : lines)
        file.write(line.toUtf8() + '\n');
    return file.flush();
}

// Every window of the program, as the operator opens them, connected to a
// scripted controller so that the operating window shows its engines.
int writeReport(int argc, char **argv, const QString &folder)
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    Report report;
    {
        WindowFixture fixture;
        const QFontInfo applicationFace(QApplication::font());
        report.faces << QStringLiteral("application: ") + applicationFace.family();
        showAndDescribe(QStringLiteral("main"), MainForm, folder, report);
        if (!fixture.connectController(Transport::Tcp)) {
            std::fprintf(stderr, "no controller to connect to\n");
            return 2;
        }
        showAndDescribe(QStringLiteral("configuration"), ComPortForm.get(), folder, report);
        ComPortForm->hide();
        TrackForm->Timer.setInterval(24 * 3600 * 1000);
        showAndDescribe(QStringLiteral("operating"), TrackForm.get(), folder, report);
        auto *engine = new TEngineForm(TrackForm.get());
        showAndDescribe(QStringLiteral("engine"), engine, folder, report);
        engine->hide();
        showAndDescribe(QStringLiteral("packet"), BrakmorPacketForm.get(), folder, report);
        BrakmorPacketForm->hide();
        showAndDescribe(QStringLiteral("volume"), VolumeForm.get(), folder, report);
        VolumeForm->hide();
        showAndDescribe(QStringLiteral("accessory-test"), AccessoryTestForm.get(), folder, report);
        AccessoryTestForm->hide();
        TrackForm->Modified = false;
        TrackForm->hide();
        showAndDescribe(QStringLiteral("service-mode"), ServiceModeForm.get(), folder, report);
        ServiceModeForm->hide();
        // Shown, it starts its run and closes when the run ends: drawn unshown.
        describeWindow(QStringLiteral("multi-cv"), MultiCVForm.get(), folder, report);
        showAndDescribe(QStringLiteral("timetable"), TimeTableForm.get(), folder, report);
        showAndDescribe(QStringLiteral("point-event"), PointEventForm.get(), folder, report);
        PointEventForm->hide();
        showAndDescribe(QStringLiteral("engine-event"), EngineEventForm.get(), folder, report);
        EngineEventForm->hide();
        showAndDescribe(QStringLiteral("time-edit"), TimeEditForm.get(), folder, report);
        TimeEditForm->hide();
        TimeTableForm->hide();
        showAndDescribe(QStringLiteral("communications"), CommDiagForm.get(), folder, report);
        CommDiagForm->hide();
    }
    return writeLines(folder + QStringLiteral("/faces.txt"), report.faces)
            && writeLines(folder + QStringLiteral("/cut.txt"), report.cut)
        ? 0
        : 3;
}

// ---------------------------------------------------------------------------
// The test

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no report: %1)").arg(path)};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The lines of two reports that differ, side by side.
QString differences(const QStringList &expected, const QStringList &actual)
{
    QStringList lines;
    for (qsizetype i = 0; i < std::max(expected.size(), actual.size()) && lines.size() < 40; ++i) {
        const QString a = i < expected.size() ? expected.at(i) : QStringLiteral("(none)");
        const QString b = i < actual.size() ? actual.at(i) : QStringLiteral("(none)");
        if (a != b)
            lines << QStringLiteral("  all fonts: %1\n  Liberation alone: %2").arg(a, b);
    }
    return lines.join(QLatin1Char('\n'));
}

class TestFontsRealDisplay : public QObject
{
    Q_OBJECT

    QTemporaryDir work;
    QString liberation;

    // A fontconfig configuration that knows the Liberation fonts alone, with
    // the machine's rendering rules or none.
    QString configuration(const QString &name, bool withRules)
    {
        QDir().mkpath(work.filePath(name + QStringLiteral("-cache")));
        QString text = QStringLiteral(
            "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
            "<fontconfig>\n  <dir>%1</dir>\n  <cachedir>%2</cachedir>\n")
                           .arg(liberation, work.filePath(name + QStringLiteral("-cache")));
        if (withRules)
            text += QStringLiteral("  <include ignore_missing=\"yes\">%1</include>\n").arg(SystemRules);
        text += QStringLiteral("</fontconfig>\n");
        const QString path = work.filePath(name + QStringLiteral(".conf"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            return {};
        return path;
    }

    // Runs the report with the given fontconfig configuration (none: the
    // machine's own) into a folder of its own.
    QString report(const QString &name, const QString &fontconfigFile)
    {
        const QString folder = work.filePath(name);
        QDir().mkpath(folder);
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!fontconfigFile.isEmpty())
            environment.insert(QStringLiteral("FONTCONFIG_FILE"), fontconfigFile);
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ReportArgument), folder});
        if (!run.waitForFinished(120000)) {
            run.kill();
            run.waitForFinished();
            return {};
        }
        if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
            return {};
        return folder;
    }

    QString full;
    QString alone;
    QString bare;

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        for (const QString &folder : LiberationFolders)
            if (QFileInfo::exists(folder + QStringLiteral("/LiberationSans-Regular.ttf")))
                liberation = folder;
        QVERIFY2(!liberation.isEmpty(), "the Liberation fonts (fonts-liberation) are not installed");
        full = report(QStringLiteral("all-fonts"), {});
        QVERIFY2(!full.isEmpty(), "the report with all fonts failed");
        alone = report(QStringLiteral("liberation"), configuration(QStringLiteral("liberation"), true));
        QVERIFY2(!alone.isEmpty(), "the report with the Liberation fonts alone failed");
        bare = report(QStringLiteral("bare"), configuration(QStringLiteral("bare"), false));
        QVERIFY2(!bare.isEmpty(), "the report with the Liberation fonts and no rules failed");
        // The reports and pictures can be kept to be looked at.
        if (qEnvironmentVariableIsSet("BRAKMOR_KEEP_FONT_REPORTS")) {
            work.setAutoRemove(false);
            qInfo("font reports kept in %s", qPrintable(work.path()));
        }
    }

    // Each widget is drawn in a face of the program's package, named or
    // not: nothing comes from a face the machine happens to have.
    void everyFaceIsTheProgramsOwn()
    {
        const QStringList faces = readLines(full + QStringLiteral("/faces.txt"));
        QVERIFY(faces.size() > 100);
        QStringList strangers;
        for (const QString &line : faces)
            if (!line.section(QStringLiteral(": "), 1).startsWith(QStringLiteral("Liberation ")))
                strangers << line;
        QVERIFY2(strangers.isEmpty(), qPrintable(strangers.join(QLatin1Char('\n'))));
    }

    void theFacesAreTheSameWithTheLiberationFontsAlone_data()
    {
        QTest::addColumn<QString>("run");
        QTest::newRow("the machine's rules") << QStringLiteral("liberation");
        QTest::newRow("no rules at all") << QStringLiteral("bare");
    }

    void theFacesAreTheSameWithTheLiberationFontsAlone()
    {
        QFETCH(QString, run);
        const QStringList expected = readLines(full + QStringLiteral("/faces.txt"));
        const QStringList actual = readLines(work.filePath(run) + QStringLiteral("/faces.txt"));
        QVERIFY2(expected == actual, qPrintable(differences(expected, actual)));
    }

    // Under the same rendering rules, every window is drawn pixel for pixel
    // the same.
    void theWindowsLookTheSameWithTheLiberationFontsAlone()
    {
        const QStringList pictures = QDir(full).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        QVERIFY(pictures.size() >= 14);
        QStringList different;
        for (const QString &picture : pictures) {
            const QImage expected(full + QLatin1Char('/') + picture);
            const QImage actual(alone + QLatin1Char('/') + picture);
            if (expected.isNull() || expected != actual)
                different << picture;
        }
        QVERIFY2(different.isEmpty(),
            qPrintable(QStringLiteral("drawn differently: ") + different.join(QStringLiteral(", "))));
    }

    // No caption is wider than the room its widget gives it.
    void noCaptionIsCut_data()
    {
        QTest::addColumn<QString>("run");
        QTest::newRow("all fonts") << QStringLiteral("all-fonts");
        QTest::newRow("Liberation alone") << QStringLiteral("liberation");
        QTest::newRow("no rules at all") << QStringLiteral("bare");
    }

    void noCaptionIsCut()
    {
        QFETCH(QString, run);
        const QStringList cut = readLines(work.filePath(run) + QStringLiteral("/cut.txt"));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
};

} // namespace

int main(int argc, char **argv)
{
    // The report runs on the display of the test that started it.
    if (argc == 3 && std::strcmp(argv[1], ReportArgument) == 0) {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        int count = 1;
        return writeReport(count, argv, folder);
    }
    return RunOnVirtualDisplay(argc, argv, []() -> QObject * { return new TestFontsRealDisplay; });
}

#include "test_fonts_real_display.moc"
