/*
 * Asks XFixes for the cursor picture and copies the reply into a CursorImage that outlives it.
 */
#include "platform/capture/X11CursorImage.hpp"

#include <xcb/xfixes.h>

namespace vel {

std::optional<CursorImage> fetchCursorImage(XcbConnection& connection) {
    auto answer = connection.reply(xcb_xfixes_get_cursor_image_reply, xcb_xfixes_get_cursor_image(connection.get()));
    if (!answer) return std::nullopt;
    CursorImage image;
    image.x = answer->x;
    image.y = answer->y;
    image.width = answer->width;
    image.height = answer->height;
    image.xhot = answer->xhot;
    image.yhot = answer->yhot;
    image.serial = answer->cursor_serial;
    const auto* pixels = xcb_xfixes_get_cursor_image_cursor_image(answer.get());
    const auto count = static_cast<std::size_t>(xcb_xfixes_get_cursor_image_cursor_image_length(answer.get()));
    // The reply must hold width times height pixels, 576 for a 24 by 24 cursor; a shorter one
    // yields none, so the copy below never reads past its end.
    if (count < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) return std::nullopt;
    image.argb.assign(pixels, pixels + static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    return image;
}

}  // namespace vel
