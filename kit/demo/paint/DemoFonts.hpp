#pragma once

#include "kit/base/Error.hpp"

#include <QString>

namespace vel {

// A font file the demo desktop draws with is missing or unreadable.
class DemoFontError : public Error {
public:
    using Error::Error;
};

// The faces the demo desktop draws with, loaded from their files so that the
// picture is the same on every machine: DejaVu Sans stands for the system UI
// font (Book and Bold only, so medium draws as Book and semibold as Bold) and
// DejaVu Sans Mono for the code font.
struct DemoFontFamilies {
    QString sans;
    QString mono;
};

// Loads the files on first use. Needs a QGuiApplication; throws
// DemoFontError naming the file and its package when one cannot be loaded,
// and again on every later call.
// Thread: the thread of the QGuiApplication.
const DemoFontFamilies& demoFontFamilies();

}  // namespace vel
