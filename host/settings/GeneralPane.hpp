#pragma once

#include "host/engine/files/DownloadsAccess.hpp"
#include "host/model/EngineModel.hpp"
#include "host/widgets/MenuActions.hpp"
#include "platform/system/LoginItem.hpp"

#include <QScrollArea>

#include <filesystem>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace vel {

class ToggleRow;

// What the General pane acts on beside the engine model.
struct GeneralPaneServices {
    LoginItem& loginItem;
    std::shared_ptr<DownloadsAccess> downloads;         // none: no Downloads row
    std::function<void()> applyMenuBarVisibility;       // none in a snapshot
    MenuActions actions;                                // setup window, updates
};

// The application's own settings and facts: keep awake, open at login,
// where it shows, permissions, version and network, quitting. Main thread
// only; the model and services outlive it.
class GeneralPane final : public QScrollArea {
public:
    GeneralPane(EngineModel& model, GeneralPaneServices services, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct PermissionRow {
        QWidget* row;
        QLabel* allowed;
        QPushButton* allow;
        void show(bool granted) const;
    };
    PermissionRow permissionRow(const char* title, const char* detail, std::function<void()> allow);
    void render(const EngineSnapshot& state);
    void renderDownloads(DownloadsAccess::State state);
    void renderPlacement(const EngineSnapshot& state);
    void applyLaunchAtLogin(bool on);

    EngineModel& model_;
    GeneralPaneServices services_;
    ToggleRow* keepAwake_;
    ToggleRow* login_;
    ToggleRow* menuBar_;
    ToggleRow* dock_;
    PermissionRow screen_;
    PermissionRow accessibility_;
    std::optional<PermissionRow> downloads_;
    QWidget* showMeHow_;
    QLabel* network_;
    Published<EngineSnapshot>::Subscription subscription_;
    std::optional<Published<DownloadsAccess::State>::Subscription> downloadsSubscription_;
};

}  // namespace vel
