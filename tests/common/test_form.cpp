#include "clock.h"
#include "fake_clock.h"
#include "form.h"
#include "key_presses.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

using Common::ModalResult;
using Common::Clock;

namespace {

// A window whose guard a test can set, counting what the gate asked.
class GuardedForm final : public TForm
{
public:
    explicit GuardedForm(QWidget *parent = nullptr)
        : TForm(parent)
    {
        auto *layout = new QHBoxLayout(this);
        edit = new QLineEdit(this);
        button = new QPushButton(QStringLiteral("&Go"), this);
        quiet = new QWidget(this);
        layout->addWidget(edit);
        layout->addWidget(button);
        layout->addWidget(quiet);
        resize(300, 100);
    }

    bool allowClose = true;
    int queries = 0;
    int closes = 0;
    QList<int> keys; // the presses FormKeyDown acted on
    std::function<bool(const QKeyEvent &)> takesKey;
    QLineEdit *edit = nullptr;
    QPushButton *button = nullptr;
    QWidget *quiet = nullptr; // takes no key: passes each on to the window

protected:
    bool FormCloseQuery() override
    {
        ++queries;
        return allowClose;
    }
    void FormClose() override { ++closes; }
    bool FormTakesKey(const QKeyEvent &event) const override { return takesKey && takesKey(event); }
    void FormKeyDown(QKeyEvent *event) override { keys.append(event->key() | int(event->modifiers())); }
    bool FormKeyActsOnRelease(const QKeyEvent &event) const override { return event.key() == Qt::Key_F1; }
    void FormKeyUp(QKeyEvent *event) override { keys.append(event->key() | int(event->modifiers())); }
};

enum class CloseWay { CloseBox, Escape, Close, Accept, Reject, Done, Shutdown };

void closeBy(GuardedForm &form, CloseWay way)
{
    switch (way) {
    case CloseWay::CloseBox:
        form.close(); // what the window manager's close box does
        break;
    case CloseWay::Escape:
        QTest::keyClick(form.edit, Qt::Key_Escape);
        break;
    case CloseWay::Close:
        form.Close();
        break;
    case CloseWay::Accept:
        form.accept();
        break;
    case CloseWay::Reject:
        form.reject();
        break;
    case CloseWay::Done:
        form.done(7);
        break;
    case CloseWay::Shutdown:
        form.CloseForShutdown();
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(CloseWay)

namespace {

class TestForm : public QObject
{
    Q_OBJECT

private slots:
    void guardIsAskedAndHonouredOnEveryWayOfClosing_data()
    {
        QTest::addColumn<CloseWay>("way");
        QTest::newRow("close box") << CloseWay::CloseBox;
        QTest::newRow("escape") << CloseWay::Escape;
        QTest::newRow("Close()") << CloseWay::Close;
        QTest::newRow("accept()") << CloseWay::Accept;
        QTest::newRow("reject()") << CloseWay::Reject;
        QTest::newRow("done()") << CloseWay::Done;
        QTest::newRow("program ending") << CloseWay::Shutdown;
    }

    void guardIsAskedAndHonouredOnEveryWayOfClosing()
    {
        QFETCH(CloseWay, way);
        GuardedForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.edit->setFocus();

        form.allowClose = false;
        closeBy(form, way);
        QVERIFY(form.isVisible());
        QCOMPARE(form.queries, 1);
        QCOMPARE(form.closes, 0);

        form.allowClose = true;
        closeBy(form, way);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.queries, 2);
        QCOMPARE(form.closes, 1);

        // A hidden window is not asked again.
        closeBy(form, way);
        QCOMPARE(form.queries, 2);
        QCOMPARE(form.closes, 1);
    }

    void modalRunEndsOnlyWhenTheGuardAgrees()
    {
        QWidget owner;
        owner.show();
        GuardedForm form(&owner);
        form.allowClose = false;
        int refusedWhileRunning = -1;
        QTimer::singleShot(0, &form, [&] {
            form.reject();
            refusedWhileRunning = form.isVisible();
            form.allowClose = true;
            form.close();
        });
        QCOMPARE(form.ShowModal(), ModalResult::Cancel);
        QCOMPARE(refusedWhileRunning, 1);
        QCOMPARE(form.queries, 2);
        QCOMPARE(form.closes, 1);
    }

    void escapeDoesNothingWhenTheWindowKeepsIt()
    {
        GuardedForm form;
        form.setEscapeCloses(false);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::keyClick(form.edit, Qt::Key_Escape);
        QVERIFY(form.isVisible());
        QCOMPARE(form.queries, 0);
    }

    void keyPreviewSeesKeysBeforeTheControls()
    {
        GuardedForm form;
        form.setKeyPreview(true);
        form.takesKey = [](const QKeyEvent &event) {
            return event.key() == Qt::Key_F1 || event.key() == Qt::Key_Space
                || (event.key() == Qt::Key_G && event.modifiers() == Qt::AltModifier);
        };
        QSignalSpy clicks(form.button, &QPushButton::clicked);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        form.edit->setFocus();

        QTest::keyClick(form.edit, Qt::Key_Space);
        QTest::keyClick(form.edit, Qt::Key_F1);
        // The button's mnemonic would fire on Alt+G; the window takes it first.
        QTest::keyClick(form.edit, Qt::Key_G, Qt::AltModifier);
        QTest::keyClicks(form.edit, QStringLiteral("ab"));

        QCOMPARE(form.keys, (QList<int> {Qt::Key_Space, Qt::Key_F1, Qt::Key_G | int(Qt::AltModifier)}));
        QCOMPARE(form.edit->text(), QStringLiteral("ab")); // the space never reached the field
        QCOMPARE(clicks.count(), 0);
    }

    void withoutKeyPreviewTheControlsGetTheKeys()
    {
        GuardedForm form;
        form.takesKey = [](const QKeyEvent &) { return true; };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::keyClicks(form.edit, QStringLiteral("a b"));
        QCOMPARE(form.edit->text(), QStringLiteral("a b"));
        QVERIFY(form.keys.isEmpty());
    }

    // Events as the window gets them, each one sent to the focused field:
    // "?" the shortcut question, "v" a press, "^" a release, "r" a press and
    // "u" a release the toolkit marks as a repeat's; the number is the
    // window system's time stamp, 0 for none (a synthetic key, or the copy an
    // accessibility bridge re-posts once the assistive tools have seen the
    // key: the bridge takes the toolkit's own press and release, but not its
    // question, which comes at once with the time stamp); "b" a press the
    // window does not take (the bridge's copy of a space that came once a
    // mouse button was down); "p" a release that reaches a control that takes
    // no keys, which passes it on to the window. "~n": n ms pass; "x": another
    // window takes the keyboard and gives it back.
    void aKeyTheWindowTakesActsOncePerPress_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("actions");
        QTest::newRow("question, then press") << QStringList {"?5", "v5", "^9"} << 1;
        QTest::newRow("question asked twice") << QStringList {"?5", "?5", "v5", "^9"} << 1;
        QTest::newRow("a question alone") << QStringList {"?5", "?5"} << 0;
        QTest::newRow("held down") << QStringList {"?5", "v5", "u705", "?705", "r705", "u745", "?745", "r745", "^790"}
                                   << 1;
        QTest::newRow("held down, the toolkit missed the repeats")
            << QStringList {"?5", "v5", "^705", "?705", "v705", "^745", "?745", "v745", "^790"} << 1;
        QTest::newRow("pressed twice") << QStringList {"?5", "v5", "^90", "?170", "v170", "^250"} << 2;
        QTest::newRow("synthetic, no times") << QStringList {"?0", "v0", "^0", "?0", "v0", "^0"} << 2;

        QTest::newRow("bridge, pressed once") << QStringList {"?5", "?0", "v0", "^0"} << 1;
        QTest::newRow("bridge, held down")
            << QStringList {"?5", "?0", "v0", "?705", "u0", "?0", "r0", "?745", "u0", "?0", "r0", "^0"} << 1;
        QTest::newRow("bridge, held down, the toolkit missed the repeats")
            << QStringList {"?5", "?0", "v0", "?705", "^0", "?0", "v0", "?745", "^0", "?0", "v0", "?785", "^0",
                   "?0", "v0", "^0"}
            << 1;
        QTest::newRow("bridge, held down, its copies two repeats behind")
            << QStringList {"?5", "?0", "v0", "?705", "?745", "^0", "?785", "?0", "v0", "^0", "?0", "v0", "^0",
                   "?0", "v0", "^0"}
            << 1;
        QTest::newRow("bridge, pressed twice")
            << QStringList {"?5", "?0", "v0", "^0", "?170", "?0", "v0", "^0"} << 2;
        QTest::newRow("bridge, held down, released, pressed again")
            << QStringList {"?5", "?0", "v0", "?705", "^0", "?0", "v0", "^0", "?1300", "?0", "v0", "^0"} << 2;
        QTest::newRow("bridge, a press an assistive tool kept to itself")
            << QStringList {"?5", "~2000", "?2005", "?0", "v0", "^0"} << 1;
        QTest::newRow("bridge, a press an assistive tool kept, then three presses 300 ms apart")
            << QStringList {"?5", "~300", "?305", "~5", "?0", "v0", "~80", "^0", "~215", "?605", "~5", "?0", "v0",
                   "~80", "^0", "~215", "?905", "~5", "?0", "v0", "~80", "^0"}
            << 3;
        QTest::newRow("bridge, a press whose copy came with a mouse button down, then three presses")
            << QStringList {"?5", "~5", "b0", "~80", "^0", "~215", "?305", "~5", "?0", "v0", "~80", "^0", "~215",
                   "?605", "~5", "?0", "v0", "~80", "^0", "~215", "?905", "~5", "?0", "v0", "~80", "^0"}
            << 3;
        QTest::newRow("bridge, a press an assistive tool kept, then held down")
            << QStringList {"?5", "~300", "?305", "~5", "?0", "v0", "~655", "?965", "~5", "^0", "?0", "v0", "~35",
                   "?1005", "~5", "^0", "?0", "v0", "~45", "^0"}
            << 1;
        // Pressed at 5 and 95, released at 50 and 140: each copy comes 60 ms
        // after its key, so the first release comes after the second press's
        // question.
        QTest::newRow("bridge, pressed twice quickly, its copies 60 ms behind")
            << QStringList {"?5", "~60", "?0", "v0", "~30", "?95", "~15", "^0", "~45", "?0", "v0", "~45", "^0"}
            << 2;
        QTest::newRow("bridge, held down, the toolkit missed the repeats, its copies 60 ms behind")
            << QStringList {"?5", "~60", "?0", "v0", "~640", "?705", "~40", "?745", "~20", "^0", "?0", "v0", "~40",
                   "^0", "?0", "v0", "~45", "^0"}
            << 1;
        QTest::newRow("bridge, held down, the toolkit missed the repeats, its copies 300 ms behind")
            << QStringList {"?5", "~5", "?0", "v0", "~705", "?710", "~40", "?750", "~40", "?790", "~40", "?830",
                   "~40", "?870", "~40", "?910", "~40", "?950", "~40", "?990", "~40", "?1030", "~40", "^0", "?0",
                   "v0", "^0", "?0", "v0", "^0", "?0", "v0", "^0", "?0", "v0", "^0", "?0", "v0", "^0", "?0", "v0",
                   "^0", "?0", "v0", "^0", "?0", "v0", "^0", "?0", "v0", "^0"}
            << 1;
        QTest::newRow("bridge, held down, the toolkit missed the repeats, the releases passed on")
            << QStringList {"?5", "?0", "v0", "?705", "p0", "?0", "v0", "?745", "p0", "?0", "v0", "p0"} << 1;
        QTest::newRow("bridge, pressed twice, the releases passed on")
            << QStringList {"?5", "?0", "v0", "p0", "?170", "?0", "v0", "p0"} << 2;
        QTest::newRow("released while another window had the keyboard")
            << QStringList {"?5", "v5", "x", "?900", "v900", "^950"} << 2;
    }

    void aKeyTheWindowTakesActsOncePerPress()
    {
        QFETCH(QStringList, events);
        QFETCH(int, actions);
        FakeClock clock;
        GuardedForm form;
        form.setKeyPreview(true);
        form.takesKey = [](const QKeyEvent &event) {
            return event.key() == Qt::Key_Space && event.modifiers() == Qt::NoModifier;
        };
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.edit->setFocus();
        for (const QString &code : std::as_const(events)) {
            const QChar kind = code.front();
            if (kind == '~') {
                clock.advance(code.mid(1).toLongLong());
                continue;
            }
            if (kind == 'x') {
                QWidget other;
                other.show();
                other.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&other));
                form.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&form));
                continue;
            }
            const QEvent::Type type = kind == '?' ? QEvent::ShortcutOverride
                : kind == '^' || kind == 'u' || kind == 'p' ? QEvent::KeyRelease
                                                  : QEvent::KeyPress;
            const bool taken = kind != 'b';
            QKeyEvent event(type, Qt::Key_Space, taken ? Qt::NoModifier : Qt::ControlModifier,
                taken ? QStringLiteral(" ") : QString(), kind == 'r' || kind == 'u');
            event.setTimestamp(code.mid(1).toULongLong());
            QApplication::sendEvent(kind == 'p' ? form.quiet : form.edit, &event);
            // The question is answered for every event of the key.
            if (type == QEvent::ShortcutOverride)
                QVERIFY(event.isAccepted());
        }
        QCOMPARE(form.keys.size(), actions);
        QCOMPARE(form.edit->text(), QString()); // no space ever reached the field
    }

    // Keys decided from the window system's own stream, as on X: "N" its
    // press and "U" its release of the key, with their time stamps ("@w":
    // in another window of the program; "m<state>": with other modifiers
    // held than as it went down), and the toolkit's events as above, each
    // followed by what the event loop does next; "k": the keyboard comes back
    // from another program, the key up meanwhile; "=n": the window has
    // acted n times so far. A key held down comes as presses alone (the
    // server sends no release until it really comes up), unless the server
    // sends release and press pairs at one time stamp ("P": it did not grant
    // detectable auto-repeat).
    void aKeyDecidedFromTheWindowSystemsStreamActsOncePerPress_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("actions");
        const int space = Qt::Key_Space;
        const int f1 = Qt::Key_F1;
        QTest::newRow("pressed once") << space << QStringList {"N5", "?5", "v5", "U90", "^90"} << 1;
        QTest::newRow("question asked twice") << space << QStringList {"N5", "?5", "?5", "v5", "U90", "^90"} << 1;
        // The toolkit marks none of these repeats, and the first comes 100 ms
        // after the key went down.
        QTest::newRow("held, repeating after 100 ms")
            << space
            << QStringList {"N5", "?5", "v5", "N105", "?105", "v105", "N145", "?145", "v145", "N185", "?185",
                   "v185", "U220", "^220"}
            << 1;
        QTest::newRow("bridge, held, repeating after 100 ms, its copies chained behind")
            << space
            << QStringList {"N5", "?5", "~60", "N105", "?105", "?0", "v0", "N145", "?145", "?0", "v0", "N185",
                   "?185", "?0", "v0", "U220", "?0", "v0", "^0"}
            << 1;
        // A server without detectable auto-repeat: each repeat a release and
        // a press at one time stamp, none of them marked by the toolkit.
        QTest::newRow("bridge, held as pairs, repeating after 100 ms, its copies chained behind")
            << space
            << QStringList {"P", "N5", "?5", "~60", "?0", "v0", "U105", "N105", "?105", "~40", "^0", "?0", "v0", "U145",
                   "N145", "?145", "~40", "^0", "?0", "v0", "U185", "N185", "?185", "~35", "U220", "^0", "?0", "v0",
                   "^0"}
            << 1;
        QTest::newRow("held as release and press pairs")
            << space
            << QStringList {"P", "N5", "?5", "v5", "U705", "N705", "^705", "?705", "v705", "U745", "N745", "^745",
                   "?745", "v745", "U790", "^790"}
            << 1;
        QTest::newRow("bridge, held, then tapped once the wire was quiet")
            << space
            << QStringList {"N5", "?5", "?0", "v0", "N665", "?665", "N705", "?705", "?0", "v0", "?0", "v0", "U1200",
                   "^0", "~800", "N2000", "?2000", "~60", "U2060", "?0", "v0", "^0"}
            << 2;
        QTest::newRow("bridge, held as pairs, then tapped once the wire was quiet")
            << space
            << QStringList {"P", "N5", "?5", "?0", "v0", "U665", "N665", "?665", "~40", "U705", "N705", "?705", "~60",
                   "^0", "?0", "v0", "^0", "?0", "v0", "~500", "U1200", "^0", "~800", "N2000", "?2000", "~60",
                   "U2060", "~40", "?0", "v0", "^0"}
            << 2;
        QTest::newRow("bridge, pressed twice 160 ms apart, its copies 100 ms behind")
            << space
            << QStringList {"N5", "?5", "~80", "U85", "~80", "N165", "?165", "~25", "?0", "v0", "~55", "^0", "~80",
                   "U245", "~25", "?0", "v0", "~80", "^0"}
            << 2;
        QTest::newRow("bridge, pressed twice 100 ms apart, its copies 60 to 100 ms behind")
            << space
            << QStringList {"N5", "?5", "~60", "?0", "v0", "U85", "N105", "?105", "~40", "^0", "~60", "?0", "v0",
                   "U185", "~100", "^0"}
            << 2;
        QTest::newRow("bridge, a copy alone") << space << QStringList {"?0", "v0", "^0"} << 0;
        QTest::newRow("a question the stream never saw") << space << QStringList {"?5", "v5", "^90"} << 0;
        QTest::newRow("held while the keyboard was away, pressed again")
            << space << QStringList {"N5", "?5", "v5", "k", "N900", "?900", "v900", "U950", "^950"} << 2;

        QTest::newRow("F1 acts as it comes up")
            << f1 << QStringList {"N5", "?5", "v5", "=0", "U90", "^90", "=1"} << 1;
        QTest::newRow("F1 held")
            << f1
            << QStringList {"N5", "?5", "v5", "N665", "?665", "v665", "N705", "?705", "v705", "=0", "U900",
                   "^900"}
            << 1;
        QTest::newRow("F1 held as release and press pairs")
            << f1
            << QStringList {"P", "N5", "?5", "v5", "U705", "N705", "^705", "?705", "v705", "=0", "U745", "N745", "^745",
                   "?745", "v745", "=0", "U790", "^790"}
            << 1;
        QTest::newRow("bridge, F1 at the window system's release, its copies after")
            << f1 << QStringList {"N5", "?5", "U90", "=1", "?0", "v0", "^0"} << 1;
        QTest::newRow("bridge, F1 held, then tapped")
            << f1
            << QStringList {"N5", "?5", "?0", "v0", "N665", "?665", "N705", "?705", "?0", "v0", "U1200", "=1",
                   "^0", "~800", "N2000", "?2000", "U2060", "=2", "?0", "v0", "^0"}
            << 2;
        QTest::newRow("F1 tapped, up before the toolkit asked")
            << f1 << QStringList {"N5", "U60", "?5", "v5", "=1", "^60"} << 1;
        QTest::newRow("F1 released in another window")
            << f1 << QStringList {"N5", "?5", "v5", "U90@2", "^90"} << 0;
        QTest::newRow("F1 released with another modifier held")
            << f1 << QStringList {"N5", "?5", "v5", "U90m1", "^90"} << 0;
        QTest::newRow("F1 pressed twice 100 ms apart")
            << f1 << QStringList {"N5", "?5", "v5", "U85", "^85", "N105", "?105", "v105", "U185", "^185"} << 2;
    }

    void aKeyDecidedFromTheWindowSystemsStreamActsOncePerPress()
    {
        QFETCH(int, key);
        QFETCH(QStringList, events);
        QFETCH(int, actions);
        // The window system's code of the key, and the window it went down in.
        constexpr quint32 code = 65;
        constexpr quint64 window = 1;
        FakeClock clock;
        Common::WindowSystemKeys &stream = Common::WindowSystemKeys::instance();
        stream.setLive(true);
        const auto offAgain = qScopeGuard([&stream] { stream.setLive(false); });
        GuardedForm form;
        form.setKeyPreview(true);
        form.takesKey = [key](const QKeyEvent &event) {
            return event.key() == key && event.modifiers() == Qt::NoModifier;
        };
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.edit->setFocus();
        for (const QString &event : std::as_const(events)) {
            const QChar kind = event.front();
            if (kind == '~') {
                clock.advance(event.mid(1).toLongLong());
                continue;
            }
            if (kind == '=') {
                QCoreApplication::sendPostedEvents();
                QCOMPARE(form.keys.size(), event.mid(1).toInt());
                continue;
            }
            if (kind == 'P') {
                stream.setLive(true, true);
                continue;
            }
            if (kind == 'k') {
                stream.keyboardCameIn([](quint32) { return false; });
                continue;
            }
            if (kind == 'N' || kind == 'U') {
                QString stamp = event.mid(1);
                quint64 in = window;
                quint32 state = 0;
                if (const qsizetype at = stamp.indexOf('@'); at >= 0) {
                    in = stamp.mid(at + 1).toULongLong();
                    stamp.truncate(at);
                }
                if (const qsizetype with = stamp.indexOf('m'); with >= 0) {
                    state = stamp.mid(with + 1).toUInt();
                    stamp.truncate(with);
                }
                // The window system's events of one moment come together,
                // before the toolkit's.
                if (kind == 'N')
                    stream.pressed(code, stamp.toULongLong(), in, state);
                else
                    stream.released(code, stamp.toULongLong(), in, state);
                continue;
            } else {
                const QEvent::Type type = kind == '?' ? QEvent::ShortcutOverride
                    : kind == '^'                     ? QEvent::KeyRelease
                                                      : QEvent::KeyPress;
                const quint64 stamp = event.mid(1).toULongLong();
                QKeyEvent keyEvent(type, key, Qt::NoModifier, code, 0, 0, key == Qt::Key_Space ? " " : QString());
                keyEvent.setTimestamp(stamp);
                QApplication::sendEvent(form.edit, &keyEvent);
                if (type == QEvent::ShortcutOverride)
                    QVERIFY(keyEvent.isAccepted());
            }
            // What the window does once an event is handled.
            QCoreApplication::sendPostedEvents();
        }
        QCOMPARE(form.keys.size(), actions);
        QCOMPARE(form.edit->text(), QString()); // no space ever reached the field
    }

    // Without the window system's stream (here, and on platforms that have
    // none), a key that acts as it comes up acts at the toolkit's release,
    // once, and only in the window it went down in.
    void aKeyActingOnReleaseWithoutTheStream()
    {
        GuardedForm form;
        form.setKeyPreview(true);
        form.takesKey = [](const QKeyEvent &event) { return event.key() == Qt::Key_F1; };
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.edit->setFocus();
        QTest::keyPress(form.edit, Qt::Key_F1);
        QVERIFY(form.keys.isEmpty());
        QTest::keyRelease(form.edit, Qt::Key_F1);
        QCOMPARE(form.keys, QList<int> {Qt::Key_F1});
        // Released into another window of the program: nothing here.
        GuardedForm other;
        other.show();
        QTest::keyPress(form.edit, Qt::Key_F1);
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTest::keyRelease(other.edit, Qt::Key_F1);
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::keyRelease(form.edit, Qt::Key_F1);
        QCOMPARE(form.keys, QList<int> {Qt::Key_F1});
    }

    void enterPressesNoButtonWithoutDefaultButtons()
    {
        GuardedForm form;
        form.setDefaultButtons(false);
        // A button added later must not become a default one either.
        auto *late = new QPushButton(QStringLiteral("Late"), &form);
        form.layout()->addWidget(late);
        QSignalSpy first(form.button, &QPushButton::clicked);
        QSignalSpy second(late, &QPushButton::clicked);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::keyClick(form.edit, Qt::Key_Return);
        QTest::keyClick(form.edit, Qt::Key_Enter);
        QCOMPARE(first.count() + second.count(), 0);
        QVERIFY(form.isVisible());

        // A tool window of this window keeps its own default button.
        GuardedForm tool(&form);
        tool.button->setDefault(true);
        form.hide();
        form.show();
        QVERIFY(tool.button->isDefault());
    }

    void toolWindowIsModalToItsOwnerAndCentredOnIt()
    {
        QWidget main;
        main.resize(400, 300);
        GuardedForm work(&main);
        work.resize(600, 400);
        work.move(100, 80);
        work.show();
        QVERIFY(QTest::qWaitForWindowExposed(&work));
        GuardedForm tool; // created elsewhere, owned by no one yet
        QWidget *parentWhileRunning = nullptr;
        QWidget *modalWhileRunning = nullptr;
        QPoint centreWhileRunning;
        QTimer::singleShot(0, &tool, [&] {
            parentWhileRunning = tool.parentWidget();
            modalWhileRunning = QApplication::activeModalWidget();
            centreWhileRunning = tool.geometry().center();
            tool.Close(ModalResult::Ok);
        });
        QCOMPARE(tool.ShowModalTo(&work), ModalResult::Ok);
        QCOMPARE(parentWhileRunning, &work);
        QCOMPARE(modalWhileRunning, &tool);
        QVERIFY((centreWhileRunning - work.frameGeometry().center()).manhattanLength() <= 2);
        QVERIFY(tool.isWindow());
    }

    void modelessWindowStaysUsableBesideAModalWorkWindow()
    {
        QWidget main; // the main window is a plain window, not a dialog
        auto *mainButton = new QPushButton(QStringLiteral("Track Control"), &main);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        GuardedForm work(&main);
        GuardedForm engine(&work); // owned by the work window, as engine windows are
        GuardedForm free; // owned by no one, as the communications window
        QSignalSpy engineClicks(engine.button, &QPushButton::clicked);
        QSignalSpy freeClicks(free.button, &QPushButton::clicked);
        QSignalSpy mainClicks(mainButton, &QPushButton::clicked);
        QTimer::singleShot(0, &work, [&] {
            engine.ShowModeless();
            free.show();
            if (!QTest::qWaitForWindowExposed(&engine) || !QTest::qWaitForWindowExposed(&free)) {
                work.Close();
                return;
            }
            // Clicks as the window system delivers them, so that modality applies.
            const auto click = [](QWidget *button) {
                QTest::mouseClick(button->window()->windowHandle(), Qt::LeftButton, {},
                    button->mapTo(button->window(), button->rect().center()));
            };
            click(engine.button);
            click(free.button);
            click(mainButton); // blocked by the modal work window
            work.Close();
        });
        work.ShowModal();
        QCOMPARE(engineClicks.count(), 1);
        QCOMPARE(freeClicks.count(), 1);
        QCOMPARE(mainClicks.count(), 0);
        QCOMPARE(engine.windowModality(), Qt::NonModal);
    }

    void aToolWindowBlocksItsOwnerButNotTheOwnersModelessWindows()
    {
        GuardedForm work;
        work.show();
        QVERIFY(QTest::qWaitForWindowExposed(&work));
        GuardedForm engine(&work); // a modeless window of the work window, as an engine window
        engine.ShowModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&engine));
        GuardedForm tool;
        QSignalSpy engineClicks(engine.button, &QPushButton::clicked);
        QSignalSpy workClicks(work.button, &QPushButton::clicked);
        QTimer::singleShot(0, &tool, [&] {
            const auto click = [](QWidget *button) {
                QTest::mouseClick(button->window()->windowHandle(), Qt::LeftButton, {},
                    button->mapTo(button->window(), button->rect().center()));
            };
            click(engine.button);
            click(work.button); // blocked by its modal tool window
            tool.Close();
        });
        tool.ShowModalTo(&work);
        QCOMPARE(engineClicks.count(), 1);
        QCOMPARE(workClicks.count(), 0);
        // Still the work window's: it goes with it.
        QCOMPARE(engine.parentWidget(), &work);
    }

    void monotonicTimeIgnoresAJumpOfTheWallClock()
    {
        FakeClock clock;
        const qint64 deadline = MonotonicMs() + 3000;
        const QDateTime wallStart = Now();
        clock.jumpWallClock(-3600 * 1000); // set back an hour
        QCOMPARE(Now(), wallStart.addSecs(-3600));
        QVERIFY(MonotonicMs() < deadline);
        Sleep(2999);
        QVERIFY(MonotonicMs() < deadline);
        clock.jumpWallClock(2 * 3600 * 1000);
        QVERIFY(MonotonicMs() < deadline);
        clock.advance(1);
        QCOMPARE(MonotonicMs(), deadline);
    }

    void systemMonotonicTimeNeverGoesBack()
    {
        Clock::setInstance(nullptr);
        qint64 last = MonotonicMs();
        for (int i = 0; i < 1000; ++i) {
            const qint64 now = MonotonicMs();
            QVERIFY(now >= last);
            last = now;
        }
    }
};

} // namespace

QTEST_MAIN(TestForm)
#include "test_form.moc"
