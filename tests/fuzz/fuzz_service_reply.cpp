// Reply lines of the controller as the service-mode window reads them.
#include "sm_replies.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray line(reinterpret_cast<const char *>(data), qsizetype(size));
    const ServiceReply reply = ParseServiceReply(line);
    // A dropped line carries nothing; a CV value always fits a byte; a
    // status line is nothing else.
    if (reply.dropped && (reply.cv || reply.status || reply.controllerError || reply.overload))
        std::abort();
    if (reply.cv && (reply.cv->value < 0 || reply.cv->value > 255))
        std::abort();
    if (reply.status && (reply.cv || reply.controllerError || reply.status->currentText.isNull()))
        std::abort();
    if (reply.overload && !reply.status)
        std::abort();
    return 0;
}
