// The connect handshake of the configuration window: the version check and
// the settings read, against a controller that sends the fuzzer's bytes.
// The input is what the controller sends, in pieces separated by a 0xFF
// byte: one piece each time the program waits. Whatever arrives, each of
// the two waits ends within its 3 s.

#include "commport.h"
#include "fake_clock.h"
#include "fuzz_support.h"

#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

using Link::ControllerLink;

namespace {

constexpr char PieceEnd = char(0xFF);
// Each wait sleeps 500 ms and then up to five times 500 ms.
constexpr qint64 LongestHandshakeMs = 2 * 3000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startWindowedApplication();
    static TComPortForm *form = new TComPortForm;

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    ControllerLink &link = form->link();
    link.WifiSocket = pair[0];
    link.IsWifi = true;

    const QList<QByteArray> pieces = inputBytes(data, size).split(PieceEnd);
    qsizetype next = 0;
    FakeClock clock;
    clock.onSleep = [&](int) {
        // What the program sent is read and forgotten, so its sends never block.
        char sink[4096];
        while (recv(pair[1], sink, sizeof sink, MSG_DONTWAIT) > 0) { }
        if (next < pieces.size()) {
            const QByteArray &piece = pieces.at(next++);
            if (!piece.isEmpty())
                send(pair[1], piece.constData(), size_t(piece.size()), MSG_DONTWAIT);
        }
    };

    if (form->CheckControllerVersion()) {
        FUZZ_REQUIRE(form->ControllerVersion.startsWith("Vorlok"));
        FUZZ_REQUIRE(form->TrackOutputs == 1 || form->TrackOutputs == 2);
        form->ReadControllerStatus(true);
    }
    FUZZ_REQUIRE(clock.elapsed <= LongestHandshakeMs);
    FUZZ_REQUIRE(link.RxBuffer.size() <= ControllerLink::RxBufferCeiling);

    link.CloseConnection();
    close(pair[1]);
    return 0;
}
