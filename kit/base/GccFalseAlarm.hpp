#pragma once

// Silences one known false alarm of GCC 12's optimiser around the statement
// that trips it, and nothing more; other compilers see nothing. Every use
// names the GCC bug, so it can go once the compiler is mended. Where one
// alarm shows under two names, VEL_GCC_FALSE_ALARM_ALSO adds the second.
#if defined(__GNUC__) && !defined(__clang__)
#define VEL_GCC_PRAGMA(text) _Pragma(#text)
#define VEL_GCC_FALSE_ALARM_BEGIN(warning) VEL_GCC_PRAGMA(GCC diagnostic push) VEL_GCC_PRAGMA(GCC diagnostic ignored warning)
#define VEL_GCC_FALSE_ALARM_ALSO(warning) VEL_GCC_PRAGMA(GCC diagnostic ignored warning)
#define VEL_GCC_FALSE_ALARM_END VEL_GCC_PRAGMA(GCC diagnostic pop)
#else
#define VEL_GCC_FALSE_ALARM_BEGIN(warning)
#define VEL_GCC_FALSE_ALARM_ALSO(warning)
#define VEL_GCC_FALSE_ALARM_END
#endif
