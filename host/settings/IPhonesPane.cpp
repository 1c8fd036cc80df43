#include "host/settings/IPhonesPane.hpp"

#include "host/model/MenuTexts.hpp"
#include "host/model/SettingsRules.hpp"
#include "host/settings/PairingRequestParts.hpp"
#include "host/settings/SettingsWidgets.hpp"
#include "host/widgets/Symbols.hpp"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace vel {

namespace R = SettingsRules;
namespace W = SettingsWidgets;

IPhonesPane::IPhonesPane(EngineModel& model, QWidget* parent) : QScrollArea(parent), model_(model) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    render(model_.state());
    subscription_ = model_.onChange([this](const EngineSnapshot& state) { render(state); });
}

void IPhonesPane::render(const EngineSnapshot& state) {
    auto* page = new QWidget;
    auto* form = new QVBoxLayout(page);
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(16);
    const std::string host = R::plainName(state.hostName);

    if (!state.pendingPairings.empty()) {
        auto* waiting = new QGroupBox(W::tr("Waiting to Pair"));
        waiting->setObjectName("waiting");
        auto* rows = new QVBoxLayout(waiting);
        for (const auto& request : state.pendingPairings) rows->addWidget(requestRow(request));
        form->addWidget(waiting);
    }

    auto* paired = new QGroupBox(W::tr("Paired iPhones"));
    paired->setObjectName("paired");
    auto* rows = new QVBoxLayout(paired);
    if (state.pairedDevices.empty()) {
        auto* empty = new QWidget;
        empty->setObjectName("emptyState");
        auto* row = new QHBoxLayout(empty);
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(14);
        row->addWidget(new SymbolSquare("iphone", Tint::orange, 36));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* heading = W::textLabel("No iPhones yet");
        W::headline(heading);
        texts->addWidget(heading);
        auto* how = W::plainLabel(
            W::tr("Open Velmora on your iPhone, on the same Wi-Fi as this computer, and tap \u201C%1\u201D.")
                .arg(QString::fromStdString(host))
                .toStdString());
        W::secondary(how);
        texts->addWidget(how);
        row->addLayout(texts, 1);
        rows->addWidget(empty);
    }
    for (const auto& device : state.pairedDevices) rows->addWidget(deviceRow(device, R::connected(device, state)));
    form->addWidget(paired);
    if (!state.pairedDevices.empty()) {
        auto* footer = W::plainLabel(W::tr("To add another iPhone, open Velmora on it, on the same Wi-Fi as this computer, "
                                           "and tap \u201C%1\u201D. A removed iPhone has to pair again here before it "
                                           "can connect.")
                                         .arg(QString::fromStdString(host))
                                         .toStdString());
        footer->setObjectName("footer");
        W::caption(footer);
        W::secondary(footer);
        form->addWidget(footer);
    }
    form->addStretch();
    // The old page may hold the button whose click brought this change.
    if (QWidget* old = takeWidget()) old->deleteLater();
    setWidget(page);
}

QWidget* IPhonesPane::requestRow(const PendingPairing& request) {
    auto* row = new QWidget;
    row->setObjectName(QString::fromStdString("request:" + request.id));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(PairingRequestParts::wantsToPair(request));
    texts->addWidget(PairingRequestParts::compareCodesHint());
    layout->addLayout(texts, 1);
    layout->addWidget(PairingRequestParts::code(request, 15));
    const auto buttons = PairingRequestParts::answerButtons(this, model_, request.id);
    layout->addWidget(buttons.decline);
    layout->addWidget(buttons.pair);
    return row;
}

QWidget* IPhonesPane::deviceRow(const PairedDevice& device, bool connected) {
    auto* row = new QWidget;
    row->setObjectName(QString::fromStdString("device:" + device.deviceID));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);
    const QColor green = W::color(Tint::green);
    auto* icon = new QLabel;
    icon->setFixedWidth(28);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(Symbols::pixmap("iphone", 22, connected ? green : palette().color(QPalette::PlaceholderText)));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(W::plainLabel(R::plainName(device.deviceName)));
    auto* detail = W::plainLabel(R::detailLine(device, currentDate()));
    W::caption(detail);
    W::secondary(detail);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    if (connected) {
        auto* badge = W::textLabel("Connected");
        badge->setObjectName("connectedBadge");
        badge->setWordWrap(false);
        W::caption(badge);
        W::bold(badge);
        QColor fill = green;
        fill.setAlphaF(0.15f);
        badge->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:9px;padding:3px 8px;")
                                 .arg(green.name(), fill.name(QColor::HexArgb)));
        layout->addWidget(badge);
    }
    auto* remove = new QPushButton(W::tr("Remove\u2026"));
    QObject::connect(remove, &QPushButton::clicked, this, [this, device] { askToRemove(device); });
    layout->addWidget(remove);
    return row;
}

void IPhonesPane::askToRemove(const PairedDevice& device) {
    if (dialog_) return;
    removing_ = device;
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(W::tr("Remove \u201C%1\u201D?").arg(QString::fromStdString(R::plainName(device.deviceName))));
    box->setInformativeText(W::tr("It can't connect to this computer until it pairs again, here at the computer."));
    auto* remove = box->addButton(W::tr("Remove"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    QObject::connect(box, &QMessageBox::finished, this, [this, box, remove] {
        const bool confirmed = box->clickedButton() == remove;
        const auto device = std::move(removing_);
        removing_.reset();
        if (confirmed && device) model_.removeDevice(device->deviceID);
    });
    dialog_ = box;
    box->open();
}

}  // namespace vel
