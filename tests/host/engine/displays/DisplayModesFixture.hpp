#pragma once

#include "host/engine/displays/ModeRestoreLedger.hpp"
#include "platform/display/FakeDisplayModes.hpp"
#include "tests/support/TempFolder.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vel::testing {

// Fake displays with a restore ledger in a private folder, and the lines
// the ledger logged.
struct DisplayModesFixture {
    TempFolder folder;
    std::shared_ptr<FakeDisplayModes::State> state = std::make_shared<FakeDisplayModes::State>();
    std::shared_ptr<FakeDisplayModes> modes = std::make_shared<FakeDisplayModes>(state);
    std::vector<std::string> lines;
    std::filesystem::path file() const { return folder.path / "run" / "display-restore.json"; }
    ModeRestoreLedger ledger{file(), *modes, [this](const std::string& line) { lines.push_back(line); }};

    FakeDisplayModes::Display& display(std::size_t i) { return state->displays.at(i); }
    OutputMode current(std::size_t i) { return *display(i).output.current; }
};

}  // namespace vel::testing
