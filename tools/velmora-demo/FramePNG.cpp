#include "FramePNG.hpp"

#include "kit/base/AtomicFile.hpp"
#include "kit/demo/paint/DemoPainter.hpp"

#include <QBuffer>
#include <QImage>

#include <cmath>

namespace vel::tool {

void writeFramePNG(DemoDesktop& desktop, Size pixelSize, const std::string& path) {
    const auto width = static_cast<int>(std::lround(pixelSize.width));
    const auto height = static_cast<int>(std::lround(pixelSize.height));
    const auto sizeText = std::to_string(width) + "x" + std::to_string(height);
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw FrameError("cannot make an image of " + sizeText + " pixels");
    // 72 dots an inch, as the painter measures type.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    image.fill(Qt::black);
    DemoPainter(desktop).render(image);

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw FrameError("cannot encode the " + sizeText + " frame as PNG");
    try {
        replaceFileAtomically(path, ByteSpan(reinterpret_cast<const std::uint8_t*>(png.constData()), static_cast<std::size_t>(png.size())),
                              0644);
    } catch (const FileError& error) {
        throw FrameError("cannot write " + path + ": " + error.description());
    }
}

}  // namespace vel::tool
