#pragma once

#include "kit/base/Bytes.hpp"
#include "kit/base/Queue.hpp"
#include "kit/mac/MacStatus.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vel {

// The status requests of one phone: at most one build runs for it and at
// most one waits. Every request that comes while a build runs joins the
// waiting one, which starts once the running build's answers are out and
// asks for what its requests want together (icons when any wants them, the
// largest picture any asks for). Each request is answered from the build
// it joined, in the order the requests came, with just what it asked for;
// answers go out only while the connection takes them, so a phone asking
// faster than it reads holds one report at a time, not one per request.
// Lives on the engine queue; its timer and the builds hold it weakly.
class StatusReplies : public std::enable_shared_from_this<StatusReplies> {
public:
    struct Ask {
        bool icons = false;
        std::optional<std::int64_t> picture;  // the side asked for, as the request said it
        friend bool operator==(const Ask&, const Ask&) = default;
    };
    struct Hooks {
        // Builds one report; `done` on the engine queue (or never, when the
        // host is quitting).
        std::function<void(const Ask& ask, std::function<void(MacStatus)> done)> build;
        // Whether the connection takes another answer now.
        std::function<bool()> canSend;
        std::function<void(const Bytes& payload)> send;
    };

    // Requests waiting beyond this are not answered: a phone that has so
    // many unanswered is not reading them.
    static constexpr std::size_t mostWaiting = 1024;
    // How soon a held answer looks again whether the connection takes it:
    // a picture report is a few hundred kilobytes, so a phone that reads as
    // fast as loopback takes a megabyte every few milliseconds.
    static constexpr double backlogWait = 0.01;

    static std::shared_ptr<StatusReplies> make(std::shared_ptr<Queue> queue, Hooks hooks);
    ~StatusReplies();

    void request(const Ask& ask);

private:
    struct Answers {
        std::vector<Ask> asks;
        std::size_t next = 0;
        MacStatus status;
        // The report as each of the four shapes of request wants it, made once.
        std::optional<Bytes> encoded[4];
    };

    StatusReplies(std::shared_ptr<Queue> queue, Hooks hooks) : queue_(std::move(queue)), hooks_(std::move(hooks)) {}
    void startBuild();
    void built(std::vector<Ask> asks, MacStatus status);
    void sendAnswers();
    static const Bytes& answerFor(Answers& answers, const Ask& ask);

    std::shared_ptr<Queue> queue_;
    Hooks hooks_;
    bool building_ = false;
    std::vector<Ask> waiting_;
    std::optional<Answers> sending_;
    TimerHandle timer_;
};

}  // namespace vel
