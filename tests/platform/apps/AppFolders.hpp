/*
 * Sets up a small desktop installation in a temporary folder, for tests that scan, look up or open
 * applications. The constructor points every path of the DesktopEnvironment into that folder, and
 * a test then adds files with write() and entry() before it calls the code under test. The
 * environment is public, so a test can also change the locale or the desktops.
 */
#pragma once

#include "platform/apps/DesktopEnvironment.hpp"
#include "tests/support/TempFolder.hpp"

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace vel::testing {

// Private XDG folders: the user's data folder and two system ones, with a
// home folder and a program folder for PATH.
struct AppFolders {
    TempFolder folder;
    DesktopEnvironment environment;

    AppFolders() {
        environment.home = folder.path / "home";
        environment.dataHome = folder.path / "home/.local/share";
        environment.configHome = folder.path / "home/.config";
        // The order is the order of precedence: local before system. Neither folder exists until
        // write() puts something into it.
        environment.dataDirs = {folder.path / "local", folder.path / "system"};
        environment.path = {folder.path / "bin"};
        environment.messagesLocale = "en_US.UTF-8";
        for (const auto& f : {environment.home, environment.dataHome, folder.path / "bin"}) {
            std::filesystem::create_directories(f);
        }
    }

    static void write(const std::filesystem::path& file, const std::string& text, bool executable = false) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        if (executable) ::chmod(file.c_str(), 0755);
    }
    // An application entry under `dataFolder`/applications.
    void entry(const std::filesystem::path& dataFolder, const std::string& relative, const std::string& name,
               const std::string& more = "", const std::string& exec = "true") const {
        // `more` goes last and lands in the [Desktop Entry] group, so its lines must end with a
        // newline.
        write(dataFolder / "applications" / relative,
              "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + more);
    }
    std::filesystem::path user() const { return environment.dataHome; }
    std::filesystem::path local() const { return environment.dataDirs[0]; }
    std::filesystem::path system() const { return environment.dataDirs[1]; }
};

}  // namespace vel::testing
