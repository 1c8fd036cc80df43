/*
 * Saves the pixels of a laid-out widget without putting it on a display.
 */
#include "host/diagnostics/snapshots/WidgetSnapshot.hpp"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace vel {

void writeWidgetSnapshot(QWidget& view, const std::filesystem::path& file) {
    view.setAutoFillBackground(true);
    view.setBackgroundRole(QPalette::Window);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QApplication::processEvents();
    // The events of showing are handled first, so the size is taken from a settled layout; the
    // next pass handles the resize.
    view.adjustSize();
    QApplication::processEvents();
    const QImage image = view.grab().toImage();
    view.hide();
    if (!image.isNull()) image.save(QString::fromStdString(file.string()), "PNG");
}

}  // namespace vel
