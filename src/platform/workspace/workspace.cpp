#include "platform/workspace/workspace.h"

#include <gio/gdesktopappinfo.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <thread>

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

struct Launch {
    bool finished = false;
    bool started = false;
};

void launchFinished(GObject* source, GAsyncResult* result, gpointer data) {
    auto& launch = *static_cast<Launch*>(data);
    launch.started = g_app_info_launch_uris_finish(G_APP_INFO(source), result, nullptr);
    launch.finished = true;
}

gboolean timeIsUp(gpointer data) {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
}

// Runs the context until the launch has finished or `milliseconds` have passed.
void runUntilFinished(GMainContext* context, const Launch& launch, guint milliseconds) {
    bool timeUp = false;
    GSource* timeout = g_timeout_source_new(milliseconds);
    g_source_set_callback(timeout, timeIsUp, &timeUp, nullptr);
    g_source_attach(timeout, context);
    while (!launch.finished && !timeUp) g_main_context_iteration(context, TRUE);
    g_source_destroy(timeout);
    g_source_unref(timeout);
}

}  // namespace

bool launchApplication(std::string_view desktopEntryId) {
    const std::string identifier(desktopEntryId);
    GDesktopAppInfo* application = g_desktop_app_info_new(identifier.c_str());
    if (!application) return false;
    // The launch runs on a context of this thread's own, so that it needs no main loop elsewhere
    // and the start is complete (the program spawned) before the caller goes on, or exits.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GCancellable* cancellable = g_cancellable_new();
    auto* launch = new Launch;
    g_app_info_launch_uris_async(G_APP_INFO(application), nullptr, nullptr, cancellable, launchFinished, launch);
    runUntilFinished(context, *launch, launchTimeoutMs);
    if (!launch->finished) {
        g_cancellable_cancel(cancellable);
        runUntilFinished(context, *launch, cancelledLaunchTimeoutMs);
    }
    const bool started = launch->finished && launch->started;
    // A launch that has not reported back even when cancelled keeps its record: nothing runs
    // this context again, so its report never comes, and the record is not freed under it.
    if (launch->finished) delete launch;
    g_object_unref(cancellable);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    g_object_unref(application);
    return started;
}

}  // namespace orvel::platform