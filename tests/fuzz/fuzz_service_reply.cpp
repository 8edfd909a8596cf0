// Reply lines of the controller as the service-mode window reads them: the
// status line, CV replies and controller errors.

#include "fuzz_support.h"
#include "protocol_fields.h"
#include "sm_replies.h"

#include <cstdint>

using Service::ServiceReply;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line = inputBytes(data, size);
    const ServiceReply reply = ParseServiceReply(line);
    // A dropped line carries nothing; a CV value always fits a byte; a
    // status line is nothing else; only a status line can be an overload.
    if (reply.dropped)
        FUZZ_REQUIRE(!reply.cv && !reply.status && !reply.controllerError && !reply.overload);
    if (reply.cv)
        FUZZ_REQUIRE(reply.cv->value >= 0 && reply.cv->value <= 255);
    if (reply.status) {
        FUZZ_REQUIRE(!reply.cv && !reply.controllerError);
        FUZZ_REQUIRE(!reply.status->CurrentCaption().isEmpty() || !reply.status->measured());
        FUZZ_REQUIRE(reply.overload == (reply.status->overloadA && reply.status->overloadB));
    }
    if (reply.overload)
        FUZZ_REQUIRE(reply.status.has_value());
    TrimBlanks(line);
    return 0;
}
