/*
 * Moves a name without replacing a taken one, by one refusing rename or else by link and unlink.
 */
#include "kit/base/RenameNoReplace.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace vel {

int renameNoReplace(int fromFolder, const char* from, int toFolder, const char* to) {
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0) return 0;
    // These two errors lead to the link fallback; another, such as EEXIST, is already the answer.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::linkat(fromFolder, from, toFolder, to, 0) != 0) return errno;
    ::unlinkat(fromFolder, from, 0);
    return 0;
}

}  // namespace vel
