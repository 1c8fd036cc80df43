#pragma once

namespace vel {

// Gives the file `from` the name `to` unless that name is taken, never
// replacing anything; each name is relative to its folder's descriptor
// (AT_FDCWD for the working folder). A file system without a rename that
// refuses a taken name gets a second link and then loses the old name,
// since link() refuses a taken name just the same. Answers 0 when moved,
// EEXIST when `to` is taken, else the errno of what failed. Blocking file
// I/O on the caller's thread.
int renameNoReplace(int fromFolder, const char* from, int toFolder, const char* to);

}  // namespace vel
