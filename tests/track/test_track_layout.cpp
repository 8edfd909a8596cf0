// The operating window saving and loading its layout settings file against
// a scripted controller over loopback TCP: the file dialogs as asked for,
// the questions and warnings, what a load rebuilds, and the failures that
// must leave the window working (a file that cannot be written or read).

#include "commport.h"
#include "coordinates.h"
#include "eng_form.h"
#include "ini_file.h"
#include "layout_file.h"
#include "text_file.h"
#include "track_control.h"
#include "track_form.h"
#include "track_window_test.h"
#include "ui_track_form.h"
#include "unusual_files.h"
#include "window_fixture.h"
#include "windows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Common::FileDialogRequest;
using Common::IniFile;
using Track::TrackControl;

namespace {

// Truncates, so a name written twice holds only the newer text. A failed open fails the test
// through QVERIFY, which returns from this helper only, so the caller goes on and its later checks
// fail as well.
void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Gives an empty array for a missing file or a folder, so a `contains` check on it fails and does
// not stop the run.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// init gives each test a fresh fixture and temporary folder, and cleanup closes the window and
// drops both. No file, recorded send or expected dialog carries over from one test into the next.
class TestTrackLayout : public QObject
{
    Q_OBJECT

private:
    // Owns the scripted controller, the recorder of what the window sends, and the queue of
    // answers the dialogs are given. It is made again for every test.
    std::unique_ptr<WindowFixture> fixture;
    // Every file a test writes or names is placed here, and it goes when the pointer is reset in
    // cleanup.
    std::unique_ptr<QTemporaryDir> dir;

    // Reaches the generated widgets of the open window, so it is valid only between `open()` and
    // cleanup.
    Ui::TTrackForm &ui() { return *TrackForm->form(); }
    QString path(const QString &name) const { return dir->filePath(name); }

    // Opens the window over loopback TCP against a controller that answers with the given
    // settings. If the open failed, the tick is skipped. Otherwise one tick runs, and the recorder
    // is then cleared so a test sees only the sends it causes itself.
    void open(const QByteArray &settings = WindowFixture::DefaultSettings)
    {
        TrackWindowTest::openWindow(
            *fixture, Transport::Tcp, ScriptedController::answering(WindowFixture::DefaultVersion, settings));
        if (QTest::currentTestFailed())
            return;
        TrackWindowTest::tickWindow(*fixture);
        fixture->recorder.clear();
    }

    // The new window's own timer is turned off, so only the explicit tick below drives it.
    // `serve()` lets the scripted controller answer what that tick sent before the test goes on.
    TEngineForm *engineWindow(TEngineAddress address, const QString &title)
    {
        TEngineForm *window = TrackForm->CreateEngineWindow(address, title);
        window->setTimerEnabled(false);
        TrackForm->TimerTimer();
        fixture->serve();
        return window;
    }

    // Follows the order of `EngineButtons`, which the load tests show is the file's order: `Eng_1`
    // first.
    QStringList buttonLabels() const
    {
        QStringList labels;
        for (const QPushButton *button : TrackForm->EngineButtons)
            labels.append(TTrackForm::EngineButtonLabel(button));
        return labels;
    }

    // These are the three states a save or load must end in, whether it succeeded, was cancelled
    // or failed: the main timer runs again, the engine windows are no longer parked, and no layout
    // file operation is still in progress.
    void verifyWorking()
    {
        QVERIFY(TrackForm->Timer.isActive());
        QVERIFY(!TrackForm->EngineWindowsParked());
        QVERIFY(!TrackForm->LayoutFileBusy());
    }

    // Checks that every answer queued for the dialogs was used by the time this is called.
    void verifyDialogs() { TrackWindowTest::verifyDialogsAnswered(*fixture); }

    // Writes the file and loads it with "Load Settings", as the operator
    // would; the load must end with the warning given, if any.
    void load(const QString &name, const QByteArray &text, const QString &warning = {})
    {
        // The answers are queued before the click, because the dialogs come up inside the click's
        // handler and take their answers from the queue. With no warning given, none is queued.
        writeFile(path(name), text);
        fixture->dialogs.expectOpenFile(path(name));
        if (!warning.isEmpty())
            fixture->dialogs.expectMessage(MsgKind::Warning, warning, MsgButtons::Ok);
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
    }

    // Queues only the save dialog. Tests that expect an error after the save queue it themselves
    // and click the button directly.
    void save(const QString &name)
    {
        fixture->dialogs.expectSaveFile(path(name));
        QTest::mouseClick(ui().btnSaveSettings, Qt::LeftButton);
    }

    // A plan of one colour, of the given pixel size.
    QString picture(const QSize &size)
    {
        // Always named `plan.png`, so a second call overwrites the first. An empty string is
        // returned when the image cannot be saved, and every caller checks for it.
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString file = path(QStringLiteral("plan.png"));
        return image.save(file) ? file : QString();
    }

    // The layout file's text as a save would write it now.
    static QByteArray layoutText()
    {
        // Uses the same `WriteLayout` a save uses but stays in memory. A test can then measure the
        // exact byte size a save would write, without any dialog.
        IniFile ini;
        WriteLayout(ini, TrackForm->CurrentLayout());
        return ini.toText();
    }

    // Labels every function of every engine address with its own label of
    // length characters, plus one more character on the first extra ones.
    static void labelEveryFunction(int length, qsizetype extra = 0)
    {
        // `n` counts slots across all addresses, with address 1's functions first. Example: with
        // extra = 2, functions 0 and 1 of address 1 get length + 1 characters and every other slot
        // gets length.
        qsizetype n = 0;
        for (int address = 1; address <= MaxLongEngineAddress; ++address) {
            for (int function = 0; function < TTrackForm::FunctionCount; ++function, ++n)
                TrackForm->Engines.SetFunctionLabel(
                    address, function, QString(length + (n < extra ? 1 : 0), QLatin1Char('x')));
        }
    }

    // The product is taken in `qsizetype`, so it compares directly with file sizes and label
    // counts.
    static constexpr qsizetype FunctionSlots = qsizetype(MaxLongEngineAddress) * TTrackForm::FunctionCount;

private slots:
    void init()
    {
        // The folder is checked at once, so a test never runs without a place for its files.
        fixture = std::make_unique<WindowFixture>();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void cleanup()
    {
        // The window is closed before the dialog queue is checked and before the fixture and
        // folder it uses are dropped.
        TrackWindowTest::closeUnsaved();
        verifyDialogs();
        fixture.reset();
        dir.reset();
    }

    // An empty path answers a file dialog as cancelled, so neither button touches any file. Only
    // the recorded requests and the tooltips are checked.
    void theFileDialogsAsAskedFor()
    {
        open();
        fixture->dialogs.expectSaveFile(QString());
        QTest::mouseClick(ui().btnSaveSettings, Qt::LeftButton);
        fixture->dialogs.expectOpenFile(QString());
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);

        // The requests are kept in the order they were made: the save dialog's first, then the
        // load dialog's.
        const QList<FileDialogRequest> &requests = fixture->dialogs.fileRequests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].title, QStringLiteral("Save Settings To File"));
        // The save and load filters and default extensions are pinned here exactly as each dialog
        // asks for them.
        QCOMPARE(requests[0].filter, QStringLiteral("BRAKMOR Settings Files (*.dsf);;All Files (*)"));
        QCOMPARE(requests[0].defaultExt, QStringLiteral("dsf"));
        QCOMPARE(requests[1].title, QStringLiteral("Load Settings"));
        QCOMPARE(requests[1].filter, QStringLiteral("BRAKMOR Settings File (*.dsf);;All Files (*)"));
        QCOMPARE(requests[1].defaultExt, QStringLiteral("dcc"));
        QCOMPARE(ui().btnSaveSettings->toolTip(), QStringLiteral("Save Settings To File"));
        QCOMPARE(ui().btnLoadSettings->toolTip(), QStringLiteral("Load Settings From File"));
        verifyWorking();
    }

    // Writes one label, one colour and one engine window, then checks that each one reaches the
    // file under its section and key.
    void aSaveWritesTheLayoutAndClearsModified()
    {
        open();
        TrackForm->Engines.SetFunctionLabel(3, 5, QStringLiteral("Whistle"));
        // Index 2 is F2, which is read back below as the key `F2_Colour`.
        TrackForm->FunctionOnColour[2] = QColor(Qt::red);
        TEngineForm *window = engineWindow(7, QStringLiteral("Seven"));
        window->move(120, 90);
        TrackForm->Modified = true;
        // The recorder is cleared after the engine window's own traffic, so the check at the end
        // covers only what the save itself sent.
        fixture->recorder.clear();

        fixture->dialogs.expectSaveFile(path(QStringLiteral("a.dsf")));
        QTest::mouseClick(ui().btnSaveSettings, Qt::LeftButton);

        const IniFile ini(path(QStringLiteral("a.dsf")));
        QCOMPARE(ini.readString(QStringLiteral("Functions"), QStringLiteral("F5_Label_Eng_3"), {}),
            QStringLiteral("Whistle"));
        // Colours are written with red in the low byte. Red is stored as 255, and F1's default
        // lime is stored as 65280, which is 0x00FF00.
        QCOMPARE(ini.readInteger(QStringLiteral("Functions"), QStringLiteral("F2_Colour"), 0), 255);
        QCOMPARE(ini.readInteger(QStringLiteral("Functions"), QStringLiteral("F1_Colour"), 0), 65280);
        QCOMPARE(ini.readInteger(QStringLiteral("Window"), QStringLiteral("Width"), 0), TrackForm->width());
        QCOMPARE(ini.readInteger(QStringLiteral("Engine_Window_0"), QStringLiteral("Address"), 0), 7);
        QCOMPARE(ini.readString(QStringLiteral("Engine_Window_0"), QStringLiteral("Title"), {}), QStringLiteral("Seven"));
        QCOMPARE(ini.readInteger(QStringLiteral("Engine_Window_0"), QStringLiteral("Left"), 0), 120);
        QCOMPARE(ini.readInteger(QStringLiteral("Engine_Window_0"), QStringLiteral("Top"), 0), 90);
        QCOMPARE(ini.readInteger(QStringLiteral("Engine_Forms"), QStringLiteral("Count"), 0), 1);
        // Only the one label that was set is written. Labels still at their default get no key.
        QCOMPARE(ini.keys(QStringLiteral("Functions")).filter(QStringLiteral("_Label_Eng_")).size(), 1);
        QVERIFY(!TrackForm->Modified);
        QCOMPARE(window->pos(), QPoint(120, 90));
        verifyWorking();
        // The dialogs stop the tick; nothing went to the controller.
        QVERIFY(fixture->recorder.sends.isEmpty());
    }

    // The save is aimed at a path that cannot be written, and the test checks that everything
    // around the save survives the error.
    void aFailedWriteIsReportedAndKeepsModified()
    {
        open();
        TEngineForm *window = engineWindow(7, QStringLiteral("Seven"));
        window->move(120, 90);
        TrackForm->Modified = true;
        // A folder of that name: the file cannot be put there.
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("taken.dsf")));
        // This exact path appears in the error text, so the message expectation is built from it.
        const QString target = path(QStringLiteral("taken.dsf"));
        fixture->dialogs.expectSaveFile(target);
        fixture->dialogs.expectMessage(
            MsgKind::Error, QStringLiteral("Cannot write settings file: ") + target, MsgButtons::Ok);
        QTest::mouseClick(ui().btnSaveSettings, Qt::LeftButton);
        // A write that failed leaves Modified set, so the layout is still counted as unsaved.
        QVERIFY(TrackForm->Modified);
        QCOMPARE(window->pos(), QPoint(120, 90));
        // The save stops the engine windows while its dialogs are up. This checks that the failure
        // path starts the window's timer again and leaves it where it was.
        QVERIFY(window->timerEnabled());
        verifyWorking();
    }

    // The window starts with two engine windows and some per-engine settings, then loads a file
    // that names none of them. What was there must go, and only the file's contents must be shown.
    void aLoadRebuildsTheLayout()
    {
        open();
        engineWindow(9, QStringLiteral("Nine"));
        engineWindow(10, QStringLiteral("Ten"));
        TrackForm->Engines.SetFunctionLabel(4, 1, QStringLiteral("Old"));
        TrackForm->Engines.SetVolume(4, 7);
        // The file sets the window's frame, two engine buttons, a panel width of 30, F3's colour,
        // a label for engine 3, and one engine window.
        writeFile(path(QStringLiteral("b.dsf")),
            "[Window]\nWidth=640\nHeight=480\nTop=11\nLeft=13\n"
            "[Engine]\nCount=2\n[Eng_1]\nSteps=128\nLabel=Big\nAddress=66\n[Eng_2]\nSteps=28\nLabel=Small\nAddress=3\n"
            "[Functions]\nPanelSize=30\nF3_Colour=255\nF1_Label_Eng_3=Bell\n"
            "[Engine_Window_0]\nAddress=5\nTop=40\nLeft=50\nTitle=Five\n[Engine_Forms]\nCount=1\n");
        fixture->dialogs.expectOpenFile(path(QStringLiteral("b.dsf")));
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);

        QCOMPARE(TrackForm->size(), QSize(640, 480));
        // Left=13 and Top=11 become the point (13, 11).
        QCOMPARE(TrackForm->pos(), QPoint(13, 11));
        QCOMPARE(buttonLabels(), (QStringList {QStringLiteral("Big"), QStringLiteral("Small")}));
        QCOMPARE(TTrackForm::Tag(TrackForm->EngineButtons[0]), 66);
        QCOMPARE(TrackForm->EngineButtons[0]->toolTip(), QStringLiteral("Address 66"));
        // The steps in the file are stored as these mode characters: 128 becomes 'j' and 28
        // becomes 'y'.
        QCOMPARE(TrackForm->Engines.SpeedStepMode(66), 'j');
        QCOMPARE(TrackForm->Engines.SpeedStepMode(3), 'y');
        // Engine 4 was not in the file, so its label and volume go back to their defaults. A load
        // clears what the file does not restate.
        QCOMPARE(TrackForm->Engines.FunctionLabel(4, 1), QStringLiteral("F1"));
        QCOMPARE(TrackForm->Engines.Volume(4), std::uint8_t(0));
        QCOMPARE(TrackForm->Engines.FunctionLabel(3, 1), QStringLiteral("Bell"));
        // The panel shows engine 3: its labels, the new width and colour.
        QCOMPARE(ui().pnF1->text(), QStringLiteral("Bell"));
        QCOMPARE(ui().pnF1->width(), 30);
        QCOMPARE(ui().pnF28->width(), 30);
        QCOMPARE(TrackForm->FunctionOnColour[3], QColor(Qt::red));
        // F2 is absent from the file, so its colour returns to the default lime rather than
        // keeping its earlier value.
        QCOMPARE(TrackForm->FunctionOnColour[2], QColor(TTrackForm::Lime));
        // The two windows went, the file's one came.
        QCOMPARE(TrackForm->EngineWindows.size(), 1);
        QCOMPARE(TrackForm->EngineWindows[0]->engineAddress(), TEngineAddress(5));
        QCOMPARE(TrackForm->EngineWindows[0]->title(), QStringLiteral("Five"));
        QVERIFY(TrackForm->EngineWindows[0]->isVisible());
        QCOMPARE(TrackForm->EngineWindows[0]->pos(), QPoint(50, 40));
        QVERIFY(!TrackForm->Modified);
        verifyWorking();

        // A loaded button selects its engine like any other.
        QTest::mouseClick(TrackForm->EngineButtons[0], Qt::LeftButton);
        // Engine 66 has no labels of its own, so F1 shows its default text.
        QCOMPARE(ui().pnEngAddress->text(), QStringLiteral("66"));
        QCOMPARE(ui().pnF1->text(), QStringLiteral("F1"));

        // Saved again at once: the pending modes are still their steps.
        fixture->dialogs.expectSaveFile(path(QStringLiteral("c.dsf")));
        QTest::mouseClick(ui().btnSaveSettings, Qt::LeftButton);
        const IniFile again(path(QStringLiteral("c.dsf")));
        QCOMPARE(again.readInteger(QStringLiteral("Eng_1"), QStringLiteral("Steps"), 0), 128);
        QCOMPARE(again.readInteger(QStringLiteral("Eng_2"), QStringLiteral("Steps"), 0), 28);
    }

    // With the controller set for 7-bit addresses, 200 and 3000 are out of range and 3 is in
    // range.
    void addressesOutsideTheControllersRangeAreListed()
    {
        open();
        writeFile(path(QStringLiteral("d.dsf")),
            "[Engine]\nCount=3\n[Eng_1]\nLabel=A\nAddress=200\n[Eng_2]\nLabel=In & Out\nAddress=3\n"
            "[Eng_3]\nLabel=B\nAddress=3000\n");
        fixture->dialogs.expectOpenFile(path(QStringLiteral("d.dsf")));
        // Only out-of-range labels are named, in file order and separated by single spaces. The
        // lines end with CR LF. "In & Out" is in range, so it is not named.
        fixture->dialogs.expectMessage(MsgKind::Warning,
            QStringLiteral("The controller is set for 7 bit addressing.\r\n"
                           "There are addresses loaded outside this range:\r\nA B"),
            MsgButtons::Ok);
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        QCOMPARE(buttonLabels(), (QStringList {QStringLiteral("A"), QStringLiteral("In & Out"), QStringLiteral("B")}));
        verifyWorking();
        // The label goes back to the file as it came.
        fixture->dialogs.expectSaveFile(path(QStringLiteral("d2.dsf")));
        QTest::mouseClick(ui().btnSaveSettings, Qt::LeftButton);
        // The ampersand is written back unchanged in the saved label.
        QVERIFY(contents(path(QStringLiteral("d2.dsf"))).contains("Label=In & Out\n"));
    }

    // The load accepts addresses that no engine can have, but they get no entry in any table.
    void anAddressNoEngineCanHaveIsLoadedButIndexesNothing()
    {
        // The controller's answer given here is what makes the window use 14-bit addressing, and
        // 10239 becomes the highest address.
        open(QByteArray("CST:0:128:L:0:3:0:0:2000:3200:0"));
        QCOMPARE(ComPortForm->MaxEngineAddress, 10239);
        writeFile(path(QStringLiteral("n.dsf")),
            "[Engine]\nCount=2\n[Eng_1]\nLabel=Far\nAddress=20000\nSteps=128\n"
            "[Eng_2]\nLabel=Zero\nAddress=0\nSteps=128\n");
        fixture->dialogs.expectOpenFile(path(QStringLiteral("n.dsf")));
        // Both 20000, which is above 10239, and 0 are named, in file order.
        fixture->dialogs.expectMessage(MsgKind::Warning,
            QStringLiteral("The controller is set for 14 bit addressing.\r\n"
                           "There are addresses loaded outside this range:\r\nFar Zero"),
            MsgButtons::Ok);
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        QCOMPARE(buttonLabels(), (QStringList {QStringLiteral("Far"), QStringLiteral("Zero")}));
        // No table holds a mode for them, so they are saved with 28 steps.
        fixture->dialogs.expectSaveFile(path(QStringLiteral("o.dsf")));
        QTest::mouseClick(ui().btnSaveSettings, Qt::LeftButton);
        const IniFile saved(path(QStringLiteral("o.dsf")));
        QCOMPARE(saved.readInteger(QStringLiteral("Eng_1"), QStringLiteral("Address"), 0), 20000);
        // The file said Steps=128 for both engines, but 28 is written back for each.
        QCOMPARE(saved.readInteger(QStringLiteral("Eng_1"), QStringLiteral("Steps"), 0), 28);
        QCOMPARE(saved.readInteger(QStringLiteral("Eng_2"), QStringLiteral("Steps"), 0), 28);
    }

    void anOversizeWindowFillsTheScreen()
    {
        open();
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        // The width is one pixel wider than the primary screen.
        writeFile(path(QStringLiteral("e.dsf")),
            QStringLiteral("[Window]\nWidth=%1\nHeight=300\nTop=50\nLeft=60\n").arg(screen.width() + 1).toLatin1());
        fixture->dialogs.expectOpenFile(path(QStringLiteral("e.dsf")));
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        // An oversize width overrides the file's Top, Left and Height: the window is placed at the
        // origin and fills the whole screen.
        QCOMPARE(TrackForm->pos(), QPoint(0, 0));
        QCOMPARE(TrackForm->size(), screen);
    }

    // The image path names a file that was never made, and the load reports it without stopping.
    void aMissingPictureIsReported()
    {
        open();
        const QString picture = path(QStringLiteral("gone.png"));
        writeFile(path(QStringLiteral("f.dsf")), ("[Track]\nImage=" + picture + "\n").toUtf8());
        fixture->dialogs.expectOpenFile(path(QStringLiteral("f.dsf")));
        fixture->dialogs.expectMessage(
            MsgKind::Warning, QStringLiteral("Cannot find track image file: ") + picture, MsgButtons::Ok);
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        // Apart from the picture, the rest of the load goes on, and verifyWorking then checks that
        // the window resumed.
        QVERIFY(TrackForm->TrackImageFile.isEmpty());
        verifyWorking();
    }

    void aFileThatCannotBeReadLeavesTheLayout()
    {
        open();
        TEngineForm *window = engineWindow(7, QStringLiteral("Seven"));
        window->move(120, 90);
        TrackForm->Engines.SetFunctionLabel(3, 1, QStringLiteral("Kept"));
        // A folder under the file's name can be chosen in the dialog but cannot be read as a file.
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder.dsf")));
        const QString source = path(QStringLiteral("folder.dsf"));
        fixture->dialogs.expectOpenFile(source);
        fixture->dialogs.expectMessage(
            MsgKind::Error, QStringLiteral("Cannot read settings file: ") + source, MsgButtons::Ok);
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        // The window list is compared by pointer, so the very same window must survive; a copy
        // made again would not pass.
        QCOMPARE(TrackForm->EngineWindows, QList<TEngineForm *> {window});
        QCOMPARE(window->pos(), QPoint(120, 90));
        QCOMPARE(TrackForm->Engines.FunctionLabel(3, 1), QStringLiteral("Kept"));
        verifyWorking();
    }

    // A file that is not what it claims to be is refused whole, before
    // anything of the layout on the screen goes: a FIFO or a device (which
    // would block or never end), a file past the size limit, and a file
    // with none of the layout's sections.
    void aRefusedFileLeavesTheLayout_data()
    {
        // `kind` tells `UnusualFiles::make` what to create. `message` is the start of the error,
        // and the path is appended to it in the test.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("FIFO") << "fifo"
                              << "Cannot read settings file: ";
        QTest::newRow("endless device") << "/dev/zero"
                                        << "Cannot read settings file: ";
        QTest::newRow("past the size limit") << "large"
                                             << "Cannot read settings file: ";
        QTest::newRow("random bytes") << "random"
                                      << "Not a settings file: ";
        QTest::newRow("keys without a section of the layout") << "keys"
                                                              << "Not a settings file: ";
    }

    // The layout on screen is given a point control, a function label, an engine window and the
    // modified flag. Each one must be untouched after the refusal.
    void aRefusedFileLeavesTheLayout()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        open();
        // The point control is made by a real load. With no Y key it lands at Y=100, the same
        // default the empty-section test shows.
        load(QStringLiteral("kept.dsf"), "[Point_Control]\nCount=1\n[Point_1]\nX=40\n");
        QCOMPARE(TrackForm->PointControls.size(), 1);
        TrackForm->Engines.SetFunctionLabel(3, 1, QStringLiteral("Kept"));
        // The window is made without a tick and its timer is turned off, so nothing it sends comes
        // between the steps below.
        TEngineForm *kept = TrackForm->CreateEngineWindow(8, QStringLiteral("Eight"));
        kept->setTimerEnabled(false);
        kept->move(100, 60);
        // With Modified set, the load first asks whether to save.
        TrackForm->Modified = true;

        // Sections a layout has, in a file past the limit.
        const QString source = UnusualFiles::make(
            kind, path(QStringLiteral("refused.dsf")), "[Window]\nWidth=640\n", MaxReadFileSize);
        // An empty path means the kind could not be made here, for example a FIFO where FIFOs are
        // not supported.
        QVERIFY(!source.isEmpty());
        // The answers are queued in the order the load asks: the save question answered No, so
        // nothing is written, then the file dialog, then the error for the chosen file.
        fixture->dialogs.expectMessage(MsgKind::Confirmation,
            QStringLiteral("Save current settings before loading ?"), MsgButtons::YesNo, MsgResult::No);
        fixture->dialogs.expectOpenFile(source);
        fixture->dialogs.expectMessage(MsgKind::Error, message + source, MsgButtons::Ok);
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);

        QCOMPARE(TrackForm->EngineWindows, QList<TEngineForm *> {kept});
        QCOMPARE(kept->pos(), QPoint(100, 60));
        QCOMPARE(TrackForm->PointControls.size(), 1);
        QCOMPARE(TrackForm->PointControls.value(0)->pos(), QPoint(40, 100));
        QCOMPARE(TrackForm->Engines.FunctionLabel(3, 1), QStringLiteral("Kept"));
        // A refused file does not count as a load, so the layout stays unsaved.
        QVERIFY(TrackForm->Modified);
        verifyWorking();
    }

    // Image_Width and Image_Height are the picture's zoom: shown only within
    // the bounds the picture may be shown at (eight times its own size on
    // each side), so that painting it stretched can never ask for
    // gigabytes. A zoom past them comes down to the largest of its aspect
    // within them, said once; a size no picture was shown at gives its own.
    void thePicturesSizeFromTheFileIsBounded_data()
    {
        // `keys` is added under `[Track]` after the image line. `shown` is the expected size of
        // the picture area, and an empty `warning` means no warning is expected.
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QString>("warning");
        const QString reduced = QStringLiteral("The track picture was saved at %1, larger than it may be shown: "
                                               "its zoom was reduced to %2, and its controls moved with it.");
        // This is inside the 320 x 240 bound of the 40 x 30 picture, so it is kept as saved.
        QTest::newRow("zoomed in") << QByteArray("Image_Width=300\nImage_Height=200\n") << QSize(300, 200)
                                   << QString();
        QTest::newRow("eight times") << QByteArray("Image_Width=320\nImage_Height=240\n") << QSize(320, 240)
                                     << QString();
        // The width 321 passes the bound of 320. Keeping the aspect, the height becomes 240 × 320
        // / 321 = 239.25, which comes down to 239.
        QTest::newRow("beyond eight times") << QByteArray("Image_Width=321\nImage_Height=240\n") << QSize(320, 239)
                                            << reduced.arg(QStringLiteral("321 x 240"), QStringLiteral("320 x 239"));
        // Unlike the 20000 square below, this falls back to the picture's own 40 x 30 without any
        // warning.
        QTest::newRow("largest int") << QByteArray("Image_Width=2147483647\nImage_Height=2147483647\n")
                                     << QSize(40, 30) << QString();
        // A square must fit both 320 and 240, so the 240 limit wins and the result is 240 x 240.
        QTest::newRow("20000 square")
            << QByteArray("Image_Width=20000\nImage_Height=20000\n") << QSize(240, 240)
            << reduced.arg(QStringLiteral("20000 x 20000"), QStringLiteral("240 x 240"));
        // A zero width, or the negatives in the next row, give the picture's own size and no
        // warning.
        QTest::newRow("zero") << QByteArray("Image_Width=0\nImage_Height=200\n") << QSize(40, 30) << QString();
        QTest::newRow("negative") << QByteArray("Image_Width=-300\nImage_Height=-200\n") << QSize(40, 30)
                                  << QString();
    }

    void thePicturesSizeFromTheFileIsBounded()
    {
        QFETCH(QByteArray, keys);
        QFETCH(QSize, shown);
        QFETCH(QString, warning);
        open();
        // At 40 x 30, eight times on each side is 320 x 240, which is the bound every row is
        // judged against.
        const QString plan = picture(QSize(40, 30));
        QVERIFY(!plan.isEmpty());
        load(QStringLiteral("p.dsf"), "[Track]\nImage=" + plan.toUtf8() + "\n" + keys, warning);
        QCOMPARE(TrackForm->TrackImageFile, plan);
        QCOMPARE(ui().imTrack->size(), shown);
        // It paints.
        QVERIFY(!ui().imTrack->grab().isNull());
        verifyWorking();
    }

    // A FIFO named as the picture would hold the load for ever.
    void aPictureThatIsNoRegularFileIsReported()
    {
        // The image line names a FIFO, so reading it would never end. The load must refuse it,
        // report it and go on.
        open();
        const QString fifo = path(QStringLiteral("track.png"));
        // Where FIFOs cannot be made, this fails the test instead of going on without one.
        QVERIFY(UnusualFiles::makeFifo(fifo));
        writeFile(path(QStringLiteral("q.dsf")),
            "[Track]\nImage=" + fifo.toUtf8() + "\n[Point_Control]\nCount=0\n");
        fixture->dialogs.expectOpenFile(path(QStringLiteral("q.dsf")));
        fixture->dialogs.expectMessage(
            MsgKind::Warning, QStringLiteral("Cannot read track image file: ") + fifo, MsgButtons::Ok);
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        QVERIFY(TrackForm->TrackImageFile.isEmpty());
        QCOMPARE(ui().imTrack->size(), QSize(544, 504));
        verifyWorking();
    }

    // A count is a claim, bounded by the sections (or keys) the file holds:
    // a few bytes can no longer make thousands of controls or windows.
    void countsAreBoundedByWhatTheFileHolds_data()
    {
        // Each count is the number of that kind of object the load should leave. `functionButtons`
        // is checked only when a window opened.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("packets");
        QTest::addColumn<int>("engines");
        QTest::addColumn<int>("windows");
        QTest::addColumn<int>("functionButtons");
        // The count claims about 2^31 windows with no section behind it, so no window opens.
        QTest::newRow("engine windows")
            << QByteArray("[Engine_Forms]\nCount=2147483647\n") << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("points") << QByteArray("[Point_Control]\nCount=2147483647\n[Point_1]\nX=5\n") << 1 << 0
                                << 0 << 0 << 0;
        QTest::newRow("packets") << QByteArray("[Packet_Control]\nCount=2147483647\n[Packet_1]\nPQ=H\n") << 0
                                 << 1 << 0 << 0 << 0;
        QTest::newRow("engine buttons")
            << QByteArray("[Engine]\nCount=2147483647\n[Eng_1]\nLabel=A\n") << 0 << 0 << 1 << 0 << 0;
        // The window's section claims a huge number of buttons but holds only two captions, so two
        // buttons are made.
        QTest::newRow("an engine window's buttons")
            << QByteArray("[Engine_Forms]\nCount=2147483647\n[Engine_Window_0]\nButtons=2147483647\n"
                          "Button_1_Caption=F2\nButton_2_Caption=F3\n")
            << 0 << 0 << 0 << 1 << 2;
    }

    void countsAreBoundedByWhatTheFileHolds()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, points);
        QFETCH(int, packets);
        QFETCH(int, engines);
        QFETCH(int, windows);
        QFETCH(int, functionButtons);
        open();
        load(QStringLiteral("c.dsf"), text);
        QCOMPARE(TrackForm->PointControls.size(), points);
        QCOMPARE(TrackForm->PacketControls.size(), packets);
        QCOMPARE(TrackForm->EngineButtons.size(), engines);
        QCOMPARE(TrackForm->EngineWindows.size(), windows);
        // The function buttons are checked only when a window opened; otherwise index 0 would not
        // exist.
        if (windows > 0)
            QCOMPARE(int(TrackForm->EngineWindows[0]->functionButtons().size()), functionButtons);
        verifyWorking();
    }

    // Positions of 2147483647 would overflow as soon as a size is added
    // (the scroll range, keeping a window on the screen): they are clamped
    // to what a window can take first.
    void positionsBeyondAnyWindowAreClamped()
    {
        // These are the extreme int values for the main window, one point, one packet and one
        // engine window.
        open();
        load(QStringLiteral("x.dsf"),
            "[Window]\nTop=2147483647\nLeft=-2147483648\n"
            "[Point_Control]\nCount=1\n[Point_1]\nX=2147483647\nY=2147483647\n"
            "[Packet_Control]\nCount=1\n[Packet_1]\nX=-2147483648\nY=2147483647\n"
            "[Engine_Forms]\nCount=1\n[Engine_Window_0]\nTop=2147483647\nLeft=2147483647\n");
        // The point and packet coordinates are clamped to ±MaxCoordinate and keep their signs.
        QCOMPARE(TrackForm->PointControls.value(0)->pos(), QPoint(MaxCoordinate, MaxCoordinate));
        QCOMPARE(TrackForm->PacketControls.value(0)->pos(), QPoint(-MaxCoordinate, MaxCoordinate));
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        TEngineForm *window = TrackForm->EngineWindows.value(0);
        QVERIFY(window);
        // An engine window beyond the screen is brought back with its lower right corner on the
        // screen's lower right corner.
        QCOMPARE(window->pos(), QPoint(screen.width() - window->width(), screen.height() - window->height()));
        verifyWorking();
    }

    void aCancelledLoadChangesNothing()
    {
        // Answering No and then cancelling the file dialog must change nothing: not the window,
        // its position or the flag.
        open();
        TEngineForm *window = engineWindow(7, QStringLiteral("Seven"));
        window->move(120, 90);
        TrackForm->Modified = true;
        fixture->dialogs.expectMessage(MsgKind::Confirmation, QStringLiteral("Save current settings before loading ?"),
            MsgButtons::YesNo, MsgResult::No);
        fixture->dialogs.expectOpenFile(QString());
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        QVERIFY(TrackForm->Modified);
        QCOMPARE(TrackForm->EngineWindows, QList<TEngineForm *> {window});
        QCOMPARE(window->pos(), QPoint(120, 90));
        verifyWorking();
    }

    void yesSavesFirstAndACancelledOpenKeepsTheLayout()
    {
        // Answering Yes runs a full save first, with its own dialog, before the load's file dialog
        // comes up.
        open();
        TrackForm->Engines.SetFunctionLabel(3, 2, QStringLiteral("Horn"));
        TrackForm->Modified = true;
        fixture->dialogs.expectMessage(MsgKind::Confirmation, QStringLiteral("Save current settings before loading ?"),
            MsgButtons::YesNo, MsgResult::Yes);
        // The save dialog's answer is queued between the question and the open dialog, which is
        // the order the load asks for them.
        fixture->dialogs.expectSaveFile(path(QStringLiteral("g.dsf")));
        fixture->dialogs.expectOpenFile(QString());
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        QVERIFY(contents(path(QStringLiteral("g.dsf"))).contains("F2_Label_Eng_3=Horn\n"));
        QCOMPARE(TrackForm->Engines.FunctionLabel(3, 2), QStringLiteral("Horn"));
        // The save cleared the flag even though the load after it was cancelled.
        QVERIFY(!TrackForm->Modified);
        verifyWorking();
    }

    void noSecondSaveOrLoadInsideOne()
    {
        // This lambda runs while the save question is on screen, so both clicks happen inside the
        // load already running.
        open();
        TrackForm->Modified = true;
        fixture->dialogs.expectMessage(MsgKind::Confirmation, QStringLiteral("Save current settings before loading ?"),
            MsgButtons::YesNo, MsgResult::No, [] {
                // Neither starts: no file dialog is asked for here.
                TrackForm->btnSaveSettingsClick();
                TrackForm->btnLoadSettingsClick();
            });
        fixture->dialogs.expectOpenFile(QString());
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        // The only recorded request is the one load's open dialog, so the nested save and load
        // asked for none.
        QCOMPARE(fixture->dialogs.fileRequests().size(), 1);
        verifyWorking();
    }

    void pointAndPacketControlsWithEmptySectionsTakeTheDefaults()
    {
        open();
        // All three sections exist but have no keys, so every value comes from the defaults.
        writeFile(path(QStringLiteral("j.dsf")),
            "[Point_Control]\nCount=2\n[Point_1]\n[Point_2]\n[Packet_Control]\nCount=1\n[Packet_1]\n");
        fixture->dialogs.expectOpenFile(path(QStringLiteral("j.dsf")));
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        QCOMPARE(TrackForm->PointControls.size(), 2);
        for (const TrackControl *point : TrackForm->PointControls) {
            QCOMPARE(point->pos(), QPoint(100, 100));
            QCOMPARE(point->Tag, 17);
            QCOMPARE(point->caption(), QStringLiteral("0"));
            QVERIFY(point->hint().isEmpty());
        }
        QCOMPARE(TrackForm->PacketControls.size(), 1);
        TrackControl *packet = TrackForm->PacketControls[0];
        QCOMPARE(packet->caption(), QStringLiteral("XXXXXX"));
        QCOMPARE(packet->pos(), QPoint(0, 0));
        QCOMPARE(packet->colour(), QColor(TTrackForm::Silver));
        // The packet with default values is clicked and one tick sends what it holds: a PQ line of
        // six zeros.
        fixture->recorder.clear();
        TrackForm->board()->PacketControlClick(packet);
        TrackForm->TimerTimer();
        fixture->serve();
        QCOMPARE(fixture->recorder.sends, QByteArrayList {"PQ000000\n"});
    }

    void controlsAndPictureComeBackAsSaved()
    {
        open();
        // The picture is 40 x 30 and the file's 300 x 200 zoom is within the 320 x 240 bound, so
        // the zoom is kept.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString picture = path(QStringLiteral("track.png"));
        QVERIFY(image.save(picture));
        writeFile(path(QStringLiteral("k.dsf")),
            ("[Track]\nImage=" + picture.toUtf8()
                + "\nImage_Width=300\nImage_Height=200\n"
                  "[Point_Control]\nCount=1\n[Point_1]\nLabel=Yard\nAddress=600\nValue=9\nX=50\nY=60\n"
                  "[Packet_Control]\nCount=1\n[Packet_1]\nLabel=Stop\nPQ=H\nX=5\nY=6\nColour=255\n"));
        fixture->dialogs.expectOpenFile(path(QStringLiteral("k.dsf")));
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        QCOMPARE(TrackForm->TrackImageFile, picture);
        QCOMPARE(ui().imTrack->size(), QSize(300, 200));
        // Taken as read, out of range or not.
        QCOMPARE(TrackForm->PointControls.value(0)->Tag, 600);
        QCOMPARE(TrackForm->PointControls.value(0)->caption(), QStringLiteral("9"));
        QCOMPARE(TrackForm->PointControls.value(0)->hint(), QStringLiteral("Yard"));
        QCOMPARE(TrackForm->PointControls.value(0)->pos(), QPoint(50, 60));
        // Colour=255 becomes red, the same encoding the function colours use.
        QCOMPARE(TrackForm->PacketControls.value(0)->colour(), QColor(Qt::red));
        QCOMPARE(TrackForm->PacketControls.value(0)->hint(), QStringLiteral("H"));

        fixture->dialogs.expectSaveFile(path(QStringLiteral("l.dsf")));
        QTest::mouseClick(ui().btnSaveSettings, Qt::LeftButton);
        // The saved keys come back in this order: points with Label, Address, Value, X, Y, and
        // packets with Label, PQ, X, Y, Colour.
        const QByteArray saved = contents(path(QStringLiteral("l.dsf")));
        QVERIFY(saved.contains("Image_Width=300\nImage_Height=200\n"));
        QVERIFY(saved.contains("[Point_1]\nLabel=Yard\nAddress=600\nValue=9\nX=50\nY=60\n"));
        QVERIFY(saved.contains("[Packet_1]\nLabel=Stop\nPQ=H\nX=5\nY=6\nColour=255\n"));
    }

    void loadingEndsAMove()
    {
        open();
        writeFile(path(QStringLiteral("m.dsf")), "[Point_Control]\nCount=1\n[Point_1]\n");
        fixture->dialogs.expectOpenFile(path(QStringLiteral("m.dsf")));
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        // A move in progress is simulated by setting the control directly, so the load must clear
        // it.
        TrackForm->MovingControl = TrackForm->PointControls.value(0);
        fixture->dialogs.expectOpenFile(path(QStringLiteral("m.dsf")));
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        QVERIFY(!TrackForm->MovingControl);
        // After the load, a mouse move over the plan moves nothing, and the point stays at its
        // default spot.
        TrackForm->board()->imTrackMouseMove(QPoint(300, 300));
        QCOMPARE(TrackForm->PointControls.value(0)->pos(), QPoint(100, 100));
    }

    void aSavedLayoutComesBackInAFreshWindow()
    {
        open();
        // A label, a colour and an engine window are saved. Each is then changed or left in place,
        // the file is loaded, and the originals must return.
        TrackForm->Engines.SetFunctionLabel(3, 0, QStringLiteral("Head"));
        TrackForm->FunctionOnColour[0] = QColor(Qt::blue);
        engineWindow(8, QStringLiteral("Eight"))->move(100, 60);
        fixture->dialogs.expectSaveFile(path(QStringLiteral("h.dsf")));
        QTest::mouseClick(ui().btnSaveSettings, Qt::LeftButton);
        const QByteArray saved = contents(path(QStringLiteral("h.dsf")));

        TrackForm->Engines.SetFunctionLabel(3, 0, QStringLiteral("FL"));
        TrackForm->FunctionOnColour[0] = QColor(TTrackForm::Lime);
        fixture->dialogs.expectOpenFile(path(QStringLiteral("h.dsf")));
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        QCOMPARE(TrackForm->Engines.FunctionLabel(3, 0), QStringLiteral("Head"));
        QCOMPARE(TrackForm->FunctionOnColour[0], QColor(Qt::blue));
        QCOMPARE(TrackForm->EngineWindows.size(), 1);
        QCOMPARE(TrackForm->EngineWindows[0]->title(), QStringLiteral("Eight"));

        // And saved once more, the same text.
        fixture->dialogs.expectSaveFile(path(QStringLiteral("i.dsf")));
        QTest::mouseClick(ui().btnSaveSettings, Qt::LeftButton);
        // Comparing line by line makes a mismatch name the line where the two saves differ.
        QCOMPARE(QString::fromUtf8(contents(path(QStringLiteral("i.dsf")))).split(QLatin1Char('\n')),
            QString::fromUtf8(saved).split(QLatin1Char('\n')));
    }

    // --- Older zooms, sizes and counts at their bounds -------------------------------------------

    // A 1500 x 1000 plan an older version zoomed in seven times (34.1
    // million pixels, past the bound): shown at the largest size of its
    // aspect within the bound, every control moved with it to its spot on
    // the picture, said once; saved so, it loads back as it is.
    void anOlderZoomPastTheBoundIsReducedWithItsControls()
    {
        // The plan is 1500 x 1000. The file's zoom and both controls are past the bound, and a
        // second load must then pass without a word.
        open();
        const QString plan = picture(QSize(1500, 1000));
        QVERIFY(!plan.isEmpty());
        load(QStringLiteral("older.dsf"),
            "[Track]\nImage=" + plan.toUtf8()
                + "\nImage_Width=7152\nImage_Height=4765\n"
                  "[Point_Control]\nCount=1\n[Point_1]\nLabel=Far\nAddress=30\nValue=1\nX=7000\nY=4600\n"
                  "[Packet_Control]\nCount=1\n[Packet_1]\nLabel=Stop\nPQ=H\nX=3576\nY=2383\n",
            QStringLiteral("The track picture was saved at 7152 x 4765, larger than it may be shown: its zoom "
                           "was reduced to 7096 x 4728, and its controls moved with it."));
        QCOMPARE(ui().imTrack->size(), QSize(7096, 4728));
        // The new positions match scaling each axis by new size over old size. For example, 7000 ×
        // 7096 / 7152 ≈ 6945 and 4600 × 4728 / 4765 ≈ 4564.
        QCOMPARE(TrackForm->PointControls.value(0)->pos(), QPoint(6945, 4564));
        QCOMPARE(TrackForm->PacketControls.value(0)->pos(), QPoint(3548, 2364));
        QVERIFY(!TrackForm->Modified);
        // At the bound: Zoom In goes no further, for the picture or its controls.
        QTest::mouseClick(ui().btnZoomIn, Qt::LeftButton);
        // Zoom In at the bound changes neither the picture's size nor the controls' positions.
        QCOMPARE(ui().imTrack->size(), QSize(7096, 4728));
        QCOMPARE(TrackForm->PointControls.value(0)->pos(), QPoint(6945, 4564));

        save(QStringLiteral("reduced.dsf"));
        const QByteArray saved = contents(path(QStringLiteral("reduced.dsf")));
        // The save writes the reduced zoom and the moved controls, not the values the file was
        // loaded with.
        QVERIFY(saved.contains("Image_Width=7096\nImage_Height=4728\n"));
        QVERIFY(saved.contains("[Point_1]\nLabel=Far\nAddress=30\nValue=1\nX=6945\nY=4564\n"));
        QVERIFY(saved.contains("[Packet_1]\nLabel=Stop\nPQ=H\nX=3548\nY=2364\n"));
        // No warning is passed here, so the reduced file must load silently.
        load(QStringLiteral("reduced.dsf"), saved);
        QCOMPARE(ui().imTrack->size(), QSize(7096, 4728));
        QCOMPARE(TrackForm->PointControls.value(0)->pos(), QPoint(6945, 4564));
        verifyWorking();
    }

    // The deepest zoom Zoom In reaches (six times for that plan) is within
    // the bound, and a save of it loads back exactly, without a word.
    void theDeepestZoomInComesBackExactly()
    {
        open();
        const QString plan = picture(QSize(1500, 1000));
        QVERIFY(!plan.isEmpty());
        load(QStringLiteral("plan.dsf"),
            "[Track]\nImage=" + plan.toUtf8()
                + "\nImage_Width=1500\nImage_Height=1000\n"
                  "[Point_Control]\nCount=1\n[Point_1]\nAddress=30\nX=1479\nY=987\n");
        // Zoom In is clicked until a click leaves the size unchanged. `zooms` counts only the
        // clicks that changed it.
        QSize size = ui().imTrack->size();
        int zooms = 0;
        for (;; ++zooms) {
            QTest::mouseClick(ui().btnZoomIn, Qt::LeftButton);
            if (ui().imTrack->size() == size)
                break;
            size = ui().imTrack->size();
        }
        // Six clicks grew the picture and the seventh did not.
        QCOMPARE(zooms, 6);
        QCOMPARE(size, QSize(5722, 3812));
        const QPoint far = TrackForm->PointControls.value(0)->pos();
        // The point moved with the picture by the same factor, about 3.81: 1479 goes to 5642, as
        // 1500 goes to 5722.
        QCOMPARE(far, QPoint(5642, 3765));

        save(QStringLiteral("deep.dsf"));
        // No warning is expected, because the deepest zoom is within the bound.
        load(QStringLiteral("deep.dsf"), contents(path(QStringLiteral("deep.dsf"))));
        QCOMPARE(ui().imTrack->size(), QSize(5722, 3812));
        QCOMPARE(TrackForm->PointControls.value(0)->pos(), far);
        verifyWorking();
    }

    // What the program saves, it loads: a layout whose file would pass the
    // read limit (long labels on every function of every engine) is not
    // written, and the old file stays; the largest that fits is saved and
    // loads back whole.
    void aLayoutTheLoadWouldRefuseIsNotSaved()
    {
        open();
        // With one character on every label, every slot has a key, so only label length changes
        // the size from here on.
        labelEveryFunction(1);
        const qsizetype shortest = layoutText().size();
        // Each character more on every label adds one byte a slot.
        const qsizetype room = MaxReadFileSize - shortest;
        // Example: if room is R, each slot needs R / FunctionSlots more characters, and the first
        // R % FunctionSlots slots need one more. That adds up to exactly R bytes.
        const int length = 1 + int(room / FunctionSlots);
        labelEveryFunction(length, room % FunctionSlots);
        // The file would be exactly at the limit, and the save below accepts it.
        QCOMPARE(layoutText().size(), MaxReadFileSize);
        save(QStringLiteral("largest.dsf"));
        QCOMPARE(QFileInfo(path(QStringLiteral("largest.dsf"))).size(), MaxReadFileSize);
        QVERIFY(!TrackForm->Modified);

        // One character more is one byte past the limit.
        TrackForm->Engines.SetFunctionLabel(
            MaxLongEngineAddress, 28, TrackForm->Engines.FunctionLabel(MaxLongEngineAddress, 28) + 'x');
        // One character more is added to the last slot. With Modified set again, the refused save
        // can be seen to leave it set.
        TrackForm->Modified = true;
        // The old contents are kept, to show the refused save does not touch the file.
        const QByteArray old = contents(path(QStringLiteral("largest.dsf")));
        fixture->dialogs.expectSaveFile(path(QStringLiteral("largest.dsf")));
        fixture->dialogs.expectMessage(MsgKind::Error,
            QStringLiteral("The layout was not saved to %1: its settings file would take %2 bytes, more than "
                           "the %3 a settings file may have. Shorter or fewer labels make it smaller.")
                .arg(path(QStringLiteral("largest.dsf")))
                .arg(MaxReadFileSize + 1)
                .arg(MaxReadFileSize),
            MsgButtons::Ok);
        QTest::mouseClick(ui().btnSaveSettings, Qt::LeftButton);
        // The file must be byte for byte what the earlier save wrote.
        QVERIFY(contents(path(QStringLiteral("largest.dsf"))) == old);
        QVERIFY(TrackForm->Modified);

        // The one saved loads back with every label.
        TrackForm->Modified = false;
        // Clearing the labels means the load must bring back every one of them. Modified was
        // cleared first so the load asks no save question.
        TrackForm->Engines.Reset();
        fixture->dialogs.expectOpenFile(path(QStringLiteral("largest.dsf")));
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        QCOMPARE(TrackForm->Engines.ChangedLabels().size(), FunctionSlots);
        // Address 1, function 0 is the very first slot, one of those that got the extra character.
        QCOMPARE(TrackForm->Engines.FunctionLabel(1, 0), QString(length + 1, QLatin1Char('x')));
        QCOMPARE(TrackForm->Engines.FunctionLabel(MaxLongEngineAddress, 28), QString(length, QLatin1Char('x')));
        verifyWorking();
    }

    // One label set for all engines is held once but written for each of
    // the 10,239 addresses: the longest an input box takes makes a file of
    // hundreds of megabytes, whose size the refusal gives, counted in bytes
    // (a "€" is three), while the old file stays. The longest such label
    // that fits is saved and loads back on every engine.
    void aLabelForAllEnginesIsSavedOnlyWithinTheLimit_data()
    {
        QTest::addColumn<QString>("character");
        // The length used is `fits` when this is 0. `more` then adds characters beyond whichever
        // length applies.
        QTest::addColumn<int>("length"); // 0: the longest that fits
        QTest::addColumn<int>("more"); // characters beyond length
        // These rows take the longest text an input box accepts, in one-byte and three-byte
        // characters.
        QTest::newRow("the longest a box takes") << "x" << 32767 << 0;
        QTest::newRow("the longest a box takes, of \u20ac") << "\u20ac" << 32767 << 0;
        // These rows take the longest label that fits, then one character more, which must be
        // refused.
        QTest::newRow("the longest of \u20ac that fits") << "\u20ac" << 0 << 0;
        QTest::newRow("one \u20ac more") << "\u20ac" << 0 << 1;
    }

    void aLabelForAllEnginesIsSavedOnlyWithinTheLimit()
    {
        QFETCH(QString, character);
        QFETCH(int, length);
        QFETCH(int, more);
        open();
        // This is the file's size with no labels, measured as a save would write it.
        const qint64 withoutLabels = layoutText().size();
        // "F5_Label_Eng_" and the address, "=", the label and a line feed.
        qint64 keys = 0;
        // Each address adds 13 bytes of key prefix, its digits, and 2 bytes for "=" and the line
        // feed. Address 127, for example, costs 18 bytes before its label.
        for (int address = 1; address <= MaxLongEngineAddress; ++address)
            keys += 13 + QByteArray::number(address).size() + 2;
        const qint64 bytes = character.toUtf8().size();
        // These are the whole characters each address's label can take within what is left under
        // the limit.
        const int fits = int((MaxReadFileSize - withoutLabels - keys) / (MaxLongEngineAddress * bytes));
        const QString label = character.repeated((length > 0 ? length : fits) + more);
        // Each character is one QChar, here "x" or "€", so multiplying by its UTF-8 byte count
        // gives the bytes exactly.
        const qint64 size = withoutLabels + keys + MaxLongEngineAddress * bytes * label.size();
        // One label is set for function 5 of every address at once.
        TrackForm->Engines.SetFunctionLabelForAll(5, label);
        TrackForm->Modified = true;

        const QString file = path(QStringLiteral("all.dsf"));
        // An old file is placed at the target first, to show a refused save leaves it as it was.
        writeFile(file, "[Window]\nWidth=640\n");
        fixture->dialogs.expectSaveFile(file);
        // The error is expected only when the computed size passes the limit.
        if (size > MaxReadFileSize)
            fixture->dialogs.expectMessage(MsgKind::Error,
                QStringLiteral(
                    "The layout was not saved to %1: its settings file would take %2 bytes, more "
                    "than the %3 a settings file may have. Shorter or fewer labels make it smaller.")
                    .arg(file)
                    .arg(size)
                    .arg(MaxReadFileSize),
                MsgButtons::Ok);
        QTest::mouseClick(ui().btnSaveSettings, Qt::LeftButton);
        // The dialog check runs here, so a missing or extra error is caught before any file check.
        verifyDialogs();
        verifyWorking();
        if (size > MaxReadFileSize) {
            // The old text is still there after a refused save.
            QCOMPARE(contents(file), QByteArray("[Window]\nWidth=640\n"));
            QVERIFY(TrackForm->Modified);
            return;
        }
        QCOMPARE(QFileInfo(file).size(), size);
        // This shows the label is the longest that fits: one more character per address would pass
        // the limit.
        QVERIFY(size > MaxReadFileSize - MaxLongEngineAddress * bytes);
        QVERIFY(!TrackForm->Modified);

        TrackForm->Engines.Reset();
        fixture->dialogs.expectOpenFile(file);
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        verifyDialogs();
        // Exactly one changed label per address, all on function 5.
        QCOMPARE(TrackForm->Engines.ChangedLabels().size(), qsizetype(MaxLongEngineAddress));
        for (const int address : {1, 3, 127, 128, int(MaxLongEngineAddress)})
            QCOMPARE(TrackForm->Engines.FunctionLabel(address, 5), label);
        // The other functions keep their default labels.
        QCOMPARE(TrackForm->Engines.FunctionLabel(3, 4), QStringLiteral("F4"));
        verifyWorking();
    }

    // A file opens at most 100 engine windows; those it holds beyond are
    // named in one warning, and a save does not keep them.
    void engineWindowsPastTheCapAreReported_data()
    {
        QTest::addColumn<int>("sections");
        QTest::addColumn<int>("badAddresses"); // of the first sections
        QTest::addColumn<int>("opened");
        QTest::addColumn<QString>("warning");
        // The message says "was" and "it" for one window and "were" and "them" for more.
        const QString cap = QStringLiteral(" of the settings file %1 not opened (at most 100 open from one file, "
                                           "each for an engine address of 1 to 10239), and a save will not keep %2.");
        QTest::newRow("100") << 100 << 0 << 100 << QString();
        QTest::newRow("101") << 101 << 0 << 100
                             << QStringLiteral("1 engine window") + cap.arg(QStringLiteral("was"), QStringLiteral("it"));
        // W0 has address 0 and is not opened. The next 100 open, and W101 and W102 are left over,
        // which makes the 3 named.
        QTest::newRow("103, one for no engine")
            << 103 << 1 << 100 << QStringLiteral("3 engine windows") + cap.arg(QStringLiteral("were"), QStringLiteral("them"));
    }

    void engineWindowsPastTheCapAreReported()
    {
        QFETCH(int, sections);
        QFETCH(int, badAddresses);
        QFETCH(int, opened);
        QFETCH(QString, warning);
        open();
        // Each section gets its own title and one function button.
        QByteArray text = "[Engine_Forms]\nCount=" + QByteArray::number(sections) + '\n';
        // The first `badAddresses` sections get address 0 and the rest get 3 + n.
        for (int n = 0; n < sections; ++n)
            text += "[Engine_Window_" + QByteArray::number(n) + "]\nAddress="
                + QByteArray::number(n < badAddresses ? 0 : 3 + n) + "\nTitle=W" + QByteArray::number(n)
                + "\nButtons=1\nButton_1_Caption=F2\n";
        // The recorder is cleared so the writes taken below are only those of the load.
        fixture->recorder.clear();
        load(QStringLiteral("windows.dsf"), text, warning);
        QCOMPARE(TrackForm->EngineWindows.size(), opened);
        // Each window asked for its engine as it opened, while the load ran
        // and the tick stood still: the queries went out at once.
        const TrackWindowTest::Writes writes = TrackWindowTest::takeWrites(*fixture);
        // Each opened window sent one query ending in Q, so their number equals the windows
        // opened.
        QCOMPARE(std::count_if(writes.begin(), writes.end(), [](const QByteArray &write) { return write.endsWith('Q'); }),
            opened);
        // The last write is the last window's query: an E, its address, and a Q on the next line.
        QCOMPARE(writes.constLast(),
            "E" + QByteArray::number(TrackForm->EngineWindows.constLast()->engineAddress()) + "\nQ");
        // The skipped address-0 sections do not take up places among the 100, so the first window
        // shown is W<bad>.
        QCOMPARE(TrackForm->EngineWindows.constFirst()->title(), QStringLiteral("W%1").arg(badAddresses));
        QCOMPARE(TrackForm->EngineWindows.constLast()->title(), QStringLiteral("W%1").arg(badAddresses + 99));
        for (const TEngineForm *window : TrackForm->EngineWindows)
            QVERIFY(window->isVisible());
        verifyWorking();

        save(QStringLiteral("kept.dsf"));
        const IniFile saved(path(QStringLiteral("kept.dsf")));
        QCOMPARE(saved.readInteger(QStringLiteral("Engine_Forms"), QStringLiteral("Count"), 0), opened);
        // Sections 0 to 99 are saved and the windows past the cap are gone.
        QVERIFY(saved.sectionExists(QStringLiteral("Engine_Window_99")));
        QVERIFY(!saved.sectionExists(QStringLiteral("Engine_Window_100")));
    }

    // Controls out of view when they are made are painted once scrolled
    // into it, and those in view at once: what the screen shows, not a
    // fresh rendering.
    void controlsArePaintedInViewAndWhenScrolledIntoIt()
    {
        open();
        // The window is made small, so the far point at 1900, 1500 starts outside the scroll box's
        // view.
        TrackForm->resize(700, 520);
        const QString plan = picture(QSize(2000, 1600));
        QVERIFY(!plan.isEmpty());
        load(QStringLiteral("wide.dsf"),
            "[Track]\nImage=" + plan.toUtf8()
                + "\nImage_Width=2000\nImage_Height=1600\n"
                  "[Point_Control]\nCount=2\n[Point_1]\nAddress=30\nX=20\nY=20\n"
                  "[Point_2]\nAddress=31\nX=1900\nY=1500\n");
        // Three rounds of events let pending paints finish. The pixel is then read from a grab of
        // the screen at the control's centre, mapped into the window.
        const auto shownColour = [](TrackControl *control) {
            for (int pass = 0; pass < 3; ++pass)
                QCoreApplication::processEvents();
            const QPoint centre = control->mapTo(TrackForm.get(), control->rect().center());
            const QImage screen = TrackForm->screen()->grabWindow(TrackForm->winId()).toImage();
            return screen.pixelColor(centre);
        };
        TrackControl *near = TrackForm->PointControls.value(0);
        TrackControl *far = TrackForm->PointControls.value(1);
        QVERIFY(near->isVisible() && far->isVisible());
        QCOMPARE(shownColour(near), QColor(TTrackForm::Silver));
        // Scrolling brings the far point into view, and its paint must then reach the screen.
        ui().ScrollBox1->ensureWidgetVisible(far);
        QCOMPARE(shownColour(far), QColor(TTrackForm::Silver));
        verifyWorking();
    }

    // A text as long as the operator can type (the line edit's 32767
    // characters) is kept whole; a longer one, which only a hand-made or
    // damaged file holds (a 16 MiB label would take seconds and hundreds of
    // megabytes to lay out), is cut to that length, said once.
    void longTextsAreCutToWhatCanBeTyped_data()
    {
        QTest::addColumn<int>("labelLength");
        QTest::addColumn<int>("otherLength"); // every other text of the file
        QTest::addColumn<QString>("warning");
        // 32767 characters are kept whole and no warning is given.
        QTest::newRow("the longest typed") << 32767 << 32767 << QString();
        // The label takes all but 400 bytes of the read limit, leaving room for the rest of the
        // file so the load is not refused.
        QTest::newRow("one 16 MiB label")
            << int(MaxReadFileSize - 400) << 1 << QStringLiteral("1 text of the settings file was longer than 32767 "
                                                                 "characters and was cut to that length.");
        // The seven are the engine label, the point's label and value, the packet's label and PQ,
        // the FL label, and the window title.
        QTest::newRow("every text too long")
            << 32768 << 32768
            << QStringLiteral("7 texts of the settings file were longer than 32767 characters and were cut to "
                              "that length.");
    }

    void longTextsAreCutToWhatCanBeTyped()
    {
        QFETCH(int, labelLength);
        QFETCH(int, otherLength);
        QFETCH(QString, warning);
        open();
        const QByteArray label(labelLength, 'L');
        const QByteArray other(otherLength, 'o');
        // One text of each kind the load cuts is placed in its own section.
        load(QStringLiteral("long.dsf"),
            "[Engine]\nCount=1\n[Eng_1]\nLabel=" + other + "\nAddress=3\n"
                "[Point_Control]\nCount=1\n[Point_1]\nLabel=" + other + "\nValue=" + other + "\n"
                "[Packet_Control]\nCount=1\n[Packet_1]\nLabel=" + other + "\nPQ=" + other + "\n"
                "[Functions]\nFL_Label_Eng_3=" + label + "\n"
                "[Engine_Window_0]\nTitle=" + other + "\n[Engine_Forms]\nCount=1\n",
            warning);
        // Each text is expected at its own length, or at MaxLayoutTextLength if it was longer.
        const qsizetype kept = std::min<qsizetype>(labelLength, MaxLayoutTextLength);
        const QString keptOther(std::min<qsizetype>(otherLength, MaxLayoutTextLength), QLatin1Char('o'));
        QCOMPARE(TrackForm->Engines.FunctionLabel(3, 0), QString(kept, QLatin1Char('L')));
        // The panel shows the cut label as well as the table.
        QCOMPARE(ui().pnFL->text(), QString(kept, QLatin1Char('L')));
        QCOMPARE(TTrackForm::EngineButtonLabel(TrackForm->EngineButtons.value(0)), keptOther);
        QCOMPARE(TrackForm->PointControls.value(0)->hint(), keptOther);
        QCOMPARE(TrackForm->PacketControls.value(0)->caption(), keptOther);
        QCOMPARE(TrackForm->EngineWindows.value(0)->title(), keptOther);
        verifyWorking();

        // Saved as it stands: the longest typed label whole.
        save(QStringLiteral("again.dsf"));
        const IniFile saved(path(QStringLiteral("again.dsf")));
        QCOMPARE(saved.readString(QStringLiteral("Functions"), QStringLiteral("FL_Label_Eng_3"), {}),
            QString(kept, QLatin1Char('L')));
    }

    // Bytes of a hand-edited file that are no UTF-8 (a Latin-1 "\xE9") go
    // back to the file as they were while nobody changes the text; an
    // edited text is written as UTF-8.
    void bytesThatAreNoUtf8AreKeptUntilTheTextIsEdited()
    {
        open();
        // The escape "\xe9\x65" is split because "\xe9e" would read the e as one more hex digit.
        load(QStringLiteral("latin1.dsf"),
            "[Engine]\nCount=1\n[Eng_1]\nLabel=Locomotive \xe9lectrique\nAddress=3\n"
            "[Point_Control]\nCount=2\n[Point_1]\nLabel=Entr\xe9\x65 gare\nAddress=30\n"
            "[Point_2]\nLabel=Caf\xe9\nAddress=31\n"
            "[Functions]\nF1_Label_Eng_3=Sifflet \xab\xbb\n"
            "[Engine_Window_0]\nAddress=3\nTitle=R\xe9seau\n[Engine_Forms]\nCount=1\n");
        QCOMPARE(TrackForm->PointControls.size(), 2);
        // The operator edits the second point's hint, keeping what it showed.
        TrackControl *cafe = TrackForm->PointControls.value(1);
        // The context-menu request makes this point the one the menu acts on. The popup is then
        // hidden, so `MenuItem5`, the hint entry, can be triggered directly.
        emit cafe->customContextMenuRequested(QPoint(4, 4));
        ui().pumuPointOptions->hide();
        const QString shown = cafe->hint();
        // Four characters are shown: "Caf" and one replacement character standing for the byte
        // 0xE9.
        QCOMPARE(shown.size(), 4);
        // The input box is answered with the shown text plus " crème", so the point's hint is now
        // edited.
        fixture->dialogs.expectInput(QStringLiteral("Point Hint"), QStringLiteral("Enter new hint :"), true,
            shown + QStringLiteral(" cr\u00e8me"));
        ui().MenuItem5->trigger();

        save(QStringLiteral("again.dsf"));
        const QByteArray saved = contents(path(QStringLiteral("again.dsf")));
        // Texts nobody edited go back byte for byte. The engine's section gains a Steps=28 line
        // before its label.
        QVERIFY(saved.contains("[Eng_1]\nSteps=28\nLabel=Locomotive \xe9lectrique\nAddress=3\n"));
        QVERIFY(saved.contains("[Point_1]\nLabel=Entr\xe9\x65 gare\n"));
        // The function label keeps its raw bytes, 0xAB and 0xBB, as well.
        QVERIFY(saved.contains("F1_Label_Eng_3=Sifflet \xab\xbb\n"));
        QVERIFY(saved.contains("Title=R\xe9seau\n"));
        // Edited: UTF-8 alone, the byte it could not show as the replacement character.
        QVERIFY(saved.contains("[Point_2]\nLabel=Caf\xef\xbf\xbd cr\xc3\xa8me\n"));
    }
};

} // namespace

// QTEST_MAIN creates the application object the window needs and runs each private slot, with init
// and cleanup around every test.
QTEST_MAIN(TestTrackLayout)
#include "test_track_layout.moc"
