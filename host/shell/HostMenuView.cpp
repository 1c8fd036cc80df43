/*
 * Builds one column of widgets of fixed width, then rewrites it from each snapshot the engine
 * model publishes. Clicks go the other way, to the model, the login item or the MenuActions
 * callbacks, and what they change in the engine returns through render(). Pairing cards and paired
 * phones are rebuilt only when their lists differ from the ones last drawn. The view's height
 * follows its content up to a given maximum and is measured again after every new layout. The
 * column must be built before the first render() and before the subscription.
 */
#include "host/shell/HostMenuView.hpp"

#include "host/shell/HostMenuParts.hpp"

#include "host/model/MenuTexts.hpp"
#include "host/widgets/MenuStyle.hpp"
#include "host/widgets/Symbols.hpp"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vel {

using MenuStyle::Text;
using MenuStyle::label;
using MenuStyle::setText;

namespace {

// Orange colours the notice about local input and the last error; the accent colours the update
// icon, the blue status dot and the pairing cards.
const QColor orange(0xe8, 0x7b, 0x00);
const QColor accent(0x1f, 0x6f, 0xeb);

// Lays widgets side by side, with the free space put before the widget at index `stretchAt`. An
// index equal to the number of widgets puts it after the last one: rowOf({showMeHow}, 1) keeps its
// button at the left, while rowOf({pair, decline}, 0) pushes both to the right.
QWidget* rowOf(std::initializer_list<QWidget*> widgets, int stretchAt, int spacing = 6) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    int index = 0;
    for (auto* widget : widgets) {
        if (index++ == stretchAt) layout->addStretch(1);
        layout->addWidget(widget);
    }
    if (index == stretchAt) layout->addStretch(1);
    return row;
}

QWidget* stackOf(std::initializer_list<QWidget*> widgets, int spacing) {
    auto* stack = new QWidget;
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (auto* widget : widgets) layout->addWidget(widget);
    return stack;
}

QPushButton* smallButton(const char* title) {
    auto* button = new QPushButton(QString::fromUtf8(title));
    button->setFont(MenuStyle::font(Text::caption));
    return button;
}

// takeAt() hands over the layout item, but the widget still belongs to its parent, so both have to
// be deleted. It returns null once the layout is empty, which ends the loop.
void clear(QVBoxLayout* layout) {
    while (auto* item = layout->takeAt(0)) {
        if (auto* widget = item->widget()) delete widget;
        delete item;
    }
}

}  // namespace


HostMenuView::HostMenuView(EngineModel& model, LoginItem& loginItem, bool showSettings, MenuActions actions,
                           QWidget* parent)
    : QScrollArea(parent),
      model_(model),
      loginItem_(loginItem),
      actions_(std::move(actions)),
      maxHeight_(QWIDGETSIZE_MAX),
      parts_(std::make_unique<Parts>()) {
    build();
    // Set directly and not through setSettingsShown(), which may also schedule a scroll down to
    // the group.
    parts_->settingsToggle->setChecked(showSettings);
    parts_->settings->setVisible(showSettings);
    parts_->settingsToggle->setArrowType(showSettings ? Qt::DownArrow : Qt::RightArrow);
    // The login item is not part of the snapshot, so render() never sets this box; it is read here
    // and after each switch.
    parts_->openAtLogin->setChecked(loginItem_.enabled());
    render(model_.state());
    subscription_ = model_.onChange([this](const EngineSnapshot& state) { render(state); });
}

// Defined here because the unique_ptr can only delete Parts where that type is complete.
HostMenuView::~HostMenuView() = default;

// Runs once and creates the fixed rows whether or not they apply now; render() later decides which
// of them are visible. Only the pairing cards, the paired phones and the router status views are
// made afterwards.
void HostMenuView::build() {
    auto& p = *parts_;
    setFixedWidth(columnWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    // Lets the scroll area stretch the column to its own width. Without it the column would keep
    // its own size, and with the horizontal bar switched off anything wider would be out of reach.
    setWidgetResizable(true);

    p.column = new QWidget;
    p.columnLayout = new QVBoxLayout(p.column);
    auto* column = p.columnLayout;
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    column->setAlignment(Qt::AlignTop);

    // Header.
    auto* appIcon = new QLabel;
    appIcon->setPixmap(Symbols::appIcon().pixmap(32, 32));
    p.hostName = label("", Text::caption, true);
    p.dot = new QLabel;
    p.dot->setFixedSize(9, 9);
    p.dot->setAccessibleName("Status");
    auto* openWindow = new QToolButton;
    openWindow->setAutoRaise(true);
    openWindow->setIcon(Symbols::icon("macwindow", palette().color(QPalette::WindowText)));
    openWindow->setToolTip("Open Velmora Host");
    openWindow->setAccessibleName("Open Velmora Host");
    QObject::connect(openWindow, &QToolButton::clicked, this, [this] {
        // Each of the actions is optional, so an empty one is skipped. The popover closes before
        // the window is asked for.
        if (actions_.closePopover) actions_.closePopover();
        if (actions_.openMainWindow) actions_.openMainWindow();
    });
    // The stretch at index 2 falls after the title, so the dot and the window button sit at the
    // right edge.
    column->addWidget(rowOf({appIcon, stackOf({label("Velmora Host", Text::headline), p.hostName}, 2), p.dot,
                             openWindow},
                            2, 10));
    column->addWidget(MenuStyle::divider());

    // Update banner.
    auto* updateIcon = new QLabel;
    updateIcon->setPixmap(Symbols::pixmap("arrow.down.circle.fill", 16, accent));
    p.updateText = label("", Text::subheadline);
    auto* install = smallButton("Install…");
    QObject::connect(install, &QPushButton::clicked, this, [this] {
        if (actions_.checkForUpdates) actions_.checkForUpdates();
    });
    p.updateBanner = rowOf({updateIcon, p.updateText, install}, 2, 8);
    column->addWidget(p.updateBanner);

    // Away-from-home warning.
    p.awayStopped = new RouterStatusSlot(
        [router = routerActions()](const PortMapperStatus& status) { return new AwayStoppedSection(status, router); });
    column->addWidget(p.awayStopped);

    // Pairing cards.
    p.pairings = new QWidget;
    p.pairingsLayout = new QVBoxLayout(p.pairings);
    p.pairingsLayout->setContentsMargins(0, 0, 0, 0);
    p.pairingsLayout->setSpacing(8);
    column->addWidget(p.pairings);

    // Session and cover.
    p.sessionIcon = new QLabel;
    p.sessionName = label("", Text::subheadline);
    p.sessionPath = label("", Text::caption, true);
    auto* disconnect = smallButton("Disconnect");
    QObject::connect(disconnect, &QPushButton::clicked, this, [this] { model_.disconnect(); });
    p.sessionRow = rowOf({p.sessionIcon, stackOf({p.sessionName, p.sessionPath}, 0), disconnect}, 2);
    column->addWidget(p.sessionRow);
    p.noSession = label("No iPhone connected", Text::subheadline, true);
    column->addWidget(p.noSession);
    p.coveredText = label("", Text::caption, true, true);
    p.covered = MenuStyle::symbolLabel("eye.slash", Qt::gray, p.coveredText);
    column->addWidget(p.covered);
    p.localInputText = label("", Text::caption, false, true);
    {
        // Changes a copy of the label's palette, so only the text colour differs and the other
        // colours stay as they were.
        QPalette palette = p.localInputText->palette();
        palette.setColor(QPalette::WindowText, orange);
        p.localInputText->setPalette(palette);
    }
    p.localInput = MenuStyle::symbolLabel("hand.raised", orange, p.localInputText);
    column->addWidget(p.localInput);
    p.receivedFileText = label("", Text::caption2, true, true);
    p.receivedFile = MenuStyle::symbolLabel("arrow.down.doc", Qt::gray, p.receivedFileText);
    column->addWidget(p.receivedFile);
    p.inputSummary = label("", Text::caption2, true, true);
    column->addWidget(p.inputSummary);
    p.lastError = label("", Text::caption, false, true);
    {
        QPalette palette = p.lastError->palette();
        palette.setColor(QPalette::WindowText, orange);
        p.lastError->setPalette(palette);
    }
    column->addWidget(p.lastError);

    // Permissions.
    const auto permissionRow = [this](const char* title, const char* detail) {
        auto* allow = smallButton("Allow…");
        // Nothing on this desktop grants a permission from here; asking the
        // probes again shows at once what the session can do now.
        QObject::connect(allow, &QPushButton::clicked, this, [this] { model_.refreshPermissions(); });
        return rowOf({stackOf({label(title, Text::boldCaption), label(detail, Text::caption2, true)}, 0), allow}, 1);
    };
    p.screenRecordingRow = permissionRow("Screen Recording", "to show your screen on the iPhone");
    p.accessibilityRow = permissionRow("Accessibility", "to type and click from the iPhone");
    auto* showMeHow = new QPushButton("Show Me How…");
    showMeHow->setFlat(true);
    showMeHow->setFont(MenuStyle::font(Text::caption));
    QObject::connect(showMeHow, &QPushButton::clicked, this, [this] {
        if (actions_.showSetup) actions_.showSetup();
    });
    // One container for heading, rows and help button, so the whole section disappears when both
    // permissions are granted, while each row can also be hidden by itself.
    p.permissions = stackOf({label("Permissions needed", Text::boldSubheadline), p.screenRecordingRow,
                             p.accessibilityRow, rowOf({showMeHow}, 1)},
                            6);
    column->addWidget(p.permissions);
    column->addWidget(MenuStyle::divider());

    // Paired phones.
    auto* paired = new QWidget;
    // Holds device rows only. The heading and the hint are outside it, so renderPaired() can empty
    // this layout without losing them.
    p.pairedLayout = new QVBoxLayout(paired);
    p.pairedLayout->setContentsMargins(0, 0, 0, 0);
    p.pairedLayout->setSpacing(6);
    column->addWidget(label("Paired iPhones", Text::boldSubheadline));
    p.pairedHint = label("Open Velmora on your iPhone on the same Wi-Fi and tap this computer to pair.", Text::caption,
                         true, true);
    column->addWidget(p.pairedHint);
    column->addWidget(paired);
    column->addWidget(MenuStyle::divider());

    // Settings.
    p.settingsToggle = new QToolButton;
    p.settingsToggle->setText("Settings");
    // The button's checked state is the record of whether the group is open, and settingsShown()
    // reads it. Qt has already flipped it when `clicked` arrives, so `on` is the state the person
    // wants.
    p.settingsToggle->setCheckable(true);
    p.settingsToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    p.settingsToggle->setAutoRaise(true);
    p.settingsToggle->setFont(MenuStyle::font(Text::boldSubheadline));
    QObject::connect(p.settingsToggle, &QToolButton::clicked, this, [this](bool on) { setSettingsShown(on); });
    column->addWidget(p.settingsToggle);
    p.settings = new QWidget;
    p.settings->setObjectName("settings");
    auto* settingsColumn = new QVBoxLayout(p.settings);
    settingsColumn->setContentsMargins(0, 6, 0, 0);
    settingsColumn->setSpacing(8);
    // Fills in the remaining pointers of parts_, which the constructor and render() use as soon as
    // build() returns.
    buildSettings(settingsColumn);
    column->addWidget(p.settings);
    column->addWidget(MenuStyle::divider());

    // Version and quit.
    auto* checkUpdates = smallButton("Check for Updates…");
    QObject::connect(checkUpdates, &QPushButton::clicked, this, [this] {
        if (actions_.checkForUpdates) actions_.checkForUpdates();
    });
    column->addWidget(rowOf({label(std::string("Version ") + VELMORA_VERSION, Text::caption, true), checkUpdates}, 1));
    p.lanStatus = label("", Text::caption, true);
    auto* quit = smallButton("Quit");
    QObject::connect(quit, &QPushButton::clicked, this, [this] {
        if (actions_.quit) actions_.quit();
    });
    column->addWidget(rowOf({p.lanStatus, quit}, 1));

    // The scroll area takes ownership of the column here, and with it of the widgets laid out
    // inside.
    setWidget(p.column);
}

// Draws a whole snapshot and relies on nothing from the previous one except the lists kept to
// avoid rebuilding rows. The relay field is left out on purpose: a state change while the person
// types must not overwrite the text, so showEvent() loads it instead.
void HostMenuView::render(const EngineSnapshot& state) {
    auto& p = *parts_;
    setText(p.hostName, MenuTexts::peerText(state.hostName));
    const auto dot = MenuTexts::statusDot(state);
    // Any status other than green or blue is drawn gray.
    const QColor dotColor = dot == MenuTexts::StatusDot::green  ? QColor(0x2e, 0xb8, 0x4b)
                            : dot == MenuTexts::StatusDot::blue ? accent
                                                                : QColor(Qt::gray);
    p.dot->setStyleSheet(QString("background: %1; border-radius: 4px;").arg(dotColor.name()));

    p.updateBanner->setVisible(state.availableUpdate.has_value());
    if (state.availableUpdate) setText(p.updateText, "Velmora Host " + *state.availableUpdate + " is available");

    // Worked out once and passed on, so that the warning, the note and the status in Settings
    // follow the same answer.
    const bool awayStopped = MenuTexts::awayStopped(state);
    renderPortStatus(state, awayStopped);

    renderPairings(state);

    const auto& session = state.activeSession;
    p.sessionRow->setVisible(session.has_value());
    p.noSession->setVisible(!session);
    if (session) {
        // Any path other than the local network gets the globe.
        p.sessionIcon->setPixmap(Symbols::pixmap(session->path == PathKind::lan ? "wifi" : "globe", 16,
                                                 palette().color(QPalette::WindowText)));
        setText(p.sessionName, "Connected: " + MenuTexts::peerText(session->deviceName));
        setText(p.sessionPath, MenuTexts::pathText(session->path));
    }
    p.covered->setVisible(state.screenCovered);
    // The cover can outlast the session. With screenCovered still true and no session, the row
    // stays visible and says that the screen remains covered until the computer locks.
    setText(p.coveredText, session ? "Screen covered for people nearby" : "Screen stays covered until this computer locks");
    // Needs both the cover and a recorded time; the text below may be set while the row is hidden.
    p.localInput->setVisible(state.screenCovered && state.localInputAt.has_value());
    if (state.localInputAt) {
        // The count is passed on as seconds, so localInputAt has to be a time point that counts
        // seconds; a finer unit would show a wrong time. QDateTime turns it into local time.
        const auto when = QDateTime::fromSecsSinceEpoch(state.localInputAt->time_since_epoch().count());
        setText(p.localInputText, "Someone used this computer's keyboard or trackpad at " +
                                      QLocale().toString(when.time(), QLocale::ShortFormat).toStdString());
    }
    p.receivedFile->setVisible(state.lastReceivedFile.has_value());
    if (state.lastReceivedFile)
        setText(p.receivedFileText, "Received \u201C" + MenuTexts::peerText(*state.lastReceivedFile) + "\u201D in Downloads");
    p.inputSummary->setVisible(!state.inputSummary.empty());
    setText(p.inputSummary, state.inputSummary);
    p.lastError->setVisible(state.lastError.has_value());
    setText(p.lastError, state.lastError.value_or(""));

    // With screen recording granted and accessibility not, !(true && false) is true: the section
    // shows, with the accessibility row alone.
    p.permissions->setVisible(!(state.screenRecordingGranted && state.accessibilityGranted));
    p.screenRecordingRow->setVisible(!state.screenRecordingGranted);
    p.accessibilityRow->setVisible(!state.accessibilityGranted);

    renderPaired(state);

    // The settings group: switches follow the engine without calling it back.
    const auto show = [](QCheckBox* box, bool value) {
        if (box->isChecked() != value) box->setChecked(value);
    };
    show(p.reachAnywhere, state.reachAnywhere);
    p.cloud->setVisible(state.cloudStatus.has_value());
    setText(p.cloudText, state.cloudStatus.value_or(""));
    show(p.remoteAccess, state.remoteAccess);
    p.relayBox->setVisible(state.remoteAccess);
    setText(p.relayStatus, MenuTexts::relayStatusText(state));
    show(p.lockScreenOnPhone, state.lockScreenOnPhone);
    show(p.coverScreen, state.coverScreen);
    show(p.shareAudio, state.shareAudio);
    show(p.shareClipboard, state.shareClipboard);
    show(p.keepAwake, state.keepAwake);
    setText(p.keepAwakeText, MenuTexts::keepAwakeText(state.keepAwake));

    setText(p.lanStatus, state.lanStatus);
    // Comes last, once the rows' texts and visibility are settled, so the height is measured from
    // the finished column.
    fitHeight();
}

void HostMenuView::renderPairings(const EngineSnapshot& state) {
    auto& p = *parts_;
    // Snapshots arrive for every kind of change. Rebuilding the cards for an unrelated one would
    // delete a button while it is being pressed and lose the click.
    if (shownPairings_ == state.pendingPairings) return;
    shownPairings_ = state.pendingPairings;
    clear(p.pairingsLayout);
    // These pointed at buttons that clear() has just deleted, and keyPressEvent() clicks the first
    // of them.
    p.pairButtons.clear();
    for (const auto& request : state.pendingPairings) {
        auto* card = new QFrame;
        card->setObjectName("pairingCard");
        QColor fill = accent;
        fill.setAlphaF(0.12);
        // The selector names the card itself. A plain QFrame rule would also match the labels
        // inside, since QLabel derives from QFrame, and paint the fill again behind each.
        card->setStyleSheet(QString("QFrame#pairingCard { background: rgba(%1,%2,%3,%4); border-radius: 8px; }")
                                .arg(fill.red())
                                .arg(fill.green())
                                .arg(fill.blue())
                                .arg(fill.alphaF()));
        auto* layout = new QVBoxLayout(card);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(6);
        layout->addWidget(label("\u201C" + MenuTexts::peerText(request.deviceName) + "\u201D wants to pair",
                                Text::boldSubheadline, false, true));
        auto* code = label(MenuTexts::groupedCode(request.code), Text::body);
        QFont codeFont("DejaVu Sans Mono");
        // If the named font is not installed, the hint makes Qt pick another one of fixed width.
        codeFont.setStyleHint(QFont::Monospace);
        codeFont.setPixelSize(28);
        codeFont.setWeight(QFont::DemiBold);
        code->setFont(codeFont);
        layout->addWidget(code);
        layout->addWidget(label("Check that your iPhone shows the same code.", Text::caption, true, true));
        auto* pair = new QPushButton("Pair");
        pair->setDefault(true);
        auto* decline = new QPushButton("Don\u2019t Pair");
        // Copied into both lambdas, because `request` refers to a snapshot that may be gone by the
        // time of the click. The model finds the request again by this id.
        const std::string id = request.id;
        QObject::connect(pair, &QPushButton::clicked, this, [this, id] { model_.respondToPairing(id, true); });
        QObject::connect(decline, &QPushButton::clicked, this, [this, id] { model_.respondToPairing(id, false); });
        layout->addWidget(rowOf({pair, decline}, 0));
        p.pairButtons.push_back(pair);
        p.pairingsLayout->addWidget(card);
        card->show();  // at once, not at the next turn of the loop
    }
    p.pairings->setVisible(!state.pendingPairings.empty());
}

void HostMenuView::renderPortStatus(const EngineSnapshot& state, bool awayStopped) {
    auto& p = *parts_;
    // The warning at the top and the status in Settings never show together,
    // so only the one in sight holds a view.
    p.awayStopped->setVisible(awayStopped);
    // With awayStopped true, the slot at the top gets the status and this note appears in
    // Settings, where the other slot is hidden and emptied. With false it is the reverse.
    p.awayStoppedNote->setVisible(awayStopped);
    p.portStatus->setVisible(!awayStopped);
    (awayStopped ? p.awayStopped : p.portStatus)->setStatus(state.portStatus);
    (awayStopped ? p.portStatus : p.awayStopped)->clear();
}

// The caller's router actions if it gave any, otherwise the standard ones. Both slots take their
// copy during build(), so a later change to actions_ would not reach them.
PortStatusView::Actions HostMenuView::routerActions() const {
    return actions_.router.value_or(PortStatusView::standardActions());
}

void HostMenuView::renderPaired(const EngineSnapshot& state) {
    auto& p = *parts_;
    // Set before the early return, so that the hint is also right on the first drawing, when an
    // empty list equals the empty one remembered.
    p.pairedHint->setVisible(state.pairedDevices.empty());
    if (shownPaired_ == state.pairedDevices) return;
    shownPaired_ = state.pairedDevices;
    clear(p.pairedLayout);
    // Taken once, so that the relative dates of all rows are counted from the same moment.
    const auto now = currentDate();
    for (const auto& device : state.pairedDevices) {
        auto* icon = new QLabel;
        icon->setPixmap(Symbols::pixmap("iphone", 16, palette().color(QPalette::WindowText)));
        auto* texts = stackOf({label(MenuTexts::peerText(device.deviceName), Text::caption)}, 0);
        // A phone without a recorded last use gets its name alone.
        if (device.lastSeen)
            texts->layout()->addWidget(
                label("Last used " + MenuTexts::relativeDate(*device.lastSeen, now), Text::caption2, true));
        auto* remove = new QToolButton;
        remove->setAutoRaise(true);
        remove->setIcon(Symbols::icon("xmark.circle", QColor(0xd0, 0x30, 0x30)));
        remove->setToolTip("Remove this iPhone");
        remove->setAccessibleName("Remove this iPhone");
        // Copied for the lambda, as the row outlives the snapshot. The model looks the device up
        // again and ignores an id that is no longer paired.
        const std::string id = device.deviceID;
        QObject::connect(remove, &QToolButton::clicked, this, [this, id] { model_.removeDevice(id); });
        auto* row = rowOf({icon, texts, remove}, 2);
        p.pairedLayout->addWidget(row);
        row->show();  // at once, not at the next turn of the loop
    }
}

void HostMenuView::setMaxHeight(int height) {
    // A negative height counts as 0. Until this is called the limit is QWIDGETSIZE_MAX, which in
    // effect is none.
    maxHeight_ = std::max(height, 0);
    fitHeight();
}

void HostMenuView::fitHeight() {
    auto* content = widget();
    // There is no column to measure until build() has handed it to setWidget().
    if (!content) return;
    // Measured as the column is laid out: every widget polished (the style
    // sets its fonts and margins then) and every change laid out, at the
    // column's full width. Rows made while the column is hidden take room
    // only once shown, so showing measures again, as does every new layout.
    content->ensurePolished();
    if (auto* layout = content->layout()) layout->activate();
    // Wrapped labels grow taller as the width shrinks, so the plain size hint serves only when no
    // item's height depends on its width.
    const int wanted = content->hasHeightForWidth() ? content->heightForWidth(columnWidth) : content->sizeHint().height();
    // With a maximum of 700, a column that wants 500 gets 500, and one that wants 900 gets 700 and
    // scrolls.
    const int height = std::min(wanted, maxHeight_);
    // Equal bounds mean this height is already fixed. Stopping here keeps a layout request caused
    // by setFixedHeight() from going round again through eventFilter(), and lets onHeightChanged
    // report real changes only.
    if (minimumHeight() == height && maximumHeight() == height) return;
    setFixedHeight(height);
    if (onHeightChanged) onHeightChanged(height);
}

// The scroll area already watches its column; a row that comes or goes, or
// text that wraps anew, asks the column to lay out again later, and the
// height follows each time.
bool HostMenuView::eventFilter(QObject* watched, QEvent* event) {
    // The base class goes first and its answer is returned unchanged; measuring is only an
    // addition and never swallows the event.
    const bool handled = QScrollArea::eventFilter(watched, event);
    if (watched == widget() && event->type() == QEvent::LayoutRequest) fitHeight();
    return handled;
}

// fitHeight() has fixed the current height, so the hint gives what was last measured, cut to the
// maximum.
QSize HostMenuView::sizeHint() const { return {columnWidth, height()}; }

bool HostMenuView::settingsShown() const { return parts_->settingsToggle->isChecked(); }

void HostMenuView::setSettingsShown(bool shown) {
    auto& p = *parts_;
    // Only opening scrolls; the first drawing and closing leave the column be.
    const bool opened = shown && p.settings->isHidden();
    // When the call comes from the button this changes nothing; for other callers it brings the
    // button in line. It emits no `clicked`, so the method is not entered again.
    p.settingsToggle->setChecked(shown);
    p.settingsToggle->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    p.settings->setVisible(shown);
    fitHeight();
    // The delay gives the newly shown group time to be laid out, since the scroll bar's range
    // grows only then. With `this` as context the call is dropped if the view is destroyed first.
    if (opened) QTimer::singleShot(50, this, [this] { scrollToSettings(); });
}

void HostMenuView::scrollToSettings() {
    auto* bar = verticalScrollBar();
    // The button is a direct child of the column, so its y() is in the same coordinates as the
    // bar's value. With y at 600 and a maximum of 450 the view scrolls to the end, 450; with y at
    // 300 the button lands at the top edge.
    const int target = std::min(parts_->settingsToggle->y(), bar->maximum());
    bar->setValue(target);
}

void HostMenuView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // Each showing starts from the saved address, so text typed earlier but not saved is dropped.
    parts_->relayField->setText(MenuStyle::qt(model_.state().relayAddress));
    // Permissions may have changed while the popover was hidden; the answer arrives as a new
    // snapshot through render().
    model_.refreshPermissions();
    fitHeight();
}

void HostMenuView::keyPressEvent(QKeyEvent* event) {
    // Return answers the first pairing card, but never from the relay
    // field, where it only saves the address.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // click() takes the same path as the mouse, so Return accepts the oldest card in the list's
    // order. With no card waiting, the key goes on to the scroll area.
    if (enter && focusWidget() != parts_->relayField && !parts_->pairButtons.empty()) {
        parts_->pairButtons.front()->click();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

}  // namespace vel
