// Scenes still to come; the frame already calls them.
#include "kit/demo/paint/DemoPainter.hpp"

namespace vel {

void DemoPainter::drawLockScreen(Canvas&, double) {}
void DemoPainter::drawDesktopIcons(Canvas&, double) {}
void DemoPainter::drawTutorialWindow(Canvas&, const Rect&, bool) {}
void DemoPainter::drawGallery(Canvas&, double) {}
void DemoPainter::drawWriterToolbar(Canvas&, const QRectF&) {}
void DemoPainter::drawCodeEditor(Canvas&, const Rect&, bool, double) {}
void DemoPainter::drawTerminal(Canvas&, const Rect&, bool, double) {}
void DemoPainter::drawPreviewScreen(Canvas&, double) {}

}  // namespace vel
