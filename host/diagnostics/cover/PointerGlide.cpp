#include "host/diagnostics/cover/PointerGlide.hpp"

#include <memory>

namespace vel {

namespace {
constexpr int stepCount = 8;
constexpr double stepEvery = 0.012;
}  // namespace

PointerGlide planGlide(bool asPhone, Point storedStart, Point target) {
    PointerGlide glide;
    for (int i = 1; i <= stepCount; ++i) {
        const double part = i * (1.0 / stepCount);
        glide.steps.push_back({storedStart.x + (target.x - storedStart.x) * part,
                               storedStart.y + (target.y - storedStart.y) * part});
    }
    glide.startAfter = asPhone ? target : storedStart;
    return glide;
}

namespace {

void step(std::shared_ptr<const PointerGlide> glide, std::size_t next, Queue& queue,
          std::shared_ptr<std::function<void(Point)>> move, std::shared_ptr<std::function<void()>> done) {
    if (next == glide->steps.size()) return (*done)();
    (*move)(glide->steps[next]);
    queue.after(seconds(stepEvery), [glide, next, &queue, move, done] { step(glide, next + 1, queue, move, done); });
}

}  // namespace

void runGlide(const PointerGlide& glide, Queue& queue, std::function<void(Point)> move, std::function<void()> done) {
    step(std::make_shared<const PointerGlide>(glide), 0, queue,
         std::make_shared<std::function<void(Point)>>(std::move(move)),
         std::make_shared<std::function<void()>>(std::move(done)));
}

}  // namespace vel
