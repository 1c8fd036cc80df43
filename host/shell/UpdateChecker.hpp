#pragma once

#include "host/shell/UpdateFeed.hpp"
#include "host/shell/UpdateFetcher.hpp"
#include "kit/base/Queue.hpp"
#include "platform/system/UserDefaults.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace vel {

// What one check for updates found, as the user is told it.
struct UpdateCheckResult {
    enum class Kind {
        noFeed,    // this build names no feed: nothing was checked
        failed,    // the feed could not be read or made no sense
        upToDate,  // the feed was read and offers nothing newer
        available,
    };
    Kind kind = Kind::noFeed;
    std::string reason;                // failed: why
    std::optional<UpdateOffer> offer;  // available

    // The sentence the answer's window leads with, and what follows it.
    std::string title() const;
    std::string detail() const;
    bool operator==(const UpdateCheckResult&) const = default;
};

// Looks for a newer Velmora Host in the build's update feed: at start, every
// 24 hours and when the user asks. Nothing downloaded is ever run: an
// update is a page the user opens. A build without a feed checks nothing
// and says so when asked. Main queue; the download runs on `worker`. Lives
// as long as the application.
class UpdateChecker {
public:
    static constexpr auto period = std::chrono::hours(24);
    static constexpr const char* notifiedKey = "notifiedUpdateVersion";

    struct Hooks {
        // The newer version on offer (published as the engine's available
        // update), or none once a read feed offers nothing newer than this
        // version.
        std::function<void(const std::optional<std::string>& version)> onAvailable;
        // Posts the "update" notification; `shown` says whether it was.
        std::function<void(const std::string& version, std::function<void(bool shown)> shown)> notify;
        // The answer to a check the user asked for.
        std::function<void(const UpdateCheckResult& result)> answerUser;
        // Reads the feed; blocking, on the worker.
        std::function<std::variant<std::string, UpdateFetchError>(const std::string& url)> fetch;
    };

    UpdateChecker(std::string feedURL, std::string runningVersion, std::shared_ptr<Queue> main,
                  std::shared_ptr<Queue> worker, std::shared_ptr<UserDefaults> defaults, Hooks hooks);
    ~UpdateChecker();

    // The first check now, then one every period.
    void start();
    void check(bool userInitiated);
    // The page of the newest offer found, for the notification's click.
    const std::optional<UpdateOffer>& offer() const { return offer_; }

    // The build's feed: empty when this build looks for no updates.
    static std::string buildFeed();

private:
    void found(const std::variant<std::string, UpdateFetchError>& fetched, bool userInitiated);

    std::string feed_;
    std::string running_;
    std::shared_ptr<Queue> main_;
    std::shared_ptr<Queue> worker_;
    std::shared_ptr<UserDefaults> defaults_;
    Hooks hooks_;
    std::optional<UpdateOffer> offer_;
    TimerHandle timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vel
