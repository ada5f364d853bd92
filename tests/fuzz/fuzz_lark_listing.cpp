// libFuzzer target: what a `lark-cli` folder listing printed, read into the
// entries a digest is built from.
#include "commands/larkbridge.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray out(reinterpret_cast<const char *>(data), qsizetype(size));
    const quillbox::commands::LarkReply reply = quillbox::commands::readLarkOutput(out, {});
    if (reply.succeeded)
        quillbox::commands::readFolderListing(reply.envelope);
    return 0;
}
