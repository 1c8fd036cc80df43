#include "host/shell/DisplayLossWatch.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <glib.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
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

// Xlib's first word on a broken connection, for every display of the
// process: Qt's would print and call exit(), Xlib's own prints. The exit
// handler of the display says what happens next.
int quietIoError(Display*) { return 0; }

}  // namespace

struct DisplayLossWatch::Sources {
    // What glib hands back to the functions below.
    struct Hook {
        GSource base;  // first: glib hands this struct back as its GSource
        Sources* sources;
    };

    DisplayLossWatch* watch = nullptr;
    xcb_connection_t* connection = nullptr;
    Display* display = nullptr;
    GSource* qt = nullptr;  // Qt's own X source, out of the context, kept alive here
    Hook* alarm = nullptr;
    Hook* standIn = nullptr;

    static Sources& of(GSource* g) { return *reinterpret_cast<Hook*>(g)->sources; }
    bool lost() const { return watch->lost_; }
    bool broken() const { return xcb_connection_has_error(connection) != 0; }

    Hook* make(GSourceFuncs* functions, gint priority, const char* name) {
        auto* hook = reinterpret_cast<Hook*>(g_source_new(functions, sizeof(Hook)));
        hook->sources = this;
        g_source_set_priority(&hook->base, priority);
        g_source_set_name(&hook->base, name);
        return hook;
    }

    // The alarm: ready only once the connection has broken, and then, being
    // first in priority, the only source its turn runs.
    static gboolean alarmPrepare(GSource* g, gint* timeout) {
        *timeout = -1;
        return alarmCheck(g);
    }
    static gboolean alarmCheck(GSource* g) {
        auto& self = of(g);
        return !self.lost() && self.broken();
    }
    static gboolean alarmDispatch(GSource* g, GSourceFunc, gpointer) {
        of(g).watch->loseInLoop();
        return G_SOURCE_REMOVE;
    }

    // Qt's X source in its wrapper: every turn goes to Qt's own functions
    // unchanged while the connection is sound.
    static gboolean standInPrepare(GSource* g, gint* timeout) {
        auto& self = of(g);
        *timeout = -1;
        if (self.lost()) return FALSE;
        return self.qt->source_funcs->prepare(self.qt, timeout);
    }
    static gboolean standInCheck(GSource* g) {
        auto& self = of(g);
        if (self.lost()) return FALSE;
        return self.qt->source_funcs->check(self.qt);
    }
    static gboolean standInDispatch(GSource* g, GSourceFunc callback, gpointer data) {
        auto& self = of(g);
        if (self.lost()) return G_SOURCE_REMOVE;
        // The connection can break after the alarm looked in this turn.
        // (Qt's reader thread can still break it between this look and
        // Qt's own, a window of a few instructions: Qt then ends the
        // process with status 1 itself.)
        if (self.broken()) {
            self.watch->loseInLoop();
            return G_SOURCE_REMOVE;
        }
        return self.qt->source_funcs->dispatch(self.qt, callback, data);
    }

    // Xlib's exit handler on Qt's display; `watch` is none once the watch
    // has gone.
    static void xlibExit(Display*, void* watch) { DisplayLossWatch::endInsideX(watch); }
};

namespace {

GSourceFuncs alarmFunctions{&DisplayLossWatch::Sources::alarmPrepare, &DisplayLossWatch::Sources::alarmCheck,
                            &DisplayLossWatch::Sources::alarmDispatch, nullptr, nullptr, nullptr};
GSourceFuncs standInFunctions{&DisplayLossWatch::Sources::standInPrepare, &DisplayLossWatch::Sources::standInCheck,
                              &DisplayLossWatch::Sources::standInDispatch, nullptr, nullptr, nullptr};

}  // namespace

std::unique_ptr<DisplayLossWatch> DisplayLossWatch::install(std::function<void()> onLost) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return nullptr;
    GMainContext* context = g_main_context_default();
    GSource* qt = qtXcbSource(context);
    if (!qt) return nullptr;

    auto* sources = new Sources;
    std::unique_ptr<DisplayLossWatch> watch(new DisplayLossWatch(sources, std::move(onLost)));
    sources->watch = watch.get();
    sources->connection = connection;
    sources->display = x11->display();
    sources->qt = g_source_ref(qt);
    // Above every source of the loop: Qt's all run at the default priority.
    sources->alarm = sources->make(&alarmFunctions, G_MININT, "velmora display alarm");
    sources->standIn = sources->make(&standInFunctions, g_source_get_priority(qt), "velmora display watch");
    // Qt's dialogs run loops of their own inside its event handlers; its
    // source may run inside itself, and so must the one in its place.
    g_source_set_can_recurse(&sources->standIn->base, TRUE);
    if (sources->display) {
        ::XSetIOErrorHandler(quietIoError);
        ::XSetIOErrorExitHandler(sources->display, &Sources::xlibExit, watch.get());
    }
    // Out with Qt's, in with ours, between two turns of the loop. Qt's
    // dispatcher destroys its source again when it goes, which glib allows.
    g_source_destroy(qt);
    g_source_attach(&sources->standIn->base, context);
    g_source_attach(&sources->alarm->base, context);
    return watch;
}

DisplayLossWatch::~DisplayLossWatch() {
    // Qt's display lives until the application object goes, and the engine
    // may still be stopping: a broken connection found now ends the process
    // as well, only without a watch to tell.
    if (sources_->display) ::XSetIOErrorExitHandler(sources_->display, &Sources::xlibExit, nullptr);
    for (auto* hook : {sources_->alarm, sources_->standIn}) {
        g_source_destroy(&hook->base);
        g_source_unref(&hook->base);
    }
    g_source_unref(sources_->qt);
    delete sources_;
}

void DisplayLossWatch::lose() {
    if (lost_) return;
    lost_ = true;
    onLost_();
}

void DisplayLossWatch::loseInLoop() {
    lose();
    QCoreApplication::exit(1);
}

void DisplayLossWatch::endInsideX(void* watch) {
    if (watch) static_cast<DisplayLossWatch*>(watch)->lose();
    std::fflush(nullptr);
    ::_exit(1);
}

}  // namespace vel
