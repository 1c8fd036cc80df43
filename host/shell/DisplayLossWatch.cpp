#include "host/shell/DisplayLossWatch.hpp"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <glib.h>
#include <xcb/xcb.h>

#include <cstring>

namespace vel {

namespace {

// Qt's source among the main context's: the one whose functions live in
// Qt's xcb platform plugin. Source ids count up in each context, so a fresh
// source's id bounds the search.
GSource* qtXcbSource(GMainContext* context) {
    GSource* marker = g_idle_source_new();
    const guint end = g_source_attach(marker, context);
    g_source_destroy(marker);
    g_source_unref(marker);
    for (guint id = 1; id < end; ++id) {
        GSource* source = g_main_context_find_source_by_id(context, id);
        if (!source || !source->source_funcs || !source->source_funcs->dispatch) continue;
        Dl_info place{};
        if (::dladdr(reinterpret_cast<void*>(source->source_funcs->dispatch), &place) && place.dli_fname &&
            std::strstr(place.dli_fname, "XcbQpa")) {
            return source;
        }
    }
    return nullptr;
}

// Qt also reaches the display through Xlib, whose I/O error handler (Qt's,
// then Xlib's own) ends the process with exit(1) when a call finds the
// server gone. On Qt's display the error only marks the connection dead:
// the call returns, and the watch's next turn sees the broken connection.
// Both stay for the process's life: the engine still stops after the watch
// has gone, and Qt's display lives until the application object goes.
int noteIoError(Display*) { return 0; }
void stayAfterIoError(Display*, void*) {}

}  // namespace

struct DisplayLossWatch::Source {
    GSource base;  // first: glib hands this struct back as its GSource
    GSource* qt;   // Qt's own source, out of the context, kept alive here
    xcb_connection_t* connection;
    DisplayLossWatch* owner;
    bool lost;

    static Source* of(GSource* source) { return reinterpret_cast<Source*>(source); }
    bool broken() const { return xcb_connection_has_error(connection) != 0; }

    // Every turn asks the connection first: a broken one is never handed to
    // Qt. (Qt's reader thread can still break it between this look and
    // Qt's own, a window of a few instructions against the whole turn before.)
    static gboolean prepare(GSource* g, gint* timeout) {
        auto* self = of(g);
        *timeout = -1;
        if (self->lost) return FALSE;
        if (self->broken()) return TRUE;
        return self->qt->source_funcs->prepare(self->qt, timeout);
    }
    static gboolean check(GSource* g) {
        auto* self = of(g);
        if (self->lost) return FALSE;
        if (self->broken()) return TRUE;
        return self->qt->source_funcs->check(self->qt);
    }
    static gboolean dispatch(GSource* g, GSourceFunc callback, gpointer data) {
        auto* self = of(g);
        if (self->lost) return G_SOURCE_REMOVE;
        if (self->broken()) {
            self->lost = true;
            self->owner->onLost_();
            return G_SOURCE_REMOVE;
        }
        return self->qt->source_funcs->dispatch(self->qt, callback, data);
    }
};

namespace {

GSourceFuncs standInFunctions{&DisplayLossWatch::Source::prepare, &DisplayLossWatch::Source::check,
                              &DisplayLossWatch::Source::dispatch, nullptr, nullptr, nullptr};

}  // namespace

std::unique_ptr<DisplayLossWatch> DisplayLossWatch::install(std::function<void()> onLost) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return nullptr;
    if (auto* display = x11->display()) {
        ::XSetIOErrorHandler(noteIoError);
        ::XSetIOErrorExitHandler(display, stayAfterIoError, nullptr);
    }
    GMainContext* context = g_main_context_default();
    GSource* qt = qtXcbSource(context);
    if (!qt) return nullptr;

    auto* source = Source::of(g_source_new(&standInFunctions, sizeof(Source)));
    std::unique_ptr<DisplayLossWatch> watch(new DisplayLossWatch(source, std::move(onLost)));
    source->qt = g_source_ref(qt);
    source->connection = connection;
    source->owner = watch.get();
    source->lost = false;
    g_source_set_priority(&source->base, g_source_get_priority(qt));
    // Qt's dialogs run loops of their own inside its event handlers; its
    // source may run inside itself, and so must the one in its place.
    g_source_set_can_recurse(&source->base, TRUE);
    g_source_set_name(&source->base, "velmora display watch");
    // Out with Qt's, in with ours, between two turns of the loop. Qt's
    // dispatcher destroys its source again when it goes, which glib allows.
    g_source_destroy(qt);
    g_source_attach(&source->base, context);
    return watch;
}

DisplayLossWatch::~DisplayLossWatch() {
    g_source_destroy(&source_->base);
    if (source_->qt) g_source_unref(source_->qt);
    g_source_unref(&source_->base);
}

}  // namespace vel
