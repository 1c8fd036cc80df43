// The popover's Settings group: the engine's switches, the router status,
// the own-relay field and "Open at login".
#include "host/shell/HostMenuView.hpp"

#include "host/shell/HostMenuParts.hpp"

#include "host/widgets/MenuStyle.hpp"
#include "kit/base/Error.hpp"
#include "kit/protocol/VelProtocol.hpp"
#include "kit/reach/Connector.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vel {

using MenuStyle::Text;
using MenuStyle::label;

// Appends the group's rows to `column` and stores in parts_ the widgets that are updated later. It
// has to run before the first render(), which uses those pointers without testing them.
void HostMenuView::buildSettings(QVBoxLayout* column) {
    auto& p = *parts_;
    // `clicked` comes from the person only, so a change the engine publishes
    // never writes itself back.
    const auto toggle = [this, column](const char* title, void (EngineModel::*setter)(bool)) {
        // The setter comes as a pointer to member, so one lambda serves all the engine's switches
        // and the call still reaches the model's override.
        auto* box = new QCheckBox(QString::fromUtf8(title));
        box->setFont(MenuStyle::font(Text::subheadline));
        QObject::connect(box, &QCheckBox::clicked, this, [this, setter](bool on) { (model_.*setter)(on); });
        column->addWidget(box);
        return box;
    };
    // Gives the label back for the notes that are hidden or reworded later; fixed notes drop the
    // result.
    const auto note = [column](const char* text) {
        auto* l = label(text, Text::caption2, true, true);
        column->addWidget(l);
        return l;
    };

    p.reachAnywhere = toggle("Access from anywhere", &EngineModel::setReachAnywhere);
    p.awayStoppedNote = note("Stopped working: see the top of this menu.");
    // The slot keeps this factory, with its own copy of the router actions, and makes a new view
    // from it when the status changes.
    p.portStatus = new RouterStatusSlot(
        [router = routerActions()](const PortMapperStatus& status) { return new PortStatusView(status, router); });
    column->addWidget(p.portStatus);
    p.cloudText = label("", Text::caption2, true, true);
    p.cloud = MenuStyle::symbolLabel("icloud", Qt::gray, p.cloudText);
    column->addWidget(p.cloud);
    column->addWidget(MenuStyle::divider());

    p.remoteAccess = toggle("Velmora Reach", &EngineModel::setRemoteAccess);
    p.relayField = new QLineEdit;
    p.relayField->setObjectName("relayField");
    // A build whose default relay cannot exist has none to offer.
    const std::string defaultRelay(VelProtocol::defaultRelay);
    // A placeholder is not part of text(), so saving an empty field sends an empty address, not
    // the relay named here.
    p.relayField->setPlaceholderText(MenuStyle::qt(isReservedInvalidName(defaultRelay)
                                                       ? std::string("HOST:PORT (no relay is set)")
                                                       : defaultRelay + " (Velmora's)"));
    auto* save = new QPushButton("Save");
    QObject::connect(save, &QPushButton::clicked, this, [this] { saveRelay(); });
    QObject::connect(p.relayField, &QLineEdit::returnPressed, this, [this] { saveRelay(); });
    auto* relayRow = new QWidget;
    auto* relayLayout = new QHBoxLayout(relayRow);
    relayLayout->setContentsMargins(0, 0, 0, 0);
    relayLayout->addWidget(p.relayField, 1);
    relayLayout->addWidget(save);
    p.relayStatus = label("", Text::caption2, true, true);
    // Field, button and status share one box, so render() hides them with a single call while
    // remote access is off.
    p.relayBox = new QWidget;
    auto* relayBox = new QVBoxLayout(p.relayBox);
    relayBox->setContentsMargins(0, 0, 0, 0);
    relayBox->setSpacing(6);
    relayBox->addWidget(relayRow);
    relayBox->addWidget(p.relayStatus);
    column->addWidget(p.relayBox);

    p.lockScreenOnPhone = toggle("Show the lock screen on iPhone", &EngineModel::setLockScreenOnPhone);
    note("When this computer is locked, your iPhone shows its lock screen so you can type your password, even from far "
         "away.");
    p.coverScreen = toggle("Cover this computer's screen", &EngineModel::setCoverScreen);
    note("While your iPhone is connected, this computer's screen stays dark for anyone nearby; your iPhone still sees and "
         "controls everything. After you disconnect, the computer locks before its screen comes back.");
    p.shareAudio = toggle("Share sound", &EngineModel::setShareAudio);
    p.shareClipboard = toggle("Share clipboard", &EngineModel::setShareClipboard);
    p.keepAwake = toggle("Keep computer awake", &EngineModel::setKeepAwake);
    // Starts empty; render() words it after the keep-awake setting.
    p.keepAwakeText = note("");

    p.openAtLogin = new QCheckBox("Open at login");
    p.openAtLogin->setFont(MenuStyle::font(Text::subheadline));
    // Not made with toggle(), because the login item is no engine setting: no snapshot carries it,
    // so loginSwitched() must correct the box itself.
    QObject::connect(p.openAtLogin, &QCheckBox::clicked, this, [this](bool on) { loginSwitched(on); });
    column->addWidget(p.openAtLogin);
}

void HostMenuView::saveRelay() {
    // Saved exactly as typed; the engine decides what an address means.
    model_.setRelayAddress(parts_->relayField->text().toStdString());
}

void HostMenuView::loginSwitched(bool on) {
    try {
        loginItem_.setEnabled(on);
    } catch (const Error&) {
        // The switch shows what the desktop really does, below.
    }
    // Read back instead of trusting `on`. If the person ticks the box and setEnabled(true) throws,
    // enabled() still gives false and the tick goes away again. setChecked() does not emit
    // `clicked`, so this does not call loginSwitched() a second time.
    parts_->openAtLogin->setChecked(loginItem_.enabled());
}

}  // namespace vel
