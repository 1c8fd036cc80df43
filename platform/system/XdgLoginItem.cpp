/*
 * Turns starting at login on and off through one desktop entry in the user's autostart folder. The
 * entry file is the only state: each question reads it afresh, switching on writes it whole with
 * the executable's path, and switching off deletes it.
 */
#include "platform/system/LoginItem.hpp"

#include "kit/base/AtomicFile.hpp"
#include "kit/base/FileRead.hpp"

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace vel {

XdgLoginItem::XdgLoginItem(std::filesystem::path entryFile, std::filesystem::path executable)
    : entryFile_(std::move(entryFile)), executable_(std::move(executable)) {}

XdgLoginItem XdgLoginItem::standard() {
    std::filesystem::path config;
    // Only an absolute path counts, as the XDG base directory rules ask; a relative value falls
    // back to the home folder's .config.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        config = std::filesystem::path(home ? home : "/") / ".config";
    }
    std::error_code error;
    // The link names the binary that is running now; when it cannot be read, the entry gets the
    // bare program name instead of a path.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return XdgLoginItem(config / "autostart" / "velmora-host.desktop",
                        error ? "VelmoraHost" : AutostartEntry::programAtPath(executable));
}

bool XdgLoginItem::enabled() const {
    // An entry is a few lines; anything that is not one this size does not start us.
    const auto found = readWholeFile(entryFile_, 64 * 1024);
    // A missing entry reads as off.
    if (!found.found()) return false;
    return AutostartEntry::startsAtLogin(std::string(found.bytes.begin(), found.bytes.end()));
}

void XdgLoginItem::setEnabled(bool on) {
    if (!on) {
        std::error_code error;
        // Removing a file that is not there sets no error, so switching off twice succeeds.
        std::filesystem::remove(entryFile_, error);
        if (error)
            throw FileError(FileError::Code::write, "Couldn't remove " + entryFile_.string() + ": " + error.message(),
                            error.value());
        return;
    }
    // Comes before the write, since a new account may have no autostart folder yet.
    createPrivateFolder(entryFile_.parent_path());
    const std::string text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Velmora Host\n"
                             "Exec=" +
                             AutostartEntry::execLine({executable_.string(), "--launched-at-login"}) +
                             "\n"
                             "X-GNOME-Autostart-enabled=true\n";
    replaceFileAtomically(entryFile_, ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                          0644);
}

}  // namespace vel
