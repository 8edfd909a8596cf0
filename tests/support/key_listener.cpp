// brakmor-key-listener: an assistive tool as small as one can be. It
// registers with the AT-SPI registry for every key press and release of
// every application (as a screen reader does, synchronously: the registry
// waits for its answer before the application may handle the key) and for
// window activations, which is what makes the toolkit's accessibility bridge
// route its keys through the registry at all. It consumes nothing.
//
// Its standard output says what it heard, one line each:
//   ready                  registered, keys now pass through the registry
//   press <keysym>         a key went down in some application
//   release <keysym>
// A line "again" on its standard input registers its event listener once
// more, as a tool that starts listening later does: the toolkit's bridge
// then puts its key filter in front of every filter the program installed
// meanwhile. The listener ends when its standard input closes, so it never
// outlives the test that started it.

#include <atspi/atspi.h>

#include <cstdio>
#include <cstring>

namespace {

AtspiEventListener *windowListener = nullptr;

const char *const WatchedEvent = "window:activate";

gboolean onKey(AtspiDeviceEvent *event, void *)
{
    std::printf("%s %u\n", event->type == ATSPI_KEY_PRESSED_EVENT ? "press" : "release", unsigned(event->id));
    std::fflush(stdout);
    return FALSE;
}

void onWindowEvent(const AtspiEvent *) { }

bool registerWindowListener()
{
    GError *error = nullptr;
    if (windowListener) {
        atspi_event_listener_deregister(windowListener, WatchedEvent, nullptr);
        g_object_unref(windowListener);
    }
    windowListener = atspi_event_listener_new_simple(onWindowEvent, nullptr);
    if (!atspi_event_listener_register(windowListener, WatchedEvent, &error)) {
        std::fprintf(stderr, "brakmor-key-listener: no event listener: %s\n", error ? error->message : "?");
        g_clear_error(&error);
        return false;
    }
    return true;
}

gboolean onCommand(GIOChannel *channel, GIOCondition condition, gpointer)
{
    gchar *line = nullptr;
    gsize length = 0;
    const GIOStatus status = (condition & G_IO_IN)
        ? g_io_channel_read_line(channel, &line, &length, nullptr, nullptr)
        : G_IO_STATUS_EOF;
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        g_free(line);
        atspi_event_quit();
        return FALSE;
    }
    if (line && std::strncmp(line, "again", 5) == 0 && registerWindowListener()) {
        std::printf("again\n");
        std::fflush(stdout);
    }
    g_free(line);
    return TRUE;
}

} // namespace

int main()
{
    if (atspi_init() < 0) {
        std::fprintf(stderr, "brakmor-key-listener: no accessibility bus\n");
        return 1;
    }
    AtspiDeviceListener *keys = atspi_device_listener_new(onKey, nullptr, nullptr);
    // The registry answers false even when it took the listener (it says so
    // on the bus right after), so the answer is not checked: "ready" only
    // promises the registration was asked for, and the test checks that keys
    // are heard.
    atspi_register_keystroke_listener(keys, nullptr, 0,
        AtspiKeyEventMask((1 << ATSPI_KEY_PRESSED_EVENT) | (1 << ATSPI_KEY_RELEASED_EVENT)),
        ATSPI_KEYLISTENER_SYNCHRONOUS, nullptr);
    if (!registerWindowListener())
        return 1;

    GIOChannel *input = g_io_channel_unix_new(0);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onCommand, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    atspi_event_main();
    g_io_channel_unref(input);
    return 0;
}
