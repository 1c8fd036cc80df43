/*
 * Checks whether the download folder is usable and publishes the answer, passing the work between
 * two queues. ask() runs usable() on the work queue, then stores the result on the main queue in
 * both `state` and the settings. A new object starts from the stored text, so the last answer
 * shows before the folder has been looked at again.
 */
#include "host/engine/files/DownloadsAccess.hpp"

#include <unistd.h>

namespace vel {

std::string_view DownloadsAccess::rawValue(State state) {
    switch (state) {
        case State::notAsked: return "notAsked";
        case State::allowed: return "allowed";
        case State::denied: return "denied";
    }
    return "notAsked";
}

// An empty optional equals neither text, so a missing value falls through to notAsked.
DownloadsAccess::State DownloadsAccess::fromRaw(const std::optional<std::string>& text) {
    if (text == "allowed") return State::allowed;
    if (text == "denied") return State::denied;
    return State::notAsked;
}

bool DownloadsAccess::usable(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // This replaces any error from the creation above: a folder that could not be made cannot be
    // opened here either.
    std::filesystem::directory_iterator listing(folder, error);
    if (error) return false;
    return ::access(folder.c_str(), W_OK) == 0;
}

std::shared_ptr<DownloadsAccess> DownloadsAccess::make(std::shared_ptr<Queue> main, std::shared_ptr<Queue> work,
                                                       std::shared_ptr<UserDefaults> defaults,
                                                       std::filesystem::path folder) {
    return std::shared_ptr<DownloadsAccess>(
        new DownloadsAccess(std::move(main), std::move(work), std::move(defaults), std::move(folder)));
}

DownloadsAccess::DownloadsAccess(std::shared_ptr<Queue> main, std::shared_ptr<Queue> work,
                                 std::shared_ptr<UserDefaults> defaults, std::filesystem::path folder)
    : state(fromRaw(defaults->text(defaultsKey))),
      main_(std::move(main)),
      work_(std::move(work)),
      defaults_(std::move(defaults)),
      folder_(std::move(folder)) {}

void DownloadsAccess::ask() {
    std::weak_ptr<DownloadsAccess> weak = weak_from_this();
    // Only a weak reference waits in each queue, so a pending look does not keep the object alive;
    // it is locked again after the hop because the owner may have let go meanwhile.
    work_->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        const bool ok = usable(self->folder_);
        self->main_->async([weak, ok] {
            auto access = weak.lock();
            if (!access) return;
            const auto answer = ok ? State::allowed : State::denied;
            access->state.set(answer);
            access->defaults_->set(defaultsKey, std::string(rawValue(answer)));
        });
    });
}

void DownloadsAccess::refresh() {
    // Before the first ask() nothing on disk is touched, which matters because usable() creates a
    // missing folder.
    if (state.get() == State::notAsked) return;
    ask();
}

}  // namespace vel
