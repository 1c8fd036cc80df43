/*
 * Limits how many log lines of one kind are written in a stretch of time. The first line of a kind
 * opens a window and starts its timer; when that fires, close() drops the window and reports the
 * count left out, so the next line starts afresh. There is no lock: the map is touched only on the
 * queue.
 */
#include "kit/base/LogLimiter.hpp"

#include "kit/base/QueueAffinity.hpp"

namespace vel {

LogLimiter::LogLimiter(std::shared_ptr<Queue> queue, Writer writer, Limits limits)
    : queue_(std::move(queue)),
      writer_(std::move(writer)),
      limits_(limits),
      self_(std::make_shared<LogLimiter*>(this)) {}

LogLimiter::~LogLimiter() {
    *self_ = nullptr;
    for (auto& [kind, window] : windows_) window.end.cancel();
}

void LogLimiter::write(std::string_view kind, const std::string& line) {
    VEL_ON_QUEUE(*queue_);
    auto found = windows_.find(kind);
    if (found == windows_.end()) {
        found = windows_.emplace(std::string(kind), Window{}).first;
        std::weak_ptr<LogLimiter*> weak = self_;
        // The name is copied into the callback because close() still needs it after erasing the
        // map entry.
        found->second.end = queue_->after(seconds(limits_.window), [weak, name = found->first] {
            auto self = weak.lock();
            if (self && *self) (*self)->close(name);
        });
    }
    auto& window = found->second;
    if (window.written < limits_.lines) {
        ++window.written;
        writer_(line);
    } else {
        ++window.leftOut;
    }
}

void LogLimiter::close(const std::string& kind) {
    const auto found = windows_.find(kind);
    if (found == windows_.end()) return;
    const auto leftOut = found->second.leftOut;
    // Erased before writing, so a line of this kind caused by the writer opens a new window. With
    // a limit of 10, 13 lines give a count of 3 here.
    windows_.erase(found);
    if (leftOut == 0) return;
    writer_("left out " + std::to_string(leftOut) + " more \"" + kind + "\" line" + (leftOut == 1 ? "" : "s") +
            " of the last " + std::to_string(static_cast<long long>(limits_.window)) + " s");
}

}  // namespace vel
