// The operating window saving and loading its layout settings file against
// a scripted controller over loopback TCP: the file dialogs as asked for,
// the questions and warnings, what a load rebuilds, and the failures that
// must leave the window working (a file that cannot be written or read).

#include "commport.h"
#include "coordinates.h"
#include "eng_form.h"
#include "ini_file.h"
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
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Common::FileDialogRequest;
using Common::IniFile;
using Track::TrackControl;

namespace {

void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TestTrackLayout : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> fixture;
    std::unique_ptr<QTemporaryDir> dir;

    Ui::TTrackForm &ui() { return *TrackForm->form(); }
    QString path(const QString &name) const { return dir->filePath(name); }

    void open(const QByteArray &settings = WindowFixture::DefaultSettings)
    {
        TrackWindowTest::openWindow(
            *fixture, Transport::Tcp, ScriptedController::answering(WindowFixture::DefaultVersion, settings));
        if (QTest::currentTestFailed())
            return;
        TrackWindowTest::tickWindow(*fixture);
        fixture->recorder.clear();
    }

    TEngineForm *engineWindow(TEngineAddress address, const QString &title)
    {
        TEngineForm *window = TrackForm->CreateEngineWindow(address, title);
        window->setTimerEnabled(false);
        TrackForm->TimerTimer();
        fixture->serve();
        return window;
    }

    QStringList buttonLabels() const
    {
        QStringList labels;
        for (const QPushButton *button : TrackForm->EngineButtons)
            labels.append(TTrackForm::EngineButtonLabel(button));
        return labels;
    }

    void verifyWorking()
    {
        QVERIFY(TrackForm->Timer.isActive());
        QVERIFY(!TrackForm->EngineWindowsParked());
        QVERIFY(!TrackForm->LayoutFileBusy());
    }

    void verifyDialogs() { TrackWindowTest::verifyDialogsAnswered(*fixture); }

    // Writes the file and loads it with "Load Settings", as the operator would.
    void load(const QString &name, const QByteArray &text)
    {
        writeFile(path(name), text);
        fixture->dialogs.expectOpenFile(path(name));
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
    }

private slots:
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void cleanup()
    {
        TrackWindowTest::closeUnsaved();
        verifyDialogs();
        fixture.reset();
        dir.reset();
    }

    void theFileDialogsAsAskedFor()
    {
        open();
        fixture->dialogs.expectSaveFile(QString());
        QTest::mouseClick(ui().btnSaveSettings, Qt::LeftButton);
        fixture->dialogs.expectOpenFile(QString());
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);

        const QList<FileDialogRequest> &requests = fixture->dialogs.fileRequests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].title, QStringLiteral("Save Settings To File"));
        QCOMPARE(requests[0].filter, QStringLiteral("BRAKMOR Settings Files (*.dsf);;All Files (*)"));
        QCOMPARE(requests[0].defaultExt, QStringLiteral("dsf"));
        QCOMPARE(requests[1].title, QStringLiteral("Load Settings"));
        QCOMPARE(requests[1].filter, QStringLiteral("BRAKMOR Settings File (*.dsf);;All Files (*)"));
        QCOMPARE(requests[1].defaultExt, QStringLiteral("dcc"));
        QCOMPARE(ui().btnSaveSettings->toolTip(), QStringLiteral("Save Settings To File"));
        QCOMPARE(ui().btnLoadSettings->toolTip(), QStringLiteral("Load Settings From File"));
        verifyWorking();
    }

    void aSaveWritesTheLayoutAndClearsModified()
    {
        open();
        TrackForm->Engines.SetFunctionLabel(3, 5, QStringLiteral("Whistle"));
        TrackForm->FunctionOnColour[2] = QColor(Qt::red);
        TEngineForm *window = engineWindow(7, QStringLiteral("Seven"));
        window->move(120, 90);
        TrackForm->Modified = true;
        fixture->recorder.clear();

        fixture->dialogs.expectSaveFile(path(QStringLiteral("a.dsf")));
        QTest::mouseClick(ui().btnSaveSettings, Qt::LeftButton);

        const IniFile ini(path(QStringLiteral("a.dsf")));
        QCOMPARE(ini.readString(QStringLiteral("Functions"), QStringLiteral("F5_Label_Eng_3"), {}),
            QStringLiteral("Whistle"));
        QCOMPARE(ini.readInteger(QStringLiteral("Functions"), QStringLiteral("F2_Colour"), 0), 255);
        QCOMPARE(ini.readInteger(QStringLiteral("Functions"), QStringLiteral("F1_Colour"), 0), 65280);
        QCOMPARE(ini.readInteger(QStringLiteral("Window"), QStringLiteral("Width"), 0), TrackForm->width());
        QCOMPARE(ini.readInteger(QStringLiteral("Engine_Window_0"), QStringLiteral("Address"), 0), 7);
        QCOMPARE(ini.readString(QStringLiteral("Engine_Window_0"), QStringLiteral("Title"), {}), QStringLiteral("Seven"));
        QCOMPARE(ini.readInteger(QStringLiteral("Engine_Window_0"), QStringLiteral("Left"), 0), 120);
        QCOMPARE(ini.readInteger(QStringLiteral("Engine_Window_0"), QStringLiteral("Top"), 0), 90);
        QCOMPARE(ini.readInteger(QStringLiteral("Engine_Forms"), QStringLiteral("Count"), 0), 1);
        QCOMPARE(ini.keys(QStringLiteral("Functions")).filter(QStringLiteral("_Label_Eng_")).size(), 1);
        QVERIFY(!TrackForm->Modified);
        QCOMPARE(window->pos(), QPoint(120, 90));
        verifyWorking();
        // The dialogs stop the tick; nothing went to the controller.
        QVERIFY(fixture->recorder.sends.isEmpty());
    }

    void aFailedWriteIsReportedAndKeepsModified()
    {
        open();
        TEngineForm *window = engineWindow(7, QStringLiteral("Seven"));
        window->move(120, 90);
        TrackForm->Modified = true;
        // A folder of that name: the file cannot be put there.
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("taken.dsf")));
        const QString target = path(QStringLiteral("taken.dsf"));
        fixture->dialogs.expectSaveFile(target);
        fixture->dialogs.expectMessage(
            MsgKind::Error, QStringLiteral("Cannot write settings file: ") + target, MsgButtons::Ok);
        QTest::mouseClick(ui().btnSaveSettings, Qt::LeftButton);
        QVERIFY(TrackForm->Modified);
        QCOMPARE(window->pos(), QPoint(120, 90));
        QVERIFY(window->timerEnabled());
        verifyWorking();
    }

    void aLoadRebuildsTheLayout()
    {
        open();
        engineWindow(9, QStringLiteral("Nine"));
        engineWindow(10, QStringLiteral("Ten"));
        TrackForm->Engines.SetFunctionLabel(4, 1, QStringLiteral("Old"));
        TrackForm->Engines.SetVolume(4, 7);
        writeFile(path(QStringLiteral("b.dsf")),
            "[Window]\nWidth=640\nHeight=480\nTop=11\nLeft=13\n"
            "[Engine]\nCount=2\n[Eng_1]\nSteps=128\nLabel=Big\nAddress=66\n[Eng_2]\nSteps=28\nLabel=Small\nAddress=3\n"
            "[Functions]\nPanelSize=30\nF3_Colour=255\nF1_Label_Eng_3=Bell\n"
            "[Engine_Window_0]\nAddress=5\nTop=40\nLeft=50\nTitle=Five\n[Engine_Forms]\nCount=1\n");
        fixture->dialogs.expectOpenFile(path(QStringLiteral("b.dsf")));
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);

        QCOMPARE(TrackForm->size(), QSize(640, 480));
        QCOMPARE(TrackForm->pos(), QPoint(13, 11));
        QCOMPARE(buttonLabels(), (QStringList {QStringLiteral("Big"), QStringLiteral("Small")}));
        QCOMPARE(TTrackForm::Tag(TrackForm->EngineButtons[0]), 66);
        QCOMPARE(TrackForm->EngineButtons[0]->toolTip(), QStringLiteral("Address 66"));
        QCOMPARE(TrackForm->Engines.SpeedStepMode(66), 'j');
        QCOMPARE(TrackForm->Engines.SpeedStepMode(3), 'y');
        QCOMPARE(TrackForm->Engines.FunctionLabel(4, 1), QStringLiteral("F1"));
        QCOMPARE(TrackForm->Engines.Volume(4), std::uint8_t(0));
        QCOMPARE(TrackForm->Engines.FunctionLabel(3, 1), QStringLiteral("Bell"));
        // The panel shows engine 3: its labels, the new width and colour.
        QCOMPARE(ui().pnF1->text(), QStringLiteral("Bell"));
        QCOMPARE(ui().pnF1->width(), 30);
        QCOMPARE(ui().pnF28->width(), 30);
        QCOMPARE(TrackForm->FunctionOnColour[3], QColor(Qt::red));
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
        QCOMPARE(ui().pnEngAddress->text(), QStringLiteral("66"));
        QCOMPARE(ui().pnF1->text(), QStringLiteral("F1"));

        // Saved again at once: the pending modes are still their steps.
        fixture->dialogs.expectSaveFile(path(QStringLiteral("c.dsf")));
        QTest::mouseClick(ui().btnSaveSettings, Qt::LeftButton);
        const IniFile again(path(QStringLiteral("c.dsf")));
        QCOMPARE(again.readInteger(QStringLiteral("Eng_1"), QStringLiteral("Steps"), 0), 128);
        QCOMPARE(again.readInteger(QStringLiteral("Eng_2"), QStringLiteral("Steps"), 0), 28);
    }

    void addressesOutsideTheControllersRangeAreListed()
    {
        open();
        writeFile(path(QStringLiteral("d.dsf")),
            "[Engine]\nCount=3\n[Eng_1]\nLabel=A\nAddress=200\n[Eng_2]\nLabel=In & Out\nAddress=3\n"
            "[Eng_3]\nLabel=B\nAddress=3000\n");
        fixture->dialogs.expectOpenFile(path(QStringLiteral("d.dsf")));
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
        QVERIFY(contents(path(QStringLiteral("d2.dsf"))).contains("Label=In & Out\n"));
    }

    void anAddressNoEngineCanHaveIsLoadedButIndexesNothing()
    {
        open(QByteArray("CST:0:128:L:0:3:0:0:2000:3200:0"));
        QCOMPARE(ComPortForm->MaxEngineAddress, 10239);
        writeFile(path(QStringLiteral("n.dsf")),
            "[Engine]\nCount=2\n[Eng_1]\nLabel=Far\nAddress=20000\nSteps=128\n"
            "[Eng_2]\nLabel=Zero\nAddress=0\nSteps=128\n");
        fixture->dialogs.expectOpenFile(path(QStringLiteral("n.dsf")));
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
        QCOMPARE(saved.readInteger(QStringLiteral("Eng_1"), QStringLiteral("Steps"), 0), 28);
        QCOMPARE(saved.readInteger(QStringLiteral("Eng_2"), QStringLiteral("Steps"), 0), 28);
    }

    void anOversizeWindowFillsTheScreen()
    {
        open();
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        writeFile(path(QStringLiteral("e.dsf")),
            QStringLiteral("[Window]\nWidth=%1\nHeight=300\nTop=50\nLeft=60\n").arg(screen.width() + 1).toLatin1());
        fixture->dialogs.expectOpenFile(path(QStringLiteral("e.dsf")));
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        QCOMPARE(TrackForm->pos(), QPoint(0, 0));
        QCOMPARE(TrackForm->size(), screen);
    }

    void aMissingPictureIsReported()
    {
        open();
        const QString picture = path(QStringLiteral("gone.png"));
        writeFile(path(QStringLiteral("f.dsf")), ("[Track]\nImage=" + picture + "\n").toUtf8());
        fixture->dialogs.expectOpenFile(path(QStringLiteral("f.dsf")));
        fixture->dialogs.expectMessage(
            MsgKind::Warning, QStringLiteral("Cannot find track image file: ") + picture, MsgButtons::Ok);
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        QVERIFY(TrackForm->TrackImageFile.isEmpty());
        verifyWorking();
    }

    void aFileThatCannotBeReadLeavesTheLayout()
    {
        open();
        TEngineForm *window = engineWindow(7, QStringLiteral("Seven"));
        window->move(120, 90);
        TrackForm->Engines.SetFunctionLabel(3, 1, QStringLiteral("Kept"));
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder.dsf")));
        const QString source = path(QStringLiteral("folder.dsf"));
        fixture->dialogs.expectOpenFile(source);
        fixture->dialogs.expectMessage(
            MsgKind::Error, QStringLiteral("Cannot read settings file: ") + source, MsgButtons::Ok);
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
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

    void aRefusedFileLeavesTheLayout()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        open();
        load(QStringLiteral("kept.dsf"), "[Point_Control]\nCount=1\n[Point_1]\nX=40\n");
        QCOMPARE(TrackForm->PointControls.size(), 1);
        TrackForm->Engines.SetFunctionLabel(3, 1, QStringLiteral("Kept"));
        TEngineForm *kept = TrackForm->CreateEngineWindow(8, QStringLiteral("Eight"));
        kept->setTimerEnabled(false);
        kept->move(100, 60);
        TrackForm->Modified = true;

        // Sections a layout has, in a file past the limit.
        const QString source = UnusualFiles::make(
            kind, path(QStringLiteral("refused.dsf")), "[Window]\nWidth=640\n", MaxReadFileSize);
        QVERIFY(!source.isEmpty());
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
        QVERIFY(TrackForm->Modified);
        verifyWorking();
    }

    // Image_Width and Image_Height are the picture's zoom: shown only within
    // the bounds the picture may be shown at (eight times its own size on
    // each side), else at its own size, so that painting it stretched can
    // never ask for gigabytes.
    void thePicturesSizeFromTheFileIsBounded_data()
    {
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("zoomed in") << QByteArray("Image_Width=300\nImage_Height=200\n") << QSize(300, 200);
        QTest::newRow("eight times") << QByteArray("Image_Width=320\nImage_Height=240\n") << QSize(320, 240);
        QTest::newRow("beyond eight times")
            << QByteArray("Image_Width=321\nImage_Height=240\n") << QSize(40, 30);
        QTest::newRow("largest int") << QByteArray("Image_Width=2147483647\nImage_Height=2147483647\n")
                                     << QSize(40, 30);
        QTest::newRow("20000 square")
            << QByteArray("Image_Width=20000\nImage_Height=20000\n") << QSize(40, 30);
        QTest::newRow("zero") << QByteArray("Image_Width=0\nImage_Height=200\n") << QSize(40, 30);
        QTest::newRow("negative") << QByteArray("Image_Width=-300\nImage_Height=-200\n") << QSize(40, 30);
    }

    void thePicturesSizeFromTheFileIsBounded()
    {
        QFETCH(QByteArray, keys);
        QFETCH(QSize, shown);
        open();
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString picture = path(QStringLiteral("track.png"));
        QVERIFY(image.save(picture));
        load(QStringLiteral("p.dsf"), "[Track]\nImage=" + picture.toUtf8() + "\n" + keys);
        QCOMPARE(TrackForm->TrackImageFile, picture);
        QCOMPARE(ui().imTrack->size(), shown);
        // It paints.
        QVERIFY(!ui().imTrack->grab().isNull());
        verifyWorking();
    }

    // A FIFO named as the picture would hold the load for ever.
    void aPictureThatIsNoRegularFileIsReported()
    {
        open();
        const QString fifo = path(QStringLiteral("track.png"));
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
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("packets");
        QTest::addColumn<int>("engines");
        QTest::addColumn<int>("windows");
        QTest::addColumn<int>("functionButtons");
        QTest::newRow("engine windows")
            << QByteArray("[Engine_Forms]\nCount=2147483647\n") << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("points") << QByteArray("[Point_Control]\nCount=2147483647\n[Point_1]\nX=5\n") << 1 << 0
                                << 0 << 0 << 0;
        QTest::newRow("packets") << QByteArray("[Packet_Control]\nCount=2147483647\n[Packet_1]\nPQ=H\n") << 0
                                 << 1 << 0 << 0 << 0;
        QTest::newRow("engine buttons")
            << QByteArray("[Engine]\nCount=2147483647\n[Eng_1]\nLabel=A\n") << 0 << 0 << 1 << 0 << 0;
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
        if (windows > 0)
            QCOMPARE(int(TrackForm->EngineWindows[0]->functionButtons().size()), functionButtons);
        verifyWorking();
    }

    // Positions of 2147483647 would overflow as soon as a size is added
    // (the scroll range, keeping a window on the screen): they are clamped
    // to what a window can take first.
    void positionsBeyondAnyWindowAreClamped()
    {
        open();
        load(QStringLiteral("x.dsf"),
            "[Window]\nTop=2147483647\nLeft=-2147483648\n"
            "[Point_Control]\nCount=1\n[Point_1]\nX=2147483647\nY=2147483647\n"
            "[Packet_Control]\nCount=1\n[Packet_1]\nX=-2147483648\nY=2147483647\n"
            "[Engine_Forms]\nCount=1\n[Engine_Window_0]\nTop=2147483647\nLeft=2147483647\n");
        QCOMPARE(TrackForm->PointControls.value(0)->pos(), QPoint(MaxCoordinate, MaxCoordinate));
        QCOMPARE(TrackForm->PacketControls.value(0)->pos(), QPoint(-MaxCoordinate, MaxCoordinate));
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        TEngineForm *window = TrackForm->EngineWindows.value(0);
        QVERIFY(window);
        QCOMPARE(window->pos(), QPoint(screen.width() - window->width(), screen.height() - window->height()));
        verifyWorking();
    }

    void aCancelledLoadChangesNothing()
    {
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
        open();
        TrackForm->Engines.SetFunctionLabel(3, 2, QStringLiteral("Horn"));
        TrackForm->Modified = true;
        fixture->dialogs.expectMessage(MsgKind::Confirmation, QStringLiteral("Save current settings before loading ?"),
            MsgButtons::YesNo, MsgResult::Yes);
        fixture->dialogs.expectSaveFile(path(QStringLiteral("g.dsf")));
        fixture->dialogs.expectOpenFile(QString());
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        QVERIFY(contents(path(QStringLiteral("g.dsf"))).contains("F2_Label_Eng_3=Horn\n"));
        QCOMPARE(TrackForm->Engines.FunctionLabel(3, 2), QStringLiteral("Horn"));
        QVERIFY(!TrackForm->Modified);
        verifyWorking();
    }

    void noSecondSaveOrLoadInsideOne()
    {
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
        QCOMPARE(fixture->dialogs.fileRequests().size(), 1);
        verifyWorking();
    }

    void pointAndPacketControlsWithEmptySectionsTakeTheDefaults()
    {
        open();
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
        fixture->recorder.clear();
        TrackForm->board()->PacketControlClick(packet);
        TrackForm->TimerTimer();
        fixture->serve();
        QCOMPARE(fixture->recorder.sends, QByteArrayList {"PQ000000\n"});
    }

    void controlsAndPictureComeBackAsSaved()
    {
        open();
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
        QCOMPARE(TrackForm->PacketControls.value(0)->colour(), QColor(Qt::red));
        QCOMPARE(TrackForm->PacketControls.value(0)->hint(), QStringLiteral("H"));

        fixture->dialogs.expectSaveFile(path(QStringLiteral("l.dsf")));
        QTest::mouseClick(ui().btnSaveSettings, Qt::LeftButton);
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
        TrackForm->MovingControl = TrackForm->PointControls.value(0);
        fixture->dialogs.expectOpenFile(path(QStringLiteral("m.dsf")));
        QTest::mouseClick(ui().btnLoadSettings, Qt::LeftButton);
        QVERIFY(!TrackForm->MovingControl);
        TrackForm->board()->imTrackMouseMove(QPoint(300, 300));
        QCOMPARE(TrackForm->PointControls.value(0)->pos(), QPoint(100, 100));
    }

    void aSavedLayoutComesBackInAFreshWindow()
    {
        open();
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
        QCOMPARE(QString::fromUtf8(contents(path(QStringLiteral("i.dsf")))).split(QLatin1Char('\n')),
            QString::fromUtf8(saved).split(QLatin1Char('\n')));
    }
};

} // namespace

QTEST_MAIN(TestTrackLayout)
#include "test_track_layout.moc"
