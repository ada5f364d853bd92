// libFuzzer target: what a `lark-cli` document fetch printed. The input's
// first NUL byte, if any, separates standard output from standard error.
#include "commands/larkbridge.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    const void *nul = std::memchr(bytes, 0, size);
    const size_t outSize = nul ? size_t(static_cast<const char *>(nul) - bytes) : size;
    const QByteArray out(bytes, qsizetype(outSize));
    const QByteArray err = nul ? QByteArray(bytes + outSize + 1, qsizetype(size - outSize - 1)) : QByteArray();
    const quillbox::commands::LarkReply reply = quillbox::commands::readLarkOutput(out, err);
    if (reply.succeeded)
        quillbox::commands::documentMarkdown(reply.envelope);
    return 0;
}
