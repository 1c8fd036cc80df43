#pragma once

#include "host/model/EngineModel.hpp"
#include "host/model/SettingsRules.hpp"
#include "host/widgets/HostWindow.hpp"
#include "host/widgets/MenuActions.hpp"
#include "platform/system/LoginItem.hpp"

#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class QStandardItemModel;

namespace vel {

class SidebarStatusView;

// The settings window: the sidebar of sections with their badges and the
// status line, and beside it the pane of the selected section, made anew on
// each selection. Closing only hides it. Main thread only; the model and
// login item outlive it.
class SettingsWindow final : public HostWindow {
public:
    static constexpr int width = 880;
    static constexpr int height = 600;

    SettingsWindow(EngineModel& model, LoginItem& loginItem, MenuActions actions, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // The shell's way to make it.
    static HostWindow* make(EngineModel& model, LoginItem& loginItem, MenuActions actions);

    // None selects no row and shows the Overview.
    void select(std::optional<HostSection> section) override;
    std::optional<HostSection> section() const override { return section_; }
    QWidget* pane() const { return pane_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildSidebar();
    void renderBadges(const EngineSnapshot& state);
    void showPane();
    QWidget* makePane(HostSection section);

    EngineModel& model_;
    LoginItem& loginItem_;
    MenuActions actions_;
    std::optional<HostSection> section_ = HostSection::overview;
    QListView* list_ = nullptr;
    QStandardItemModel* items_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* detail_ = nullptr;
    QPointer<QWidget> pane_;
    bool selecting_ = false;
    Published<EngineSnapshot>::Subscription subscription_;
};

}  // namespace vel
