// The demo desktop's frame at 2880 x 1800 (warm, first, in code mode and on
// the gallery's desktop), beside the cost of filling an image of that size
// with one colour.
#include "kit/demo/DemoDesktop.hpp"
#include "kit/demo/paint/DemoPainter.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using namespace vel;

// Times DemoPainter drawing a prepared DemoDesktop into an image, beside a one-colour fill. The
// desktop reads its time from a double in the benchmark, so time stands still while the loop runs.
// The warm, code mode and gallery cases draw one frame before the loop, which keeps first-use work
// out of their figures; the first-frame case builds a new desktop in every iteration instead.
constexpr int width = 2880, height = 1800;

QImage canvasImage() {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // 2835 dots a metre is 72 an inch (2835 × 0.0254 ≈ 72).
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    return image;
}

// A desktop with text typed, the pointer out in the open and no effect moving.
void prepare(DemoDesktop& desk, double& clock) {
    // Holds a reference, so the caller's double must outlive the desktop; callers declare it
    // first.
    desk.now = [&clock] { return clock; };
    desk.clock = "Mon 1 Jan  9:41 AM";
    desk.handle(InputEvent::Text{"Hello from the phone.\nEvery key lands here."});
    desk.handle(InputEvent::MoveTo{0.7f, 0.5f});
    // Set after the input, which was handled at 0, so frames are drawn 10 later.
    clock = 10;
}

void BM_FillRectBaseline(benchmark::State& state) {
    auto image = canvasImage();
    for (auto _ : state) {
        QPainter painter(&image);
        painter.fillRect(QRect(0, 0, width, height), QColor(0x17, 0x3F, 0x94));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FillRectBaseline)->Unit(benchmark::kMillisecond);

void BM_DemoFrameWarm(benchmark::State& state) {
    double clock = 0;
    DemoDesktop desk;
    prepare(desk, clock);
    auto image = canvasImage();
    DemoPainter(desk).render(image);
    for (auto _ : state) {
        DemoPainter(desk).render(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DemoFrameWarm)->Unit(benchmark::kMillisecond);
// The same case again, with CPU time summed over the whole process and wall time deciding the
// iteration count.
BENCHMARK(BM_DemoFrameWarm)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Building the desktop and handling its input count towards the time; allocating the image does
// not.
void BM_DemoFrameFirst(benchmark::State& state) {
    auto image = canvasImage();
    for (auto _ : state) {
        double clock = 0;
        DemoDesktop desk;
        prepare(desk, clock);
        DemoPainter(desk).render(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DemoFrameFirst)->Unit(benchmark::kMillisecond);

void BM_DemoFrameCodeMode(benchmark::State& state) {
    // Static, so it is put back after the loop; otherwise later benchmarks would run in code mode
    // too.
    DemoDesktop::codeMode = true;
    double clock = 0;
    DemoDesktop desk;
    prepare(desk, clock);
    auto image = canvasImage();
    DemoPainter(desk).render(image);
    for (auto _ : state) {
        DemoPainter(desk).render(image);
        benchmark::DoNotOptimize(image.constBits());
    }
    DemoDesktop::codeMode = false;
}
BENCHMARK(BM_DemoFrameCodeMode)->Unit(benchmark::kMillisecond);

void BM_DemoFrameGallery(benchmark::State& state) {
    double clock = 0;
    DemoDesktop desk;
    prepare(desk, clock);
    // Control and the right arrow: Desktop 2, long after its slide.
    for (const auto& event : {InputEvent{InputEvent::Key{59, true}}, InputEvent{InputEvent::Key{124, true}},
                              InputEvent{InputEvent::Key{124, false}}, InputEvent{InputEvent::Key{59, false}}})
        desk.handle(event);
    clock = 20;
    auto image = canvasImage();
    DemoPainter(desk).render(image);
    for (auto _ : state) {
        DemoPainter(desk).render(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DemoFrameGallery)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Fonts need an application, but no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees just the program name, and the flags are left to the benchmark library. Qt keeps a
    // reference to this count, so it must outlive the application.
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
