#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vel {

// Whether the host opens when the user logs in. Main thread only; no state
// of its own beyond what the desktop keeps, so every read is the real one.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    // Reads what the desktop would do at the next login.
    virtual bool enabled() const = 0;
    // Throws FileError when the desktop's entry cannot be written or removed.
    virtual void setEnabled(bool on) = 0;
};

// The XDG autostart entry, $XDG_CONFIG_HOME/autostart/velmora-host.desktop:
// written whole and atomically; it opens the running executable with
// `--launched-at-login`.
class XdgLoginItem final : public LoginItem {
public:
    XdgLoginItem(std::filesystem::path entryFile, std::filesystem::path executable);
    // The entry of this user and this executable (/proc/self/exe resolved).
    static XdgLoginItem standard();

    bool enabled() const override;
    void setEnabled(bool on) override;

    const std::filesystem::path& entryFile() const { return entryFile_; }

private:
    std::filesystem::path entryFile_;
    std::filesystem::path executable_;
};

namespace AutostartEntry {

// An Exec value that runs exactly `arguments` (the program first): each one
// quoted, with the characters the quoting reserves escaped, "%" doubled and
// the string escapes of the file applied last.
std::string execLine(const std::vector<std::string>& arguments);

// The program to start at the next login, from what /proc/self/exe names:
// once the running file has been replaced (an upgrade while it runs) the
// kernel adds " (deleted)", and the new file at the plain path is the one
// to start.
std::filesystem::path programAtPath(const std::filesystem::path& running);

// Whether a desktop file's text describes an application the session would
// start: type Application, not hidden, not switched off for GNOME.
bool startsAtLogin(const std::string& text);

}  // namespace AutostartEntry

}  // namespace vel
