#include "host/shell/DisplayLossAtStart.hpp"

#include "kit/base/Log.hpp"

#include <unistd.h>

#include <cstdio>

namespace vel {

namespace {

// The one that is watching: Qt's handler is a plain function.
DisplayLossAtStart* current = nullptr;

}  // namespace

DisplayLossAtStart::DisplayLossAtStart(std::function<bool()> displayReachable)
    : displayReachable_(std::move(displayReachable)) {
    current = this;
    previous_ = qInstallMessageHandler(&DisplayLossAtStart::handle);
}

DisplayLossAtStart::~DisplayLossAtStart() {
    qInstallMessageHandler(previous_);
    current = nullptr;
}

void DisplayLossAtStart::handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    auto* self = current;
    if (type == QtFatalMsg && self && !self->displayReachable_()) {
        // Nothing of the host runs yet: there is nothing to stop first.
        Log::engine("The X display closed (the session ended) before Velmora Host could start; it quits.");
        std::fflush(nullptr);
        ::_exit(1);
    }
    if (self && self->previous_) self->previous_(type, context, text);
}

}  // namespace vel
