#pragma once

#include <QHash>
#include <QObject>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <optional>

namespace Common {

// The keys as the window system itself delivers them, where the program can
// watch its stream (X: WatchWindowSystemKeys): each press and release of the
// program's windows in order, with the window system's time stamps, before
// the toolkit turns them into key events, and before an accessibility bridge
// takes those, holds them and re-posts copies (late, without time stamps,
// under load out of step with the toolkit's other events).
//
// The server is asked for detectable auto-repeat, so a key held down arrives
// as press, press, ... and one release when it really comes up: a press of a
// key that is down is a repeat, every other press a new press, and a release
// is the key coming up. Where the server does not grant it, a held key
// arrives as release and press pairs that share one time stamp; a press with
// the time stamp of the key's last release is a repeat then, and a release
// stands only when no such press follows it (releaseStands).
//
// The windows decide from here whenever it is watched (live): the toolkit's
// events that carry a time stamp are matched with the press the stream saw,
// and those without one (the bridge's copies) decide nothing.
class WindowSystemKeys final : public QObject
{
    Q_OBJECT

public:
    static WindowSystemKeys &instance();

    // The stream is watched: every key of the program's windows comes here.
    // pairs: the server repeats a held key as release and press pairs (it
    // did not grant detectable auto-repeat).
    bool live() const { return watched; }
    void setLive(bool on, bool pairs = false);

    struct Press
    {
        quint32 code = 0; // the window system's key code
        quint64 stamp = 0;
        bool isNew = false; // false: a repeat of a key held down
        quint64 window = 0; // the window system's window that got it
        quint32 state = 0; // the modifiers and buttons as it went down
    };

    // The window system's events, in its order.
    void pressed(quint32 code, quint64 stamp, quint64 window, quint32 state);
    void released(quint32 code, quint64 stamp, quint64 window, quint32 state);
    // The keyboard came to one of the program's windows: keys that went up
    // while it was elsewhere never said so. keyDown answers for a code
    // whether the key is down now.
    void keyboardCameIn(const std::function<bool(quint32)> &keyDown);
    // Whether any key is down as far as the stream knows.
    bool anyDown() const;

    // Two states hold the same modifiers (Shift, Control, Alt, the logo
    // key), whatever the lock keys and mouse buttons.
    static bool sameModifiers(quint32 a, quint32 b) { return (a & ModifierBits) == (b & ModifierBits); }

    struct Release
    {
        quint64 stamp = 0;
        quint64 window = 0;
        quint32 state = 0;
    };
    // The release that ended the hold begun by the new press at pressStamp,
    // when the stream has seen it: the toolkit may ask about a press only
    // after the key came up again.
    std::optional<Release> releaseOf(quint32 code, quint64 pressStamp) const;

    // The press the stream saw with this key code and time stamp.
    std::optional<Press> press(quint32 code, quint64 stamp) const;

    // Once the events that came with it are handled: the release was no
    // half of a repeat (no press at its time stamp followed it).
    bool releaseStands(quint32 code, quint64 stamp) const;

signals:
    // A key came up, in window, as the window system's event is handled: a
    // receiver acts later, outside the toolkit's handling of the event, and
    // asks releaseStands then.
    void keyReleased(quint32 code, quint64 stamp, quint64 window, quint32 state);

private:
    // X's Shift, Control, Mod1 (Alt) and Mod4 (the logo key).
    static constexpr quint32 ModifierBits = 0x1 | 0x4 | 0x8 | 0x40;

    WindowSystemKeys() = default;

    struct Key
    {
        bool down = false;
        quint64 releaseStamp = 0;
        quint64 newPressStamp = 0; // the new press that began the last hold
        quint64 releasedPress = 0; // the new press whose hold ended last
        Release release; // how it ended
    };

    bool watched = false;
    bool repeatsInPairs = false;
    QHash<quint32, Key> keys;
    // The latest presses, newest last: the toolkit asks about a press soon
    // after it came, so a short memory is enough.
    std::deque<Press> recent;
    static constexpr std::size_t RecentPresses = 256;
};

// On the X platform: asks the server for detectable auto-repeat on the
// toolkit's own connection and watches its key events (WindowSystemKeys).
// False where there is no such stream (another platform, the tests'
// offscreen one): the toolkit's key events serve there.
bool WatchWindowSystemKeys();

// Where the window system's own stream is not watched (WindowSystemKeys
// below: another platform, the tests' offscreen one): tells a new press of a
// key from the repeats of a key held down, from the toolkit's key events, by
// the key's own state as the window learns it: down, released, down again.
//
// A key held down on X repeats as a release and a press, again and again,
// so a release alone does not end a hold. The toolkit marks such a pair as a
// repeat when it sees both at once, and the window system gives both one
// time stamp; neither can be relied on. A busy toolkit misses some pairs,
// and an accessibility bridge (on for a screen reader, a magnifier, an
// on-screen keyboard) takes every key from the toolkit and re-posts a copy
// once the assistive tools have seen it, later and without a time stamp.
// What the bridge leaves alone is the toolkit's question whether a key is a
// shortcut: it comes with the window system's time stamp as the key goes
// down, before the bridge hands on the release that came before it. So a
// press announced while the window still holds the key down is a repeat,
// and the window decides each press by the first that holds of:
//   - the toolkit marks it as a repeat: a repeat;
//   - no release came since the key's last press: a repeat;
//   - its question came while the key was down, or while earlier announced
//     presses were still to come: a repeat, unless it came sooner after a
//     new press than any desktop repeats a key (QuickestRepeatMs, by the
//     window system's time stamps): then its release is only late;
//   - it and the release before it carry one time stamp: a repeat;
//   - otherwise a new press.
// An announced press whose event never comes (an assistive tool kept it, or
// a mouse button went down before the bridge's copy, which is then no plain
// space) is told by what follows: a release with no press before it, or no
// copy within LostAfterMs. It is dropped then, so the copies that follow are
// each matched with their own question, and a real release followed by a
// real press is always a new press. Only a release that reaches the window
// after the next press was announced, when that press came later than
// QuickestRepeatMs after the one before (a bridge far slower than the
// operator's fingers), makes that press count as a repeat, never the other
// way round: a hold never acts twice.
//
// Keys are told apart by the window system's key code when there is one
// (the same for a key whatever the modifiers), else by the toolkit's key.
class KeyPresses
{
public:
    // The toolkit asks whether the key is a shortcut. stamp: the window
    // system's time of the key going down; 0 for a question without one (the
    // question asked again for a bridge's copy, a synthetic key), which
    // announces nothing. The same question asked twice is one announcement.
    void questionAsked(int key, quint64 stamp);
    // The key went down: true for a new press, false for a repeat.
    bool pressed(int key, quint64 stamp, bool markedRepeat);
    // The key came up; markedRepeat: the toolkit says a repeat's press follows.
    void released(int key, quint64 stamp, bool markedRepeat);
    // The window lost the keyboard: releases may go elsewhere now, so every
    // key starts afresh.
    void clear();

    // A new press announced while no copy has come for an earlier one that
    // was announced this long before: that one is taken as lost (an
    // assistive tool kept it), so it makes the new press no repeat. The
    // toolkit's bridge waits at most 100 ms for the tools before it hands a
    // key on.
    static constexpr qint64 LostAfterMs = 250;
    // Any announced press whose event has not come this long after its
    // question is forgotten when the next press is announced.
    static constexpr qint64 AnnouncementLifeMs = 1000;
    // Desktops repeat a key held down no sooner than this after it went down
    // (Xvfb's default: 660 ms; the desktops' settings start at 200 ms), so a
    // press announced sooner after a new press is a new press, also when the
    // release between them has not reached the window yet. Told by the window
    // system's time stamps, which a busy program does not delay.
    static constexpr qint64 QuickestRepeatMs = 150;

private:
    struct Announcement
    {
        bool repeat = false;
        qint64 askedAt = 0; // on the program's monotonic clock
    };
    struct Key
    {
        bool down = false;
        quint64 releaseStamp = 0;
        quint64 lastAnnounced = 0;
        bool lastAnnouncedNew = false; // the press last announced was a new press
        // Presses announced and not yet come, oldest first.
        std::deque<Announcement> announced;
    };

    static void forgetLost(Key &state, qint64 now);

    QHash<int, Key> keys;
};

} // namespace Common
