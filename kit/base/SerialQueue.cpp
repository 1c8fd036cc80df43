#include "kit/base/SerialQueue.hpp"

#include <asio/post.hpp>

#include <future>
#include <pthread.h>

namespace vel {

SerialQueue::SerialQueue(std::string label) : AsioQueue(std::move(label)) {
    std::promise<void> started;
    auto ready = started.get_future();
    // The thread keeps its own reference to the context, so a queue destroyed
    // from one of its own tasks still has a context to return from.
    thread_ = std::thread([this, &started, context = context_, name = label_.substr(0, 15)] {
        // Linux keeps at most 15 characters of a thread's name.
        pthread_setname_np(pthread_self(), name.c_str());
        runner_ = std::this_thread::get_id();
        started.set_value();
        context->run();
    });
    ready.wait();
}

SerialQueue::~SerialQueue() {
    stopContext();
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Destroyed from one of its own tasks: the thread finishes that task
        // and returns, but cannot be joined from itself.
        thread_.detach();
    } else if (thread_.joinable()) {
        thread_.join();
    }
}

void SerialQueue::sync(const std::function<void()>& task) {
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    asio::post(*context_, [&] {
        try {
            task();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

}  // namespace vel
