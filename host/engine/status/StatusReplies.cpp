/*
 * Answers status requests in rounds. request() queues an ask, startBuild() hands the whole queue
 * to one build, built() moves the result into sending_, and sendAnswers() works through it, then
 * starts another round if asks came meanwhile. A round is under way while building_ or sending_ is
 * set, and request() starts a build only when neither is.
 */
#include "host/engine/status/StatusReplies.hpp"

#include "kit/base/QueueAffinity.hpp"
#include "kit/base/VelJSON.hpp"

#include <algorithm>

namespace vel {

std::shared_ptr<StatusReplies> StatusReplies::make(std::shared_ptr<Queue> queue, Hooks hooks) {
    return std::shared_ptr<StatusReplies>(new StatusReplies(std::move(queue), std::move(hooks)));
}

StatusReplies::~StatusReplies() { timer_.cancel(); }

void StatusReplies::request(const Ask& ask) {
    VEL_ON_QUEUE(*queue_);
    if (waiting_.size() >= mostWaiting) return;
    waiting_.push_back(ask);
    if (!building_ && !sending_) startBuild();
}

void StatusReplies::startBuild() {
    Ask together;
    for (const auto& ask : waiting_) {
        together.icons = together.icons || ask.icons;
        // The first picture is compared with itself, so asks of none, 200 and 400 give 400, and no
        // picture at all stays none.
        if (ask.picture) together.picture = std::max(together.picture.value_or(*ask.picture), *ask.picture);
    }
    building_ = true;
    std::weak_ptr<StatusReplies> weak = weak_from_this();
    // Emptying waiting_ here lets asks that arrive during the build collect for the next round.
    hooks_.build(together, [weak, asks = std::exchange(waiting_, {})](MacStatus status) mutable {
        if (auto self = weak.lock()) self->built(std::move(asks), std::move(status));
    });
}

void StatusReplies::built(std::vector<Ask> asks, MacStatus status) {
    VEL_ON_QUEUE(*queue_);
    building_ = false;
    sending_.emplace();
    sending_->asks = std::move(asks);
    sending_->status = std::move(status);
    sendAnswers();
}

const Bytes& StatusReplies::answerFor(Answers& answers, const Ask& ask) {
    // Icons count 1 and a picture 2, so an ask for both uses slot 3.
    auto& encoded = answers.encoded[(ask.icons ? 1 : 0) + (ask.picture ? 2 : 0)];
    if (!encoded) {
        MacStatus status = answers.status;
        if (!ask.icons) status.icons.reset();
        if (!ask.picture) status.picture.reset();
        encoded = VelJSON::encode(status);
    }
    return *encoded;
}

void StatusReplies::sendAnswers() {
    auto& answers = *sending_;
    while (answers.next < answers.asks.size()) {
        if (!hooks_.canSend()) {
            // `next` stays in sending_, so the retry resumes at the answer that was held back.
            timer_ = queue_->after(seconds(backlogWait), [weak = weak_from_this()] {
                if (auto self = weak.lock()) self->sendAnswers();
            });
            return;
        }
        hooks_.send(answerFor(answers, answers.asks[answers.next]));
        ++answers.next;
    }
    // `answers` refers into sending_ and must not be used past this point.
    sending_.reset();
    if (!waiting_.empty()) startBuild();
}

}  // namespace vel
