#include "host/settings/AwayPane.hpp"

#include "host/model/MenuTexts.hpp"
#include "host/settings/SettingsWidgets.hpp"
#include "host/settings/ToggleRow.hpp"
#include "host/widgets/PortStatusView.hpp"
#include "host/widgets/RouterStatusSlot.hpp"
#include "kit/base/Unicode.hpp"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace vel {

namespace W = SettingsWidgets;

AwayPane::AwayPane(EngineModel& model, QWidget* parent) : QScrollArea(parent), model_(model) {
    auto* form = W::scrollingForm(*this);

    // While away access has stopped, the router's state moves from the ways
    // in to the top of the pane, under the warning.
    stoppedSection_ = new QGroupBox;
    stoppedSection_->setObjectName("awayStopped");
    auto* stopped = new QVBoxLayout(stoppedSection_);
    stoppedView_ = new RouterStatusSlot([](const PortMapperStatus& status) { return new AwayStoppedSection(status); });
    stopped->addWidget(stoppedView_);
    form->addWidget(stoppedSection_);

    auto* ways = new QGroupBox(W::tr("Ways in from away"));
    auto* wayRows = new QVBoxLayout(ways);
    anywhere_ = new ToggleRow(W::tr("Access from anywhere"),
                              W::tr("Through your router, for free: it forwards Velmora, so iPhones set to \u201CThrough "
                                    "your router\u201D reach this computer from anywhere."),
                              [&model](bool on) { model.setReachAnywhere(on); });
    wayRows->addWidget(anywhere_);
    portStatus_ = new RouterStatusSlot([](const PortMapperStatus& status) { return new PortStatusView(status); });
    portStatus_->setObjectName("portStatus");
    wayRows->addWidget(portStatus_);
    cloudText_ = W::plainLabel({});
    W::caption(cloudText_);
    W::secondary(cloudText_);
    cloudRow_ = W::symbolRow("icloud", palette().color(QPalette::PlaceholderText), cloudText_);
    cloudRow_->setObjectName("cloudStatus");
    wayRows->addWidget(cloudRow_);
    form->addWidget(ways);
    auto* waysFooter = W::textLabel(
        "Each iPhone picks one way for this computer, in Velmora \u2192 Away from home. On the same Wi-Fi, it always "
        "connects directly.");
    W::caption(waysFooter);
    W::secondary(waysFooter);
    form->addWidget(waysFooter);

    auto* relayBox = new QGroupBox;
    auto* relayRows = new QVBoxLayout(relayBox);
    relay_ = new ToggleRow(W::tr("Velmora Reach"),
                           W::tr("For iPhones with Velmora Reach: through Velmora\u2019s relay, from any network, behind "
                                 "any router."),
                           [&model](bool on) { model.setRemoteAccess(on); });
    relayRows->addWidget(relay_);
    relayStatus_ = W::plainLabel({});
    relayStatus_->setObjectName("relayStatus");
    W::caption(relayStatus_);
    W::secondary(relayStatus_);
    relayRows->addWidget(relayStatus_);
    form->addWidget(relayBox);

    auto* ownBox = new QGroupBox;
    auto* ownRows = new QVBoxLayout(ownBox);
    disclosure_ = new QToolButton;
    disclosure_->setText(W::tr("Your own relay server"));
    disclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure_->setAutoRaise(true);
    disclosure_->setCheckable(true);
    QObject::connect(disclosure_, &QToolButton::toggled, this, [this](bool open) { setOwnRelayOpen(open); });
    ownRows->addWidget(disclosure_);
    ownRelay_ = new QWidget;
    auto* inside = new QVBoxLayout(ownRelay_);
    inside->setContentsMargins(0, 0, 0, 0);
    auto* fieldRow = new QHBoxLayout;
    field_ = new QLineEdit;
    field_->setAccessibleName(W::tr("Relay address"));
    field_->setPlaceholderText(QStringLiteral("relay.example.net:7700"));
    save_ = new QPushButton(W::tr("Save"));
    // Return belongs to the field alone, so one press saves once.
    save_->setAutoDefault(false);
    save_->setDefault(false);
    QObject::connect(field_, &QLineEdit::returnPressed, this, [this] { saveRelay(); });
    QObject::connect(save_, &QPushButton::clicked, this, [this] { saveRelay(); });
    fieldRow->addWidget(field_, 1);
    fieldRow->addWidget(save_);
    inside->addLayout(fieldRow);
    auto* advanced = W::textLabel("Advanced. Used instead of Velmora\u2019s relay; leave it empty for Velmora Reach.");
    W::caption(advanced);
    W::secondary(advanced);
    inside->addWidget(advanced);
    ownRows->addWidget(ownRelay_);
    form->addWidget(ownBox);
    form->addStretch();

    loadRelayDraft();
    render(model_.state());
    subscription_ = model_.onChange([this](const EngineSnapshot& state) { render(state); });
}

void AwayPane::render(const EngineSnapshot& state) {
    const bool stopped = MenuTexts::awayStopped(state);
    stoppedSection_->setVisible(stopped);
    anywhere_->setOn(state.reachAnywhere);
    portStatus_->setVisible(!stopped);
    stoppedView_->setStatus(state.portStatus);
    portStatus_->setStatus(state.portStatus);
    cloudRow_->setVisible(state.cloudStatus.has_value());
    cloudText_->setText(QString::fromStdString(state.cloudStatus.value_or(std::string())));
    relay_->setOn(state.remoteAccess);
    relayStatus_->setText(W::tr(MenuTexts::relayStatusText(state)));
    relayStatus_->setVisible(state.remoteAccess);
}

void AwayPane::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    if (!event->spontaneous()) loadRelayDraft();
}

void AwayPane::loadRelayDraft() {
    const std::string address = model_.state().relayAddress;
    field_->setText(QString::fromStdString(address));
    setOwnRelayOpen(!trimWhitespaceAndNewlines(address).empty());
}

void AwayPane::saveRelay() { model_.setRelayAddress(field_->text().toStdString()); }

bool AwayPane::ownRelayOpen() const { return disclosure_->isChecked(); }

void AwayPane::setOwnRelayOpen(bool open) {
    {
        const QSignalBlocker blocker(disclosure_);
        disclosure_->setChecked(open);
    }
    disclosure_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    ownRelay_->setVisible(open);
}

}  // namespace vel
