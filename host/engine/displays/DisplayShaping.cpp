/*
 * Picks the size or shape of the shared display for a phone's request and takes it back later.
 * apply() chooses between two exclusive ways: phoneScreen_ adds a mode in the phone's proportions,
 * sizer_ switches to one of the display's existing modes. Both note their switches in the one
 * ledger_, so an output has a single way back. Two timers drive the rest: reshapeTimer_ leads to
 * apply() for the session that is running, restoreTimer_ to restoreDisplay(). apply() cancels a
 * waiting restore and scheduleRestore() a waiting reshape, so a late timer doesn't overturn the
 * newer decision.
 */
#include "host/engine/displays/DisplayShaping.hpp"

#include "host/engine/session/HostEvents.hpp"
#include "kit/base/QueueAffinity.hpp"
#include "kit/protocol/messages/DisplayDescriptor.hpp"

namespace vel {

namespace {

// Seconds of quiet before the display follows the phone. Each new size starts the wait again:
// sizes at 0, 0.5 and 1 s lead to one reshape at 2.5 s.
constexpr double reshapeDelay = 1.5;

// The casts drop the fraction, so the log reads 1440x900 and not 1440.000000x900.000000.
std::string sizeText(Size size) {
    return std::to_string(std::int64_t(size.width)) + "x" + std::to_string(std::int64_t(size.height));
}

}  // namespace

std::shared_ptr<DisplayShaping> DisplayShaping::make(std::shared_ptr<Queue> queue, std::shared_ptr<DisplayModes> modes,
                                                     std::filesystem::path ledgerFile, bool testPattern, Reads reads,
                                                     EngineLink& link) {
    std::shared_ptr<DisplayShaping> shaping(
        new DisplayShaping(std::move(queue), std::move(modes), std::move(ledgerFile), testPattern, reads, link));
    // Not in the constructor: weak_from_this() is empty until a shared_ptr owns the object, and
    // the handler would then never find it.
    shaping->followDisplayServer();
    return shaping;
}

// ledger_ takes modes_, and sizer_ and phoneScreen_ take both, so the order in which the class
// declares these members must stay as it is.
DisplayShaping::DisplayShaping(std::shared_ptr<Queue> queue, std::shared_ptr<DisplayModes> modes,
                               std::filesystem::path ledgerFile, bool testPattern, Reads reads, EngineLink& link)
    : queue_(std::move(queue)),
      modes_(std::move(modes)),
      testPattern_(testPattern),
      reads_(reads),
      link_(link.keep()),
      ledger_(std::move(ledgerFile), *modes_, [link = link.keep()](const std::string& line) { link->log(line); }),
      sizer_(*modes_, ledger_),
      phoneScreen_(*modes_, ledger_) {}

// Calls no restore itself: restoreAll() has to come first if the display is to return to its own
// mode now.
DisplayShaping::~DisplayShaping() {
    reshapeTimer_.cancel();
    restoreTimer_.cancel();
}

void DisplayShaping::followDisplayServer() {
    std::weak_ptr<DisplayShaping> weak = weak_from_this();
    link_->events().on<events::DisplayServerBack>([weak] {
        if (auto shaping = weak.lock()) shaping->displayServerBack();
    });
}

// Before the parts are ready on the new server, so what the phone hears
// then says what that server shows.
void DisplayShaping::displayServerBack() {
    VEL_ON_QUEUE(*queue_);
    if (phoneScreen_.forgetIfGone()) link_->log("the computer's screen no longer has the iPhone's shape");
}

// Falls back to the main display when the request settles nothing. The answer can still be
// allDisplays, which is no single output, so callers rule that out before they switch anything.
std::optional<std::uint32_t> DisplayShaping::sharedDisplay(const ClientInfo& info) {
    if (auto shared = reads_.choice.displayToShare(info)) return shared;
    return reads_.displays.mainDisplay();
}

// With no display lit the phone gets its shape without asking. With exactly one lit it must ask
// for it and not want all displays; with two lit the answer is no.
bool DisplayShaping::wantsPhoneShape(const ClientInfo& info) {
    VEL_ON_QUEUE(*queue_);
    // Without a real viewport, screenSize() would answer its fixed 1440x900, which is no phone's
    // shape.
    if (info.viewportWidth <= 0 || info.viewportHeight <= 0) return false;
    const auto display = sharedDisplay(info);
    if (!display || *display == DisplayDescriptor::allDisplays || !phoneScreen_.available(*display)) return false;
    // The shaped display keeps its identifier, so it counts as lit itself.
    // Displays that cannot be read are no sign of a closed lid: the shape is
    // only ever decided on a reading.
    const auto lit = reads_.machine.awakeDisplays(std::nullopt);
    if (!lit) return false;
    if (lit->empty()) return true;
    return info.phoneShape == true && lit->size() == 1 && info.displayID != DisplayDescriptor::allDisplays;
}

// The result tells reshape() whether to announce DisplaysReshaped, and DisplaysPart what to keep
// as its fact.
bool DisplayShaping::apply(const ClientInfo& info) {
    VEL_ON_QUEUE(*queue_);
    // A restore left waiting by the previous session would otherwise fire in the middle of this
    // one.
    restoreTimer_.cancel();
    if (testPattern_) return false;
    if (wantsPhoneShape(info)) {
        // Larger Text and the phone's shape never combine.
        const bool restored = sizer_.restore(std::nullopt);
        const auto size = PhoneScreen::screenSize(info.largerText == true, double(info.viewportWidth),
                                                  double(info.viewportHeight));
        // show() also answers true when it keeps a size that is near enough. Comparing the points
        // before and after tells a real switch from that.
        const auto before = phoneScreen_.points();
        // The display can be dereferenced because wantsPhoneShape() has just found one for the
        // same request.
        if (phoneScreen_.show(*sharedDisplay(info), size)) {
            const auto after = phoneScreen_.points();
            if (!after || after == before) return restored;
            link_->log("the computer's screen shaped like the iPhone: " + sizeText(*after));
            return true;
        }
        // No return here: a request whose shape failed still gets its Larger Text below.
        link_->log("couldn't shape the computer's screen like the iPhone");
    } else if (phoneScreen_.displayID()) {
        // The shape goes first, so that the larger mode is chosen from the display's own mode.
        phoneScreen_.remove();
        link_->log("the computer's screen back to its own shape");
        applyLargerText(info);
        return true;
    }
    return applyLargerText(info);
}

bool DisplayShaping::applyLargerText(const ClientInfo& info) {
    VEL_ON_QUEUE(*queue_);
    const auto display = sharedDisplay(info);
    if (display && *display != DisplayDescriptor::allDisplays && info.largerText == true) {
        // Spares the display about to be enlarged. If it is already switched, switchToLarger()
        // answers none, and a repeated request changes nothing on it.
        const bool restored = sizer_.restore(*display);
        const auto size = sizer_.switchToLarger(*display);
        if (!size) return restored;
        link_->log("Larger Text: display " + std::to_string(*display) + " now " + sizeText(*size));
        return true;
    }
    if (sizer_.restore(std::nullopt)) {
        link_->log("Larger Text off: display back to its own size");
        return true;
    }
    return false;
}

void DisplayShaping::viewportChanged() {
    VEL_ON_QUEUE(*queue_);
    reshapeTimer_.cancel();
    std::weak_ptr<DisplayShaping> weak = weak_from_this();
    reshapeTimer_ = queue_->after(seconds(reshapeDelay), [weak] {
        if (auto shaping = weak.lock()) shaping->reshape();
    });
}

void DisplayShaping::reshape() {
    VEL_ON_QUEUE(*queue_);
    const auto now = link_->facts();
    // Read when the timer fires, not when the size arrived: the session may have ended during the
    // wait, or its request changed.
    if (!now.pictureRunning || !now.streaming || !now.request) return;
    if (apply(*now.request)) link_->events().announce<events::DisplaysReshaped>();
}

void DisplayShaping::scheduleRestore(double delaySeconds) {
    VEL_ON_QUEUE(*queue_);
    reshapeTimer_.cancel();
    restoreTimer_.cancel();
    // Written so that NaN, like zero and negative delays, restores at once.
    if (!(delaySeconds > 0)) {
        restoreDisplay();
        return;
    }
    std::weak_ptr<DisplayShaping> weak = weak_from_this();
    restoreTimer_ = queue_->after(seconds(delaySeconds), [weak] {
        if (auto shaping = weak.lock()) shaping->restoreDisplay();
    });
}

void DisplayShaping::restoreDisplay() {
    VEL_ON_QUEUE(*queue_);
    // restoreAll() comes here with the timer possibly still running, and restorePending() must not
    // stay true afterwards.
    restoreTimer_.cancel();
    if (sizer_.restore(std::nullopt)) link_->log("Larger Text: display back to its own size");
    if (phoneScreen_.displayID()) {
        phoneScreen_.remove();
        link_->log("the computer's screen back to its own shape");
    }
}

std::optional<bool> DisplayShaping::largerTextState(const std::optional<ClientInfo>& info) {
    VEL_ON_QUEUE(*queue_);
    if (testPattern_ || !info || info->displayID == DisplayDescriptor::allDisplays) return std::nullopt;
    const auto display = sharedDisplay(*info);
    if (!display || *display == DisplayDescriptor::allDisplays) return std::nullopt;
    // Asked before largerMode(): a switched display may have nothing larger left, and would then
    // report none instead of true.
    if (sizer_.isSwitched(*display)) return true;
    if (!sizer_.largerMode(*display)) return std::nullopt;
    return false;
}

std::optional<bool> DisplayShaping::phoneShapeState(const std::optional<ClientInfo>& info) {
    VEL_ON_QUEUE(*queue_);
    if (testPattern_) return std::nullopt;
    // Comes before the lookups, so a shaped screen can be reported, and switched off, whatever the
    // displays or the request say now.
    if (phoneScreen_.displayID()) return true;
    const auto display = info ? sharedDisplay(*info) : reads_.displays.mainDisplay();
    if (!display || *display == DisplayDescriptor::allDisplays || !phoneScreen_.available(*display)) {
        return std::nullopt;
    }
    // Off is offered only while at most one display is listed, close to the single lit display
    // wantsPhoneShape() asks for.
    if (reads_.displays.list().size() <= 1) return false;
    return std::nullopt;
}

void DisplayShaping::restoreLeftovers() {
    VEL_ON_QUEUE(*queue_);
    if (testPattern_) return;
    ledger_.restoreLeftovers();
}

void DisplayShaping::restoreAll() {
    VEL_ON_QUEUE(*queue_);
    // restoreDisplay() stops only the restore timer; a reshape still waiting could shape the
    // display again after the stop.
    reshapeTimer_.cancel();
    restoreDisplay();
}

}  // namespace vel
