/*
 * Reads rectangles of the screen or of a pixmap as rows of B, G, R, X without converting them. The
 * constructor refuses a screen with another layout and notes which kinds of shared memory the
 * server's SHM version rules out. grab() then goes through reserve(), which keeps the current
 * segment when it is large enough and otherwise replaces it, falling back from memfd to SysV to
 * plain GetImage. A kind that fails once is not tried again by the same grabber. The picture
 * handed out points into the segment or into copy_, so the next grab may overwrite it.
 */
#include "platform/capture/X11ScreenGrabber.hpp"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>

namespace vel {

namespace {

// Null when no depth of the screen lists the root's visual; the caller then treats the layout as
// unsupported.
const xcb_visualtype_t* rootVisual(const xcb_screen_t& screen) {
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen.root_visual) return visuals.data;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<std::string> unsupportedPixelLayout(const xcb_setup_t& setup, const xcb_screen_t& screen) {
    const int depth = screen.root_depth;
    // Stays 0 when no pixmap format has the root's depth, which fails the test for 32 bits below.
    int bitsPerPixel = 0;
    for (auto formats = xcb_setup_pixmap_formats_iterator(&setup); formats.rem > 0; xcb_format_next(&formats)) {
        if (formats.data->depth == depth) bitsPerPixel = formats.data->bits_per_pixel;
    }
    const auto* visual = rootVisual(screen);
    // The masks describe a 32-bit word, so byte order counts too: with the least significant byte
    // first, blue (0xff) is byte 0, green byte 1, red byte 2, and the unused byte comes last.
    const bool bgrx = (depth == 24 || depth == 32) && bitsPerPixel == 32 && visual &&
                      visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 && visual->blue_mask == 0xff &&
                      setup.image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    if (bgrx) return std::nullopt;
    return "the screen's pixel format (depth " + std::to_string(depth) + ", " + std::to_string(bitsPerPixel) +
           " bits per pixel) is not supported";
}

X11ScreenGrabber::X11ScreenGrabber(XcbConnection& connection) : connection_(connection) {
    if (auto why = unsupportedPixelLayout(*xcb_get_setup(connection.get()), connection.screen())) {
        throw X11Error(X11Error::Code::unsupported, *why);
    }
    const auto& shm = connection.extension(X11Extension::shm);
    // Passing a descriptor needs SHM 1.2, so an older version leaves only SysV; without the
    // extension neither is tried.
    if (!shm.present) {
        memfdFailed_ = sysvFailed_ = true;
    } else if (!shm.atLeast(1, 2)) {
        memfdFailed_ = true;
    }
    // Only a forecast for transport(): the first grab settles it by what really attaches.
    transport_ = !memfdFailed_ ? Transport::memfd : !sysvFailed_ ? Transport::sysv : Transport::getImage;
}

X11ScreenGrabber::~X11ScreenGrabber() { release(); }

// transport_ must still name the way memory_ was made, because it picks between shmdt and munmap;
// reserve() therefore calls this before it changes transport_. On a lost connection only the
// detach request is skipped, and the local mapping is still given back.
void X11ScreenGrabber::release() {
    if (segment_ != 0 && !connection_.isLost()) xcb_shm_detach(connection_.get(), segment_);
    segment_ = 0;
    if (memory_) {
        if (transport_ == Transport::sysv) {
            shmdt(memory_);
        } else {
            munmap(memory_, size_);
        }
    }
    memory_ = nullptr;
    size_ = 0;
}

// Sets the members only on success. A failure undoes its own steps, so reserve() can go straight
// on to SysV.
bool X11ScreenGrabber::attachMemfd(std::size_t size) {
    const int fd = memfd_create("velmora-capture", MFD_CLOEXEC);
    if (fd < 0) return false;
    void* memory = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (memory == MAP_FAILED) {
        close(fd);
        return false;
    }
    const std::uint32_t segment = connection_.generateId();
    // XCB sends the descriptor and closes it.
    if (connection_.check(xcb_shm_attach_fd_checked(connection_.get(), segment, fd, 0))) {
        munmap(memory, size);
        return false;
    }
    segment_ = segment;
    memory_ = static_cast<std::uint8_t*>(memory);
    size_ = size;
    return true;
}

bool X11ScreenGrabber::attachSysv(std::size_t size) {
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* memory = shmat(id, nullptr, 0);
    // shmat reports failure as -1, not as null.
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const std::uint32_t segment = connection_.generateId();
    // The checked request waits for the server's verdict, so the server has attached or refused
    // before the id is marked for removal.
    const auto refused = connection_.check(xcb_shm_attach_checked(connection_.get(), segment, static_cast<std::uint32_t>(id), 0));
    // Both sides are attached (or the server never will be): the segment
    // goes away with the last detach, even if this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (refused) {
        shmdt(memory);
        return false;
    }
    segment_ = segment;
    memory_ = static_cast<std::uint8_t*>(memory);
    size_ = size;
    return true;
}

void X11ScreenGrabber::reserve(std::size_t size) {
    // The segment only grows: after a 1920x1080 grab (8,294,400 bytes) a smaller rectangle reuses
    // it, and a larger one replaces it.
    if (memory_ && size_ >= size) return;
    release();
    if (!memfdFailed_) {
        if (attachMemfd(size)) {
            transport_ = Transport::memfd;
            return;
        }
        memfdFailed_ = true;
    }
    if (!sysvFailed_) {
        if (attachSysv(size)) {
            transport_ = Transport::sysv;
            return;
        }
        sysvFailed_ = true;
    }
    transport_ = Transport::getImage;
}

GrabbedImage X11ScreenGrabber::grab(xcb_drawable_t drawable, int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) throw X11Error(X11Error::Code::requestFailed, "an empty rectangle cannot be read");
    // Four bytes per pixel without padding: 1920 pixels make rows of 7680 bytes.
    const auto bytesPerRow = static_cast<std::size_t>(width) * 4;
    const auto size = bytesPerRow * static_cast<std::size_t>(height);
    reserve(size);
    if (transport_ != Transport::getImage) {
        // The server writes the pixels to the start of the segment before it replies, so memory_
        // must not be read until the answer is here.
        auto answer = connection_.reply(
            xcb_shm_get_image_reply,
            xcb_shm_get_image(connection_.get(), drawable, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                              static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0));
        if (!answer) throw X11Error(X11Error::Code::requestFailed, "the X server refused to share the screen's pixels");
        return GrabbedImage{memory_, width, height, static_cast<int>(bytesPerRow)};
    }
    auto answer = connection_.reply(
        xcb_get_image_reply,
        xcb_get_image(connection_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), ~0u));
    if (!answer) throw X11Error(X11Error::Code::requestFailed, "the X server refused to send the screen's pixels");
    const auto length = static_cast<std::size_t>(xcb_get_image_data_length(answer.get()));
    // Guards the copy below, which reads `size` bytes whatever the reply holds.
    if (length < size) throw X11Error(X11Error::Code::unsupported, "the X server sent a picture of an unexpected size");
    // The reply is freed on return, so its pixels move to memory that outlives the call.
    copy_.assign(xcb_get_image_data(answer.get()), xcb_get_image_data(answer.get()) + size);
    return GrabbedImage{copy_.data(), width, height, static_cast<int>(bytesPerRow)};
}

}  // namespace vel
