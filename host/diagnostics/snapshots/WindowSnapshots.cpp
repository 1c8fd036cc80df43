#include "host/diagnostics/snapshots/WindowSnapshots.hpp"

#include "host/diagnostics/snapshots/MenuSnapshot.hpp"
#include "host/engine/files/DownloadsFolder.hpp"
#include "host/model/DetachedEngineModel.hpp"
#include "host/settings/SettingsWindow.hpp"
#include "host/shell/QtSetup.hpp"
#include "kit/base/ManualQueue.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>

namespace vel {

namespace {

constexpr int settleMilliseconds = 600;

bool writePNG(const QImage& image, const std::filesystem::path& file) {
    // A whole new file or the old one: never half a picture under the name.
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly)) return false;
    if (!image.save(&out, "PNG")) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

}  // namespace

bool renderWindowSnapshots(const std::filesystem::path& folder, EngineModel& model, LoginItem& loginItem,
                           const std::shared_ptr<DownloadsAccess>& downloads) {
    bool all = true;
    for (auto section : SettingsRules::allSections) {
        SettingsWindow window(model, loginItem, {});
        window.downloads = downloads;
        window.select(section);
        window.resize(SettingsWindow::width, SettingsWindow::height);
        window.show();
        QEventLoop settle;
        QTimer::singleShot(settleMilliseconds, &settle, &QEventLoop::quit);
        settle.exec();
        const QImage image = window.grab().toImage();
        window.hide();
        const auto file = folder / ("window-" + std::string(SettingsRules::rawValue(section)) + ".png");
        if (image.isNull() || !writePNG(image, file)) {
            std::fprintf(stderr, "Velmora Host: couldn't write %s\n", file.c_str());
            all = false;
        }
    }
    return all;
}

int runWindowSnapshots(const std::filesystem::path& folder) {
    QtSetup::offscreenBeforeApplication();
    QtSetup::Arguments arguments;
    QApplication app(arguments.argc, arguments.argv);
    QtSetup::stableLookAfterApplication();
    // The published state of an engine that was never started: it opens no
    // store and writes no setting, so a picture leaves nothing behind.
    DetachedEngineModel model(freshEngineSnapshot());
    auto loginItem = XdgLoginItem::standard();
    // The stored answer about the download folder, drawn as it is: nothing
    // ever runs this queue, so the pane's re-check on showing looks at no
    // folder and records no answer.
    auto idle = std::make_shared<ManualQueue>("velmora.snapshot");
    auto downloads = DownloadsAccess::make(idle, idle, std::make_shared<UserDefaults>(UserDefaults::standardFile()),
                                           DownloadsFolder::current(std::nullopt));
    return renderWindowSnapshots(folder, model, loginItem, downloads) ? 0 : 1;
}

}  // namespace vel
