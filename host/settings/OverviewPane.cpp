#include "host/settings/OverviewPane.hpp"

#include "host/model/MenuTexts.hpp"
#include "host/settings/PairingRequestParts.hpp"
#include "host/settings/SettingsWidgets.hpp"
#include "host/widgets/PortStatusView.hpp"
#include "host/widgets/Symbols.hpp"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace vel {

namespace R = SettingsRules;
namespace W = SettingsWidgets;

OverviewPane::OverviewPane(EngineModel& model, MenuActions actions, std::function<void(HostSection)> go,
                           QWidget* parent)
    : QScrollArea(parent), model_(model), actions_(std::move(actions)), go_(std::move(go)) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    render(model_.state());
    subscription_ = model_.onChange([this](const EngineSnapshot& state) { render(state); });
}

void OverviewPane::render(const EngineSnapshot& state) {
    auto* page = new QWidget;
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget;
    column->setMaximumWidth(820);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(16);
    stack->addWidget(hero(state));
    if (state.availableUpdate) {
        auto* card = new Card;
        card->content()->addWidget(updateCard(*state.availableUpdate));
        stack->addWidget(card);
    }
    for (const auto& request : state.pendingPairings) {
        auto* card = new Card;
        card->content()->addWidget(pairingCard(request));
        stack->addWidget(card);
    }
    if (MenuTexts::awayStopped(state)) {
        auto* card = new Card;
        card->setObjectName("awayStopped");
        card->content()->addWidget(new AwayStoppedSection(state.portStatus));
        stack->addWidget(card);
    }
    stack->addWidget(tiles(state));
    if (R::showsActivity(state)) {
        auto* card = new Card;
        card->setObjectName("activity");
        card->content()->addWidget(activity(state));
        stack->addWidget(card);
    }
    stack->addStretch();
    centring->addStretch();
    centring->addWidget(column, 1);
    centring->addStretch();
    // The old column may hold the button whose click brought this change.
    if (QWidget* old = takeWidget()) old->deleteLater();
    setWidget(page);
    column_ = page;
}

QWidget* OverviewPane::hero(const EngineSnapshot& state) {
    const auto stage = R::stage(state);
    const QColor tint = W::color(R::stageTint(stage));
    auto* card = new Card;
    card->setObjectName("hero");
    card->content()->setContentsMargins(24, 24, 24, 24);
    auto* row = new QHBoxLayout;
    row->setSpacing(22);
    auto* icon = new QWidget;
    icon->setFixedSize(120, 120);
    auto* square = new SymbolSquare("laptopcomputer.and.iphone", R::stageTint(stage), 112, icon);
    square->move(0, 0);
    auto* badge = new QLabel(icon);
    badge->setPixmap(Symbols::pixmap(R::stageSymbol(stage), 18, Qt::white));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(32, 32);
    badge->setStyleSheet(QStringLiteral("background:%1;border-radius:16px;border:3px solid palette(window);")
                             .arg(tint.name()));
    badge->move(120 - 32, 120 - 32);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(7);
    auto* host = W::plainLabel(R::plainName(state.hostName));
    W::secondary(host);
    texts->addWidget(W::symbolRow("laptopcomputer", host->palette().color(QPalette::WindowText), host));
    const bool fixedTitle = stage != R::Stage::connected;
    auto* title = fixedTitle ? W::textLabel(R::heroTitle(state).c_str()) : W::plainLabel(R::heroTitle(state));
    title->setObjectName("heroTitle");
    W::bold(title, 20);
    texts->addWidget(title);
    auto* subtitle = W::plainLabel(R::heroSubtitle(state));
    subtitle->setObjectName("heroSubtitle");
    W::secondary(subtitle);
    texts->addWidget(subtitle);
    if (stage == R::Stage::needsPermissions) {
        auto* button = new QPushButton(W::tr("Finish Setup\u2026"));
        button->setDefault(true);
        QObject::connect(button, &QPushButton::clicked, this, [this] {
            if (actions_.showSetup) actions_.showSetup();
        });
        texts->addWidget(button, 0, Qt::AlignLeft);
    } else if (stage == R::Stage::connected) {
        auto* button = new QPushButton(W::tr("Disconnect"));
        QObject::connect(button, &QPushButton::clicked, this, [this, button] {
            button->setEnabled(false);
            model_.disconnect();
        });
        texts->addWidget(button, 0, Qt::AlignLeft);
    }
    row->addLayout(texts, 1);
    card->content()->addLayout(row);
    return card;
}

QWidget* OverviewPane::updateCard(const std::string& version) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new SymbolSquare("arrow.down", Tint::blue, 28));
    auto* text = W::plainLabel(W::tr("Velmora Host %1 is available").arg(QString::fromStdString(version)).toStdString());
    W::headline(text);
    layout->addWidget(text, 1);
    auto* install = new QPushButton(W::tr("Install\u2026"));
    QObject::connect(install, &QPushButton::clicked, this, [this] {
        if (actions_.checkForUpdates) actions_.checkForUpdates();
    });
    layout->addWidget(install);
    return row;
}

QWidget* OverviewPane::pairingCard(const PendingPairing& request) {
    auto* row = new QWidget;
    row->setObjectName(QString::fromStdString("pairing:" + request.id));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(new SymbolSquare("iphone", Tint::orange, 40));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* wants = PairingRequestParts::wantsToPair(request);
    W::headline(wants);
    texts->addWidget(wants);
    texts->addWidget(PairingRequestParts::compareCodesHint());
    layout->addLayout(texts, 1);
    auto* code = PairingRequestParts::code(request, 20);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(code);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    const auto answer = PairingRequestParts::answerButtons(this, model_, request.id);
    buttons->addWidget(answer.pair);
    buttons->addWidget(answer.decline);
    layout->addLayout(buttons);
    return row;
}

QWidget* OverviewPane::tiles(const EngineSnapshot& state) {
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const auto go = [this](HostSection section) {
        return [this, section] {
            if (go_) go_(section);
        };
    };
    const std::string cover = state.coverScreen ? "On" : "Off";
    layout->addWidget(new StatusTile("wifi", Tint::blue, "Same Wi-Fi", state.lanStatus, nullptr), 0, 0);
    layout->addWidget(new StatusTile("globe", Tint::teal, "Away from Home",
                                     W::tr(R::awayTileValue(state)).toStdString(), go(HostSection::away)),
                      0, 1);
    layout->addWidget(new StatusTile("eye.slash.fill", Tint::indigo, "Screen Cover", W::tr(cover).toStdString(),
                                     go(HostSection::privacy)),
                      0, 2);
    layout->addWidget(new StatusTile("iphone", Tint::orange, "Paired iPhones",
                                     W::tr(R::pairedTileValue(state)).toStdString(), go(HostSection::iphones)),
                      0, 3);
    return grid;
}

QWidget* OverviewPane::activity(const EngineSnapshot& state) {
    auto* box = new QWidget;
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto* heading = W::textLabel("Activity");
    W::headline(heading);
    stack->addWidget(heading);
    const QColor text = box->palette().color(QPalette::WindowText);
    const QColor orange = W::color(Tint::orange);
    if (state.screenCovered) {
        const char* line =
            state.activeSession ? "Screen covered for people nearby" : "Screen stays covered until this computer locks";
        stack->addWidget(W::symbolRow("eye.slash", text, W::textLabel(line)));
    }
    if (state.localInputAt) {
        const QString time = W::shortTime(*state.localInputAt);
        auto* label = W::plainLabel(W::tr("Someone used this computer's keyboard or trackpad at %1").arg(time).toStdString());
        stack->addWidget(W::symbolRow("hand.raised", orange, W::tinted(label, orange)));
    }
    if (state.lastReceivedFile) {
        auto* label = W::plainLabel(W::tr("Received \u201C%1\u201D in Downloads")
                                        .arg(QString::fromStdString(R::plainName(*state.lastReceivedFile)))
                                        .toStdString());
        stack->addWidget(W::symbolRow("arrow.down.doc", text, label));
    }
    if (!state.inputSummary.empty())
        stack->addWidget(W::symbolRow("keyboard", text, W::plainLabel(state.inputSummary)));
    if (state.lastError) {
        auto* label = W::tinted(W::plainLabel(*state.lastError), orange);
        stack->addWidget(W::symbolRow("exclamationmark.triangle", orange, label));
    }
    return box;
}

}  // namespace vel
