#include "services/updaterinstall.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace quillbox {

int swapPaths(const QByteArray &a, const QByteArray &b)
{
    // renameat2 through syscall(): older C libraries have no wrapper for it.
    if (syscall(SYS_renameat2, AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
        return 0;
    return errno;
}

}  // namespace quillbox
