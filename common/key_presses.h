#pragma once

#include <QHash>
#include <QtGlobal>

#include <deque>

namespace Common {

// Tells a new press of a key from the repeats of a key held down, from the
// key's own state as the window learns it: down, released, down again.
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
