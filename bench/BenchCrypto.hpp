#pragma once

// A benchmark ends while threads that drew random bytes may still be ending.
// As the host does, it keeps the cryptography library until the process is
// gone: the library's own teardown at exit would leave their state to the
// leak checker of the sanitizer build.

#include "kit/protocol/secure/CryptoPrimitives.hpp"

namespace vel::testing {

inline const bool cryptoKeptUntilExit = (crypto::keepLibraryUntilExit(), true);

}  // namespace vel::testing
