/*
 * Shows a list of sections beside one pane at a time. A choice in the list, or a call to select,
 * sets section_ and ends in showPane, which discards the current pane and builds a new one from
 * the model. Panes therefore carry nothing over from one visit to the next. Model changes reach
 * the window itself only as badge texts; the panes and the status view are given the model to work
 * with directly.
 */
#include "host/settings/SettingsWindow.hpp"

#include "host/settings/AwayPane.hpp"
#include "host/settings/GeneralPane.hpp"
#include "host/settings/IPhonesPane.hpp"
#include "host/settings/OverviewPane.hpp"
#include "host/settings/PrivacyPane.hpp"
#include "host/settings/SettingsSidebar.hpp"
#include "host/settings/SettingsWidgets.hpp"

#include <QCloseEvent>
#include <QLabel>
#include <QListView>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace vel {

namespace R = SettingsRules;
namespace W = SettingsWidgets;

// The window is created without a parent, so the caller has to manage its lifetime.
HostWindow* SettingsWindow::make(EngineModel& model, LoginItem& loginItem, MenuActions actions) {
    return new SettingsWindow(model, loginItem, std::move(actions));
}

SettingsWindow::SettingsWindow(EngineModel& model, LoginItem& loginItem, MenuActions actions, QWidget* parent)
    : HostWindow(parent), model_(model), loginItem_(loginItem), actions_(std::move(actions)) {
    setWindowTitle(W::tr("Velmora Host"));
    setMinimumSize(720, 500);
    resize(width, height);

    auto* toolbar = new QToolBar(W::tr("Velmora Host"), this);
    toolbar->setObjectName("main");
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    title_ = new QLabel;
    title_->setTextFormat(Qt::PlainText);
    title_->setObjectName("paneTitle");
    W::bold(title_);
    title_->setContentsMargins(12, 4, 12, 4);
    toolbar->addWidget(title_);
    addToolBar(Qt::TopToolBarArea, toolbar);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setChildrenCollapsible(false);
    auto* sidebar = new QWidget;
    sidebar->setMinimumWidth(200);
    sidebar->setMaximumWidth(280);
    auto* sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    sidebarLayout->setSpacing(0);
    list_ = new QListView;
    list_->setObjectName("sidebar");
    list_->setFrameShape(QFrame::NoFrame);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setIconSize(QSize(22, 22));
    // A view does not own its delegate, so the list is also made its parent and deletes it.
    list_->setItemDelegate(new SidebarDelegate(list_));
    sidebarLayout->addWidget(list_, 1);
    sidebarLayout->addWidget(new SidebarStatusView(model_));
    splitter->addWidget(sidebar);

    detail_ = new QWidget;
    auto* detailLayout = new QVBoxLayout(detail_);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(detail_);
    // Gives the detail side the extra width when the window grows; the sidebar stays between 200
    // and 280 wide.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, width - 220});
    setCentralWidget(splitter);

    // The order matters: renderBadges writes to items that buildSidebar creates, and select needs
    // the list's model as well as the title and detail layout made above. The final select puts
    // the first pane in place before the window is shown.
    buildSidebar();
    renderBadges(model_.state());
    subscription_ = model_.onChange([this](const EngineSnapshot& state) { renderBadges(state); });
    select(section_);
}

SettingsWindow::~SettingsWindow() = default;

// Adds one row for each section in the order of R::allSections. The row number serves as an index
// into that array here and as the section's enum value in renderBadges and select, so the array's
// order and the enum's values must agree.
void SettingsWindow::buildSidebar() {
    items_ = new QStandardItemModel(list_);
    for (auto section : R::allSections) {
        // Drawn at 44, twice the list's icon size of 22, so the icon has pixels to spare on a
        // dense screen.
        auto* item = new QStandardItem(QIcon(W::symbolSquare(R::symbol(section), R::tint(section), 44)),
                                       W::tr(R::title(section)));
        item->setEditable(false);
        items_->appendRow(item);
    }
    list_->setModel(items_);
    // Connected after setModel, because setModel gives the view a new selection model and a
    // connection to an earlier one would miss the changes.
    QObject::connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                     [this](const QModelIndex& current) {
                         // select is moving the highlight itself and calls showPane when done;
                         // going on here would build the pane twice.
                         if (selecting_) return;
                         section_ = current.isValid() ? std::optional(R::allSections[current.row()]) : std::nullopt;
                         showPane();
                     });
}

void SettingsWindow::renderBadges(const EngineSnapshot& state) {
    for (auto section : R::allSections) {
        const auto badge = R::badge(section, state);
        items_->item(static_cast<int>(section))
            ->setData(badge ? QString::fromStdString(*badge) : QString(), badgeRole);
    }
}

// Sets the section from code and brings the list into line with it. With no section the list loses
// its highlight and showPane falls back to the overview. The pane is rebuilt even when the section
// is the one already shown.
void SettingsWindow::select(std::optional<HostSection> section) {
    section_ = section;
    selecting_ = true;
    if (section)
        list_->setCurrentIndex(items_->index(static_cast<int>(*section), 0));
    else {
        list_->clearSelection();
        list_->setCurrentIndex({});
    }
    selecting_ = false;
    showPane();
}

// Replaces the pane. The old one is hidden at once, so the two never show side by side, and
// deleted once control is back in the event loop. Adding the new pane to the layout makes detail_
// its parent. Before the window is first shown the pane needs no show of its own, as it appears
// with its parent.
void SettingsWindow::showPane() {
    const HostSection shown = section_.value_or(HostSection::overview);
    title_->setText(W::tr(R::title(shown)));
    if (pane_) {
        // The pane may hold the control whose action changed the section.
        pane_->hide();
        pane_->deleteLater();
    }
    pane_ = makePane(shown);
    detail_->layout()->addWidget(pane_);
    // At once, not at the next turn of the loop: a key typed right after
    // the section changed (Tab into the pane) finds the pane there.
    if (isVisible()) pane_->show();
}

QWidget* SettingsWindow::makePane(HostSection section) {
    switch (section) {
    case HostSection::overview:
        // The pane gets a way to change the section. Calling it replaces that very pane while its
        // handler is still running, which is why showPane defers the deletion.
        return new OverviewPane(model_, actions_, [this](HostSection next) { select(next); });
    case HostSection::iphones:
        return new IPhonesPane(model_);
    case HostSection::away:
        return new AwayPane(model_);
    case HostSection::privacy:
        return new PrivacyPane(model_);
    case HostSection::general:
        return new GeneralPane(model_, {loginItem_, downloads, applyMenuBarVisibility, actions_});
    }
    // Covers a value outside the enum with an empty widget, so that showPane always has a pane to
    // lay out.
    return new QWidget;
}

// Runs on every showing, including one after closeEvent has hidden the window, so permissions are
// refreshed each time it comes back.
void SettingsWindow::showEvent(QShowEvent* event) {
    HostWindow::showEvent(event);
    model_.refreshPermissions();
}

// Moves and resizes share one callback. It may be unset, and an empty std::function throws when
// called, hence the check.
void SettingsWindow::moveEvent(QMoveEvent* event) {
    HostWindow::moveEvent(event);
    if (onFrameChanged) onFrameChanged();
}

void SettingsWindow::resizeEvent(QResizeEvent* event) {
    HostWindow::resizeEvent(event);
    if (onFrameChanged) onFrameChanged();
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    // The window lives as long as the application; closing only hides it.
    event->ignore();
    hide();
    // Waits for the next turn of the event loop, so the callback runs after this close event has
    // been handled. It is checked again there because it may have been cleared meanwhile. With the
    // window as context, the timer does nothing if the window is gone by then.
    if (onHidden) QTimer::singleShot(0, this, [this] {
            if (onHidden) onHidden();
        });
}

}  // namespace vel
