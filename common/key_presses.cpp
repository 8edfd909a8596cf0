#include "key_presses.h"

#include "clock.h"

namespace Common {

void KeyPresses::forgetOld(Key &state, qint64 now)
{
    while (!state.announced.empty() && now - state.announced.front().askedAt > AnnouncementLifeMs)
        state.announced.pop_front();
}

void KeyPresses::questionAsked(int key, quint64 stamp)
{
    if (stamp == 0)
        return;
    Key &state = keys[key];
    if (stamp == state.lastAnnounced)
        return;
    state.lastAnnounced = stamp;
    const qint64 now = MonotonicMs();
    forgetOld(state, now);
    // The release before this press has not reached the window yet when the
    // press before it has not come either, or came and was not released.
    const bool repeat = state.down || !state.announced.empty();
    state.announced.push_back({repeat, now});
}

bool KeyPresses::pressed(int key, quint64 stamp, bool markedRepeat)
{
    Key &state = keys[key];
    forgetOld(state, MonotonicMs());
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
    if (!markedRepeat)
        state.down = false;
}

void KeyPresses::clear()
{
    keys.clear();
}

} // namespace Common
