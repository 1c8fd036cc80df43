#include "kit/demo/paint/DemoFonts.hpp"

#include <QFontDatabase>
#include <QGuiApplication>

#include <optional>
#include <string>

namespace vel {
namespace {

constexpr const char* fontFolder = "/usr/share/fonts/truetype/dejavu/";

QString load(const char* file) {
    const std::string path = std::string(fontFolder) + file;
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    const auto families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        throw DemoFontError("cannot load the font " + path + " (the package fonts-dejavu-core installs it)");
    return families.front();
}

}  // namespace

const DemoFontFamilies& demoFontFamilies() {
    if (!QGuiApplication::instance())
        throw DemoFontError("the demo desktop's fonts need a QGuiApplication (the offscreen platform will do)");
    // Loaded once for the process, like Qt's own font database they join;
    // a failure is tried again on the next call, and named again.
    static std::optional<DemoFontFamilies> families;
    if (!families) {
        DemoFontFamilies out;
        out.sans = load("DejaVuSans.ttf");
        load("DejaVuSans-Bold.ttf");
        out.mono = load("DejaVuSansMono.ttf");
        load("DejaVuSansMono-Bold.ttf");
        families = out;
    }
    return *families;
}

}  // namespace vel
