#pragma once

#include "kit/base/Geometry.hpp"
#include "kit/demo/DemoDesktop.hpp"
#include "kit/demo/paint/Canvas.hpp"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vel {

class ShadowCache;

// A full-canvas layer's picture and the part of it that holds any ink, so
// that drawing it skips the transparent rest. The wallpaper, painted at half
// resolution, also keeps a copy scaled to the canvas, so that a frame copies
// it instead of resampling it.
struct LayerImage {
    QImage image;
    QRect ink;
    QImage full;
};

// Paints a DemoDesktop: the whole frame for the current time, and each of its
// scenes on a logical canvas 900 points high and `logicalWidth` wide, origin
// at the top left, y downwards. The wallpaper and the desktop-icons and dock
// layers are kept as images in the desktop's layer cache and made again only
// for a new pixel size; the blurred window shadows are kept there too.
//
// Thread: the desktop's (the phone's user-interface thread), which must also
// be the QGuiApplication's: the fonts need one. Lifetime: a painter only
// borrows the desktop, so one may be made for every frame.
// Failures: DemoFontError when a font file cannot be loaded; an image that
// cannot be made (too large) leaves its layer out.
class DemoPainter {
public:
    using Weight = DemoDesktop::Weight;
    // Paints a full-canvas layer on a canvas of the given logical width.
    using LayerPainter = std::function<void(Canvas&, double width)>;

    explicit DemoPainter(DemoDesktop& desktop) : desk_(desktop) {}

    // The frame at the desktop's `now`, filling the image; its size is the
    // canvas's pixel size.
    void render(QImage& image);
    // The same through a painter whose units are the pixels of a canvas of
    // `pixelSize`; the painter is left as it was found.
    void render(QPainter& painter, Size pixelSize);
    // The same on any canvas whose units are pixels.
    void render(Canvas& canvas, Size pixelSize);

    // The UI font: DejaVu Sans, Book for regular and medium, Bold for
    // semibold and bold.
    static QFont font(const Canvas& canvas, Weight weight, double size);
    // The code font: DejaVu Sans Mono.
    static QFont codeFont(const Canvas& canvas, bool bold, double size);
    static double textWidth(const Canvas& canvas, const std::string& text, Weight weight, double size);
    // One line with its baseline origin at `at`.
    static void drawText(Canvas& canvas, const std::string& text, QPointF at, Weight weight, double size,
                         const QColor& colour);

    // The wallpaper at half the canvas's resolution, kept for the pixel size.
    std::shared_ptr<const LayerImage> wallpaperImage(Size pixelSize);
    // The wallpaper's picture on a canvas `width` x `height` units.
    static void paintWallpaper(Canvas& canvas, double width, double height);
    // The image in `slot` when it was painted for `pixelSize`, else a new one
    // painted by `painter` and kept there; none when no image can be made.
    std::shared_ptr<const LayerImage> cachedLayer(std::optional<DemoDesktop::Layer>& slot, Size pixelSize,
                                                  const LayerPainter& painter);

    // The menu bar's ink, the volume or brightness indicator and the toast,
    // on a canvas of width `width` at time `now`.
    void drawMenuBar(Canvas& canvas, double width);
    void drawHUD(Canvas& canvas, double width, double now);
    void drawToast(Canvas& canvas, double width, double now);
    // The Writer window, active when `front`.
    void drawTextWindow(Canvas& canvas, const Rect& frame, bool front, double now);

    // The three window buttons, the first centred on `at`, the others 21 and
    // 42 points to its right; grey when not active.
    static void drawWindowButtons(Canvas& canvas, bool active, QPointF at);
    // Where a laid-out text ends: x within its last line, y of that line's
    // baseline measured up from the frame's bottom (`frameHeight`);
    // (0, emptyLineY) when it has no lines.
    static QPointF caretPosition(const QTextLayout& layout, double frameHeight, double emptyLineY);
    // The current date and time as the menu bar shows them when the owner
    // gives no `clock`, in the current locale.
    static std::string clockText();
    // The pointer arrow with its tip at `at`.
    static void drawPointer(Canvas& canvas, QPointF at);

    // Scenes: the lock screen over the whole canvas, the desktop-icons layer,
    // the tutorial window and Desktop 2's gallery.
    void drawLockScreen(Canvas& canvas, double width);
    void drawDesktopIcons(Canvas& canvas, double width);
    void drawTutorialWindow(Canvas& canvas, const Rect& frame, bool front);
    void drawGallery(Canvas& canvas, double width);
    // The Writer window's toolbar in its band below the title.
    static void drawWriterToolbar(Canvas& canvas, const QRectF& band);
    // The folder and document icons of the desktop, in their squares.
    static void drawFolderIcon(Canvas& canvas, const QRectF& rect);
    static void drawDocumentIcon(Canvas& canvas, const QRectF& rect);
    // Painted picture number `index` (not negative) filling the rectangle: a
    // sky, a sun and two hills, in one of twelve palettes.
    static void drawPhoto(Canvas& canvas, int index, const QRectF& rect);
    // The gallery sidebar's symbol for a row, in a 16-point square.
    static void drawGallerySymbol(Canvas& canvas, const std::string& name, const QRectF& rect);

    // Code in the editor's monospaced font at `size`, coloured by its rules.
    struct HighlightedCode {
        QString text;
        std::vector<QTextLayout::FormatRange> formats;
        QFont font;
    };
    static HighlightedCode highlightedCode(const Canvas& canvas, const std::string& code, double size);

    // Code mode's windows and its preview screen.
    void drawCodeEditor(Canvas& canvas, const Rect& frame, bool front, double now);
    void drawTerminal(Canvas& canvas, const Rect& frame, bool front, double now);
    void drawPreviewScreen(Canvas& canvas, double width);
    // The Code app's glyph, stroked in the stroke colour set.
    static void drawCodeGlyph(Canvas& canvas, QPointF centre, double size);

    // The dock layer, the dots under the running apps, one app icon, the
    // icons' outline and the trash.
    void drawDock(Canvas& canvas, double width);
    void drawDockDots(Canvas& canvas, double width);
    static void drawAppIcon(Canvas& canvas, const QColor& top, const QColor& bottom, int glyph, const QRectF& rect);
    static QPainterPath iconShape(const QRectF& rect);
    static void drawTrashIcon(Canvas& canvas, const QRectF& rect);
    // A launcher app's icon, `pixels` square; none for an identifier not in
    // the launcher's list or when no image can be made.
    static std::optional<QImage> launcherIcon(const std::string& id, int pixels);

private:
    ShadowCache& shadows();
    // A full-canvas layer over the canvas (0, 0, width, 900).
    static void drawLayer(Canvas& canvas, const LayerImage& layer, double width);
    // Both windows of Desktop 1, back to front.
    void drawWindows(Canvas& canvas, double now);

    DemoDesktop& desk_;
};

// The blink of a caret `age` seconds after the last edit: solid for 0.6 s,
// then on while the integer part of 1.9 x age is even.
bool caretShown(double age);
// On while the integer part of 1.9 t is even; off for a time that is not finite.
bool blinkPhaseOn(double t);

// The logical width of a canvas of `pixelSize`: never narrower than 900.
double demoLogicalWidth(Size pixelSize);

}  // namespace vel
