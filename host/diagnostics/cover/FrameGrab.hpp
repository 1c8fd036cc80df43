#pragma once

#include "kit/base/Queue.hpp"

#include <QImage>

#include <functional>
#include <mutex>
#include <optional>

namespace vel {

// A numbered picture from a running capture.
struct GrabbedFrame {
    int number = 0;
    QImage image;
};

// Keeps the newest picture of a running capture with its number: numbers
// start at 1 and grow by one per picture. `accept` is called on the
// capture's queue, `latest` from anywhere (a mutex guards both). Every
// picture the capture hands over is complete, so none is dropped.
class FrameGrab {
public:
    void accept(QImage image);
    std::optional<GrabbedFrame> latest() const;

private:
    mutable std::mutex mutex_;
    int count_ = 0;
    std::optional<GrabbedFrame> latest_;
};

// Polls `latest` every 100 ms on `queue`, 30 times at most, for a picture
// newer than `after`: while polling it must be newer than after + 1 (the
// caller may already hold after + 1's neighbour), at the last read newer
// than after is enough; after 0 any picture will do. `done` runs on
// `queue` with the picture, or none after about 3 s. Never blocks.
void waitForFrame(int after, std::function<std::optional<GrabbedFrame>()> latest, Queue& queue,
                  std::function<void(std::optional<GrabbedFrame>)> done);

}  // namespace vel
