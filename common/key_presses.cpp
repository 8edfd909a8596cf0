#include "key_presses.h"

#include "clock.h"

namespace Common {

void KeyPresses::forgetLost(Key &state, qint64 now)
{
    // Oldest first: a press whose event never came holds up every later one.
    while (!state.announced.empty()) {
        const Announcement &oldest = state.announced.front();
        const qint64 age = now - oldest.askedAt;
        // A new press not come after the bridge's longest delay was kept from
        // the window. A repeat's is given longer: a hold's copies lag behind
        // one another, and a repeat forgotten too soon would let its late
        // copy be taken for a new press.
        if (age > AnnouncementLifeMs || (!oldest.repeat && age > LostAfterMs))
            state.announced.pop_front();
        else
            break;
    }
}

void KeyPresses::questionAsked(int key, quint64 stamp)
{
    if (stamp == 0)
        return;
    Key &state = keys[key];
    if (stamp == state.lastAnnounced)
        return;
    // No window system repeats a key this soon after it went down: a press
    // so soon after a new press is a new one too, its release only late.
    const bool soonAfterNewPress = state.lastAnnouncedNew && state.lastAnnounced != 0
        && stamp > state.lastAnnounced && stamp - state.lastAnnounced < quint64(QuickestRepeatMs);
    state.lastAnnounced = stamp;
    const qint64 now = MonotonicMs();
    forgetLost(state, now);
    // The release before this press has not reached the window yet when the
    // press before it has not come either, or came and was not released.
    const bool repeat = (state.down || !state.announced.empty()) && !soonAfterNewPress;
    state.lastAnnouncedNew = !repeat;
    state.announced.push_back({repeat, now});
}

bool KeyPresses::pressed(int key, quint64 stamp, bool markedRepeat)
{
    Key &state = keys[key];
    bool announcedRepeat = false;
    if (!state.announced.empty()) {
        announcedRepeat = state.announced.front().repeat;
        state.announced.pop_front();
    }
    const bool wasDown = state.down;
    state.down = true;
    if (markedRepeat || wasDown || announcedRepeat)
        return false;
    return stamp == 0 || stamp != state.releaseStamp;
}

void KeyPresses::released(int key, quint64 stamp, bool markedRepeat)
{
    Key &state = keys[key];
    state.releaseStamp = stamp;
    // A release the toolkit marks is half of a repeat: the key stays down.
    if (markedRepeat)
        return;
    if (!state.down) {
        // Released with no press since the last release: the press before it
        // was announced but never came (its copy was no key for the window),
        // and the presses announced after it are the ones still to come.
        if (!state.announced.empty())
            state.announced.pop_front();
    }
    state.down = false;
}

void KeyPresses::clear()
{
    keys.clear();
}

} // namespace Common
