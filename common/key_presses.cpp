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

namespace Common {

WindowSystemKeys &WindowSystemKeys::instance()
{
    static WindowSystemKeys keys;
    return keys;
}

void WindowSystemKeys::setLive(bool on, bool pairs)
{
    watched = on;
    repeatsInPairs = pairs;
    keys.clear();
    recent.clear();
}

void WindowSystemKeys::pressed(quint32 code, quint64 stamp, quint64 window, quint32 state)
{
    Key &key = keys[code];
    // Held down: the server repeats it as presses alone, or (without
    // detectable auto-repeat) as a release and a press at one time stamp.
    const bool isNew = !key.down && !(repeatsInPairs && stamp == key.releaseStamp);
    key.down = true;
    if (isNew)
        key.newPressStamp = stamp;
    recent.push_back({code, stamp, isNew, window, state});
    if (recent.size() > RecentPresses)
        recent.pop_front();
}

void WindowSystemKeys::released(quint32 code, quint64 stamp, quint64 window, quint32 state)
{
    Key &key = keys[code];
    if (!key.down)
        return;
    key.down = false;
    key.releaseStamp = stamp;
    key.releasedPress = key.newPressStamp;
    key.release = {stamp, window, state};
    emit keyReleased(code, stamp, window, state);
}

bool WindowSystemKeys::releaseStands(quint32 code, quint64 stamp) const
{
    const auto found = keys.constFind(code);
    if (!repeatsInPairs || found == keys.constEnd() || !found->down)
        return true;
    // Down again: half of a repeat when that press came at the release's
    // time stamp (a server without detectable auto-repeat).
    for (auto it = recent.crbegin(); it != recent.crend(); ++it) {
        if (it->code == code)
            return it->stamp != stamp;
    }
    return true;
}

void WindowSystemKeys::keyboardCameIn(const std::function<bool(quint32)> &keyDown)
{
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        // Released elsewhere: its next press is a new one. No release is
        // reported, for it came up in no window of the program.
        if (it->down && !keyDown(it.key())) {
            it->down = false;
            it->releaseStamp = 0;
        }
    }
}

bool WindowSystemKeys::anyDown() const
{
    for (const Key &key : keys) {
        if (key.down)
            return true;
    }
    return false;
}

std::optional<WindowSystemKeys::Release> WindowSystemKeys::releaseOf(quint32 code, quint64 pressStamp) const
{
    const auto found = keys.constFind(code);
    if (found == keys.constEnd() || found->releasedPress != pressStamp || pressStamp == 0
        || !releaseStands(code, found->release.stamp))
        return std::nullopt;
    return found->release;
}

std::optional<WindowSystemKeys::Press> WindowSystemKeys::press(quint32 code, quint64 stamp) const
{
    for (auto it = recent.crbegin(); it != recent.crend(); ++it) {
        if (it->code == code && it->stamp == stamp)
            return *it;
    }
    return std::nullopt;
}

} // namespace Common
