#include "key_presses.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xcb.h>
// The XKB header names a field "explicit"; it never reaches this file's code.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>

namespace Common {

namespace {

// Sees every event of the toolkit's X connection before the toolkit does,
// and hands the keys of the program's windows on in the server's order.
class XKeyFilter final : public QAbstractNativeEventFilter
{
public:
    explicit XKeyFilter(xcb_connection_t *connection)
        : connection(connection)
    {
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<const xcb_generic_event_t *>(message);
        WindowSystemKeys &keys = WindowSystemKeys::instance();
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS: {
            auto *key = static_cast<const xcb_key_press_event_t *>(message);
            keys.pressed(key->detail, key->time, key->event, key->state);
            break;
        }
        case XCB_KEY_RELEASE: {
            auto *key = static_cast<const xcb_key_release_event_t *>(message);
            keys.released(key->detail, key->time, key->event, key->state);
            break;
        }
        case XCB_FOCUS_IN:
            // Only when it matters: a key down as the keyboard went elsewhere.
            if (keys.anyDown())
                keys.keyboardCameIn(keysDownNow());
            break;
        default:
            break;
        }
        return false; // the toolkit handles every event as before
    }

private:
    // The keys the server holds down at this moment (one bit a key code).
    std::function<bool(quint32)> keysDownNow() const
    {
        xcb_query_keymap_reply_t *reply
            = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
        if (!reply)
            return [](quint32) { return true; }; // unknown: nothing changes
        std::array<quint8, 32> down {};
        std::copy(std::begin(reply->keys), std::end(reply->keys), down.begin());
        std::free(reply);
        return [down](quint32 code) { return code < 256 && (down[code / 8] & (1u << (code % 8))) != 0; };
    }

    xcb_connection_t *connection;
};

// Asks the server to send a held key as presses and one release. The
// toolkit has already started the XKB extension on its connection (it
// reads the keyboard through it); asking again does no harm.
bool askDetectableAutoRepeat(xcb_connection_t *connection)
{
    xcb_xkb_use_extension_reply_t *used = xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
    const bool supported = used && used->supported;
    std::free(used);
    if (!supported)
        return false;
    const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_xkb_per_client_flags_reply_t *reply = xcb_xkb_per_client_flags_reply(connection,
        xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr);
    const bool granted = reply && (reply->value & flag) != 0;
    std::free(reply);
    return granted;
}

} // namespace

bool WatchWindowSystemKeys()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    static XKeyFilter *filter = nullptr;
    static bool pairs = false;
    if (!filter) {
        // Without it the stream still tells repeats by their shared time
        // stamps (WindowSystemKeys), so it is watched either way.
        pairs = !askDetectableAutoRepeat(connection);
        filter = new XKeyFilter(connection);
        qGuiApp->installNativeEventFilter(filter);
    }
    WindowSystemKeys::instance().setLive(true, pairs);
    return true;
}

} // namespace Common
