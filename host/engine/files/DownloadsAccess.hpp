#pragma once

#include "kit/base/Published.hpp"
#include "kit/base/Queue.hpp"
#include "platform/system/UserDefaults.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vel {

// Whether the host can use the download folder, as the setup and settings
// windows show it. The answer is remembered in the settings file under
// "downloadsAccess" across launches. Receiving files never waits for it.
// `state` changes on the main queue only; the folder is looked at on a
// queue of its own so a slow disk never holds the windows.
class DownloadsAccess : public std::enable_shared_from_this<DownloadsAccess> {
public:
    enum class State { notAsked, allowed, denied };
    static constexpr const char* defaultsKey = "downloadsAccess";

    static std::string_view rawValue(State state);
    // A missing or unknown stored text counts as never asked.
    static State fromRaw(const std::optional<std::string>& text);
    // The folder can be listed and written to by this user (made first when
    // it is missing).
    static bool usable(const std::filesystem::path& folder);

    static std::shared_ptr<DownloadsAccess> make(std::shared_ptr<Queue> main, std::shared_ptr<Queue> work,
                                                 std::shared_ptr<UserDefaults> defaults,
                                                 std::filesystem::path folder);

    Published<State> state;

    // Any queue: looks at the folder, then records the answer on the main queue.
    void ask();
    // Any queue: asks again only when an answer was given before.
    void refresh();
    // There is no privacy setting for folders to open on this system: false,
    // and the windows hide their button for it.
    bool openPrivacySettings() const { return false; }

private:
    DownloadsAccess(std::shared_ptr<Queue> main, std::shared_ptr<Queue> work, std::shared_ptr<UserDefaults> defaults,
                    std::filesystem::path folder);

    std::shared_ptr<Queue> main_;
    std::shared_ptr<Queue> work_;
    std::shared_ptr<UserDefaults> defaults_;
    const std::filesystem::path folder_;
};

}  // namespace vel
