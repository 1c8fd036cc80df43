#include "FramePNG.hpp"
#include "Options.hpp"

#include "kit/base/AtomicFile.hpp"
#include "kit/demo/paint/DemoPainter.hpp"

#include <QBuffer>
#include <QImage>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <new>

namespace vel::tool {

namespace {

std::string sizeText(Size pixelSize) {
    return std::to_string(std::lround(pixelSize.width)) + "x" + std::to_string(std::lround(pixelSize.height));
}

// Qt tells of an image it could not allocate only in a warning, and the
// painter then draws nothing into it: while one watch lives, such a warning
// marks the frame as not whole. Other messages pass on as they were.
class OutOfMemoryWatch {
public:
    OutOfMemoryWatch() : previous_(qInstallMessageHandler(&OutOfMemoryWatch::seen)) { ranOut().store(false); }
    ~OutOfMemoryWatch() { qInstallMessageHandler(previous_); }
    OutOfMemoryWatch(const OutOfMemoryWatch&) = delete;
    OutOfMemoryWatch& operator=(const OutOfMemoryWatch&) = delete;

    bool failed() const { return ranOut().load(); }

private:
    // A message handler is a plain function: its one flag lives here.
    static std::atomic<bool>& ranOut() {
        static std::atomic<bool> flag{false};
        return flag;
    }
    static void seen(QtMsgType, const QMessageLogContext&, const QString& message) {
        // Once an image is missing, the painter's complaints about it say nothing more.
        if (message.contains(QStringLiteral("out of memory"))) ranOut().store(true);
        if (!ranOut().load()) std::fprintf(stderr, "%s\n", qPrintable(message));
    }

    QtMessageHandler previous_;
};

}  // namespace

void checkFrameSize(Size pixelSize) {
    if (std::round(pixelSize.width) * std::round(pixelSize.height) > maxFramePixels)
        throw FrameError("cannot paint a " + sizeText(pixelSize) + " frame: at most " +
                         std::to_string(static_cast<long long>(maxFramePixels / 1e6)) + " million pixels");
}

void writeFramePNG(DemoDesktop& desktop, Size pixelSize, const std::string& path) {
    checkFrameSize(pixelSize);
    const auto width = static_cast<int>(std::lround(pixelSize.width));
    const auto height = static_cast<int>(std::lround(pixelSize.height));
    const auto size = sizeText(pixelSize);
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw FrameError("cannot make an image of " + size + " pixels");
    // 72 dots an inch, as the painter measures type.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    image.fill(Qt::black);
    {
        const OutOfMemoryWatch watch;
        DemoPainter(desktop).render(image);
        if (watch.failed()) throw std::bad_alloc();
    }

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw FrameError("cannot encode the " + size + " frame as PNG");
    try {
        replaceFileAtomically(path, ByteSpan(reinterpret_cast<const std::uint8_t*>(png.constData()), static_cast<std::size_t>(png.size())),
                              0644);
    } catch (const FileError& error) {
        throw FrameError("cannot write " + path + ": " + error.description());
    }
}

}  // namespace vel::tool
