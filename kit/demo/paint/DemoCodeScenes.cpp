// Code mode's windows are still to come; the frame already calls them.
#include "kit/demo/paint/DemoPainter.hpp"

namespace vel {

void DemoPainter::drawCodeEditor(Canvas&, const Rect&, bool, double) {}
void DemoPainter::drawTerminal(Canvas&, const Rect&, bool, double) {}
void DemoPainter::drawPreviewScreen(Canvas&, double) {}

}  // namespace vel
