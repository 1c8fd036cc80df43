/*
 * Builds two groups of switches, Privacy and Sharing, and keeps them in step with the model.
 * Control runs in a circle: a switch's callback calls a setter on the model, and each snapshot the
 * model publishes goes through render, which sets all switches and both notices again. The pane
 * stores widget pointers but no settings, so the snapshot decides what is shown.
 */
#include "host/settings/PrivacyPane.hpp"

#include "host/settings/SettingsWidgets.hpp"
#include "host/settings/ToggleRow.hpp"

#include <QGroupBox>
#include <QVBoxLayout>

namespace vel {

namespace W = SettingsWidgets;

PrivacyPane::PrivacyPane(EngineModel& model, QWidget* parent) : QScrollArea(parent) {
    auto* form = W::scrollingForm(*this);

    auto* privacy = new QGroupBox(W::tr("Privacy"));
    auto* rows = new QVBoxLayout(privacy);
    cover_ = new ToggleRow(W::tr("Cover this computer's screen"),
                           W::tr("While your iPhone is connected, this computer's screen stays dark for anyone nearby; your "
                                 "iPhone still sees and controls everything. After you disconnect, the computer locks "
                                 "before its screen comes back."),
                           [&model](bool on) { model.setCoverScreen(on); });
    cover_->setObjectName("coverScreen");
    rows->addWidget(cover_);
    // Starts empty; render writes the text. The label sits inside the notice row, so hiding the
    // row hides symbol and text together.
    coveredText_ = W::plainLabel({});
    coveredNotice_ = W::symbolRow("eye.slash", palette().color(QPalette::PlaceholderText), coveredText_);
    coveredNotice_->setObjectName("coveredNotice");
    W::caption(coveredText_);
    W::secondary(coveredText_);
    rows->addWidget(coveredNotice_);
    inputText_ = W::plainLabel({});
    inputNotice_ = W::symbolRow("hand.raised", W::color(Tint::orange), inputText_);
    inputNotice_->setObjectName("inputNotice");
    W::caption(inputText_);
    // Sets the text to the same orange as the row's symbol. Only the colour changes here; the
    // smaller font from caption stays.
    W::tinted(inputText_, W::color(Tint::orange));
    rows->addWidget(inputNotice_);
    lockScreen_ = new ToggleRow(W::tr("Show the lock screen on iPhone"),
                                W::tr("When this computer is locked, your iPhone shows its lock screen so you can type your "
                                      "password, even from far away."),
                                [&model](bool on) { model.setLockScreenOnPhone(on); });
    rows->addWidget(lockScreen_);
    form->addWidget(privacy);

    auto* sharing = new QGroupBox(W::tr("Sharing"));
    auto* shared = new QVBoxLayout(sharing);
    sound_ = new ToggleRow(W::tr("Share sound"), W::tr("This computer's sound plays on your iPhone."),
                           [&model](bool on) { model.setShareAudio(on); });
    clipboard_ = new ToggleRow(W::tr("Share clipboard"), W::tr("Copy on one, paste on the other."),
                               [&model](bool on) { model.setShareClipboard(on); });
    sound_->setObjectName("shareAudio");
    shared->addWidget(sound_);
    shared->addWidget(clipboard_);
    form->addWidget(sharing);
    form->addStretch();

    // Must come after all the widgets are built, because render uses every one of them without a
    // null check. This first call fills the pane from the current state; the subscription handles
    // the changes after it.
    render(model.state());
    subscription_ = model.onChange([this](const EngineSnapshot& state) { render(state); });
}

void PrivacyPane::render(const EngineSnapshot& state) {
    cover_->setOn(state.coverScreen);
    lockScreen_->setOn(state.lockScreenOnPhone);
    sound_->setOn(state.shareAudio);
    clipboard_->setOn(state.shareClipboard);
    // The wording depends on the session, the visibility on screenCovered alone. With the screen
    // covered and no active session, the row says that the cover stays until the computer locks.
    coveredText_->setText(state.activeSession ? W::tr("Screen covered for people nearby")
                                              : W::tr("Screen stays covered until this computer locks"));
    coveredNotice_->setVisible(state.screenCovered);
    // The time is optional and is read only when present. Without one the label keeps its earlier
    // text, which does not show because the row is hidden just below.
    if (state.localInputAt)
        inputText_->setText(
            W::tr("Someone used this computer's keyboard or trackpad at %1").arg(W::shortTime(*state.localInputAt)));
    inputNotice_->setVisible(state.localInputAt.has_value());
}

}  // namespace vel
