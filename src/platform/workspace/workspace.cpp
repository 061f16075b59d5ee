#include "platform/workspace/workspace.h"

#include <dlfcn.h>
#include <gio/gdesktopappinfo.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <optional>
#include <string>
#include <thread>

#include "platform/system/library_functions.h"

extern char** environ;

namespace orvel::platform {

bool openURL(std::string_view url) {
    std::string program = "xdg-open";
    std::string argument(url);
    char* arguments[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    // No shell: the URL is one argument whatever it holds.
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0) return false;
    // Reaped in the background, so that the caller never waits for the handler.
    std::thread([child] {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

namespace {

constexpr guint launchTimeoutMs = 2000;
constexpr guint cancelledLaunchTimeoutMs = 500;

// GIO is loaded when an application is first launched, not by every process that links this:
// most never launch one, and GIO and what it brings cost each of them its loading. Its GLib
// functions are found through it too.
struct Gio {
    GDesktopAppInfo* (*desktopAppInfoNew)(const char*);
    void (*launchUrisAsync)(GAppInfo*, GList*, GAppLaunchContext*, GCancellable*, GAsyncReadyCallback, gpointer);
    gboolean (*launchUrisFinish)(GAppInfo*, GAsyncResult*, GError**);
    GCancellable* (*cancellableNew)();
    void (*cancellableCancel)(GCancellable*);
    void (*objectUnref)(gpointer);
    GMainContext* (*mainContextNew)();
    void (*mainContextPushThreadDefault)(GMainContext*);
    void (*mainContextPopThreadDefault)(GMainContext*);
    void (*mainContextUnref)(GMainContext*);
    gboolean (*mainContextIteration)(GMainContext*, gboolean);
    GSource* (*timeoutSourceNew)(guint);
    void (*sourceSetCallback)(GSource*, GSourceFunc, gpointer, GDestroyNotify);
    guint (*sourceAttach)(GSource*, GMainContext*);
    void (*sourceDestroy)(GSource*);
    void (*sourceUnref)(GSource*);
};

// Null when GIO cannot be loaded. Never unloaded: a launch may outlive its caller's wait.
const Gio* gio() {
    static const std::optional<Gio> loaded = []() -> std::optional<Gio> {
        void* library = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) return std::nullopt;
        const auto resolve = [library](const char* name, auto& function) {
            return resolveLibraryFunction(library, name, function);
        };
        Gio functions{};
        const bool found = resolve("g_desktop_app_info_new", functions.desktopAppInfoNew) &&
                           resolve("g_app_info_launch_uris_async", functions.launchUrisAsync) &&
                           resolve("g_app_info_launch_uris_finish", functions.launchUrisFinish) &&
                           resolve("g_cancellable_new", functions.cancellableNew) &&
                           resolve("g_cancellable_cancel", functions.cancellableCancel) &&
                           resolve("g_object_unref", functions.objectUnref) &&
                           resolve("g_main_context_new", functions.mainContextNew) &&
                           resolve("g_main_context_push_thread_default", functions.mainContextPushThreadDefault) &&
                           resolve("g_main_context_pop_thread_default", functions.mainContextPopThreadDefault) &&
                           resolve("g_main_context_unref", functions.mainContextUnref) &&
                           resolve("g_main_context_iteration", functions.mainContextIteration) &&
                           resolve("g_timeout_source_new", functions.timeoutSourceNew) &&
                           resolve("g_source_set_callback", functions.sourceSetCallback) &&
                           resolve("g_source_attach", functions.sourceAttach) &&
                           resolve("g_source_destroy", functions.sourceDestroy) &&
                           resolve("g_source_unref", functions.sourceUnref);
        if (!found) return std::nullopt;
        return functions;
    }();
    return loaded ? &*loaded : nullptr;
}

struct Launch {
    const Gio* gio = nullptr;
    bool finished = false;
    bool started = false;
};

// A desktop app info is a GAppInfo; GIO's checked cast would need its type functions too.
GAppInfo* asAppInfo(gpointer object) { return static_cast<GAppInfo*>(object); }

void launchFinished(GObject* source, GAsyncResult* result, gpointer data) {
    auto& launch = *static_cast<Launch*>(data);
    launch.started = launch.gio->launchUrisFinish(asAppInfo(source), result, nullptr);
    launch.finished = true;
}

gboolean timeIsUp(gpointer data) {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
}

// Runs the context until the launch has finished or `milliseconds` have passed.
void runUntilFinished(const Gio& gio, GMainContext* context, const Launch& launch, guint milliseconds) {
    bool timeUp = false;
    GSource* timeout = gio.timeoutSourceNew(milliseconds);
    gio.sourceSetCallback(timeout, timeIsUp, &timeUp, nullptr);
    gio.sourceAttach(timeout, context);
    while (!launch.finished && !timeUp) gio.mainContextIteration(context, TRUE);
    gio.sourceDestroy(timeout);
    gio.sourceUnref(timeout);
}

}  // namespace

bool launchApplication(std::string_view desktopEntryId) {
    const Gio* loaded = gio();
    if (!loaded) return false;
    const Gio& gio = *loaded;
    const std::string identifier(desktopEntryId);
    GDesktopAppInfo* application = gio.desktopAppInfoNew(identifier.c_str());
    if (!application) return false;
    // The launch runs on a context of this thread's own, so that it needs no main loop elsewhere
    // and the start is complete (the program spawned) before the caller goes on, or exits.
    GMainContext* context = gio.mainContextNew();
    gio.mainContextPushThreadDefault(context);
    GCancellable* cancellable = gio.cancellableNew();
    auto* launch = new Launch{&gio};
    gio.launchUrisAsync(asAppInfo(application), nullptr, nullptr, cancellable, launchFinished, launch);
    runUntilFinished(gio, context, *launch, launchTimeoutMs);
    if (!launch->finished) {
        gio.cancellableCancel(cancellable);
        runUntilFinished(gio, context, *launch, cancelledLaunchTimeoutMs);
    }
    const bool started = launch->finished && launch->started;
    // A launch that has not reported back even when cancelled keeps its record: nothing runs
    // this context again, so its report never comes, and the record is not freed under it.
    if (launch->finished) delete launch;
    gio.objectUnref(cancellable);
    gio.mainContextPopThreadDefault(context);
    gio.mainContextUnref(context);
    gio.objectUnref(application);
    return started;
}

}  // namespace orvel::platform