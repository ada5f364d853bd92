#include "services/updaterinstall.h"

#include <cerrno>
#include <stdio.h>

namespace quillbox {

int swapPaths(const QByteArray &a, const QByteArray &b)
{
    // APFS and HFS+ exchange two bundles in one call.
    if (renamex_np(a.constData(), b.constData(), RENAME_SWAP) == 0)
        return 0;
    return errno;
}

}  // namespace quillbox
