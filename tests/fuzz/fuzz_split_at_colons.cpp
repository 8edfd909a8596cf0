// The field splitter of every colon-separated reply.

#include "fuzz_support.h"
#include "protocol_fields.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = inputBytes(data, size);
    QList<QByteArray> fields {"left from before"};
    SplitAtColons(text, fields);

    for (const QByteArray &field : fields)
        FUZZ_REQUIRE(!field.contains(':'));
    // Joined again the fields give the text, less the colon that ended it.
    const QByteArray joined = fields.isEmpty() ? QByteArray() : fields.join(':');
    FUZZ_REQUIRE(text.endsWith(':') ? joined + ':' == text : joined == text);
    return 0;
}
