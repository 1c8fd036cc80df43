#pragma once

#include <filesystem>

namespace vel {

// The cover self-test: covers this computer's screen and reports, line by
// line in `folder`/report.txt (with phone.png and desk.png beside it), what
// the phone's picture and the screen show, whether the pointer hides, how
// the local-input watch tells a person from the phone, whether prompts and
// desktop switches leave the cover as promised, and whether the watchdog
// uncovers a stuck queue. Runs Qt's event loop on the calling thread (the
// main thread) and no engine; moves the pointer and restores it. Without a
// usable X display the report is the one "FAIL " line. 0 when the test ran
// through and its report was written; else 1, with one line on standard
// error.
int runCoverTest(const std::filesystem::path& folder);

}  // namespace vel
