#pragma once

#include "host/model/EngineModel.hpp"
#include "host/widgets/MenuActions.hpp"
#include "host/widgets/PortStatusView.hpp"
#include "platform/system/LoginItem.hpp"

#include <QScrollArea>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vel {

// The popover's content: one column, exactly 340 px wide, that shows the
// host at a glance and acts on it through the engine model only. It redraws
// on every change of the model; its own state is the relay draft, the
// "Open at login" switch and whether Settings is open. Main thread only;
// the model and login item outlive it.
class HostMenuView final : public QScrollArea {
public:
    static constexpr int columnWidth = 340;

    HostMenuView(EngineModel& model, LoginItem& loginItem, bool showSettings, MenuActions actions,
                 QWidget* parent = nullptr);
    ~HostMenuView() override;

    // The greatest height the column may take; beyond it, it scrolls.
    void setMaxHeight(int height);
    int maxHeight() const { return maxHeight_; }
    // Told the view's new height each time it follows its content.
    std::function<void(int height)> onHeightChanged;

    bool settingsShown() const;
    void setSettingsShown(bool shown);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Parts;
    void build();
    void buildSettings(QVBoxLayout* column);
    void render(const EngineSnapshot& state);
    void renderPairings(const EngineSnapshot& state);
    void renderPaired(const EngineSnapshot& state);
    void renderPortStatus(const EngineSnapshot& state, bool awayStopped);
    PortStatusView::Actions routerActions() const;
    void saveRelay();
    void loginSwitched(bool on);
    void scrollToSettings();
    void fitHeight();

    EngineModel& model_;
    LoginItem& loginItem_;
    MenuActions actions_;
    int maxHeight_;
    std::unique_ptr<Parts> parts_;
    std::optional<std::vector<PendingPairing>> shownPairings_;
    std::optional<std::vector<PairedDevice>> shownPaired_;
    Published<EngineSnapshot>::Subscription subscription_;
};

}  // namespace vel
