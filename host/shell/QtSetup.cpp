/*
 * Fixes what Qt would otherwise take from the machine: platform and scaling through the
 * environment, which Qt reads while the application is constructed, then style, palette and font
 * on the finished application.
 */
#include "host/shell/QtSetup.hpp"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>

#include <cstdlib>

namespace vel::QtSetup {

void offscreenBeforeApplication() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_SCALE_FACTOR", "1", 1);
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    ::unsetenv("QT_SCREEN_SCALE_FACTORS");
}

void stableLookAfterApplication() {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    // Read from the style just set, so the style has to come first.
    QApplication::setPalette(QApplication::style()->standardPalette());
    for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"})
        QFontDatabase::addApplicationFont(file);
    QFont font("DejaVu Sans");
    // A size in pixels, unlike one in points, does not vary with the screen's DPI.
    font.setPixelSize(13);
    QApplication::setFont(font);
}

}  // namespace vel::QtSetup
