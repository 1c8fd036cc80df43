#pragma once

#include "host/engine/files/DownloadsAccess.hpp"
#include "host/model/EngineModel.hpp"
#include "host/shell/SetupView.hpp"

#include <QWidget>

#include <filesystem>
#include <memory>

namespace vel {

// "Set Up Velmora Host": the setup content following the engine's grants
// and the Downloads answer live. Made once and shown again by every later
// call; closing only hides it. Main thread; lives as long as the application.
class SetupWindow {
public:
    SetupWindow(EngineModel& model, std::shared_ptr<DownloadsAccess> downloads, SetupView::Actions actions);
    ~SetupWindow();

    void show();
    QWidget& window() { return *window_; }
    SetupContent content() const;

private:
    void rebuild();

    EngineModel& model_;
    std::shared_ptr<DownloadsAccess> downloads_;
    SetupView::Actions actions_;
    std::unique_ptr<QWidget> window_;
    QWidget* view_ = nullptr;
    Published<EngineSnapshot>::Subscription modelWatch_;
    Published<DownloadsAccess::State>::Subscription downloadsWatch_;
};

}  // namespace vel
