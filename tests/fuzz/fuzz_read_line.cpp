// ReadLine over a real socket pair: whatever the controller sends, in
// whatever pieces, comes out as the same bytes in lines, and the receive
// buffer never passes its ceiling.

#include "controller_link.h"
#include "fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

using Link::TrafficLog;
using Link::ControllerLink;

namespace {

// Checks what the link hands to the communications window.
class LineCheck final : public TrafficLog
{
public:
    void LogTraffic(const QByteArray &text, bool sent) override
    {
        FUZZ_REQUIRE(!sent);
        logged = text;
        ++count;
    }
    bool RxOnly() const override { return false; }

    QByteArray logged;
    int count = 0;
};

// Writes as much as the socket takes now; the rest is dropped, as the test
// knows only what was written.
void writeSome(int fd, const QByteArray &bytes, QByteArray &stream)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_DONTWAIT);
        if (n <= 0)
            break;
        done += n;
    }
    stream.append(bytes.constData(), done);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    ControllerLink link;
    LineCheck check;
    link.setTrafficLog(&check);
    link.WifiSocket = pair[0];
    link.IsWifi = true;

    FuzzedDataProvider input(data, size);
    QByteArray stream; // every byte the controller wrote
    qsizetype consumed = 0; // of them, the bytes returned in lines, line feeds included
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: {
            // A run of one byte, long enough to reach the ceiling.
            const char byte = input.ConsumeIntegral<char>();
            const int length = input.ConsumeIntegralInRange<int>(1, 3 * int(ControllerLink::RxBufferCeiling / 2));
            writeSome(pair[1], QByteArray(length, byte), stream);
            break;
        }
        case 1: {
            const std::string piece = input.ConsumeRandomLengthString(256);
            writeSome(pair[1], QByteArray(piece.data(), qsizetype(piece.size())), stream);
            break;
        }
        default: {
            const int reads = input.ConsumeIntegralInRange<int>(1, 16);
            for (int i = 0; i < reads; ++i) {
                const int loggedBefore = check.count;
                QByteArray line = "stale";
                link.ReadLine(line);
                FUZZ_REQUIRE(link.RxBuffer.size() <= ControllerLink::RxBufferCeiling);
                FUZZ_REQUIRE(!line.contains('\n'));
                // The buffer is always the bytes after the last line returned.
                const qsizetype read = qsizetype(link.BytesRead);
                const qsizetype taken = read - link.RxBuffer.size() - consumed;
                FUZZ_REQUIRE(taken >= 0);
                if (taken == 0) {
                    FUZZ_REQUIRE(line.isEmpty());
                    FUZZ_REQUIRE(check.count == loggedBefore);
                } else {
                    // A line and its line feed, or a full buffer without one given whole.
                    const bool cut = taken == line.size();
                    FUZZ_REQUIRE(cut ? line.size() == ControllerLink::RxBufferCeiling : taken == line.size() + 1);
                    FUZZ_REQUIRE(stream.mid(consumed, line.size()) == line);
                    FUZZ_REQUIRE(cut || stream.at(consumed + line.size()) == '\n');
                    FUZZ_REQUIRE(check.count == loggedBefore + 1 && check.logged == line);
                }
                consumed += taken;
                FUZZ_REQUIRE(stream.mid(consumed, link.RxBuffer.size()) == link.RxBuffer);
                FUZZ_REQUIRE(read <= stream.size());
            }
            break;
        }
        }
    }
    link.CloseConnection();
    FUZZ_REQUIRE(link.RxBuffer.isEmpty());
    close(pair[1]);
    return 0;
}
