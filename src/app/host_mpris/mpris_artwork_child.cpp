#include "app/host_mpris/mpris_artwork_child.h"

#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <memory>

#include "app/host_mpris/mpris_artwork.h"

namespace orvel::app::mpris {
namespace {

// The executable to start again: this one, by the path it was started from, so that `ps` names it;
// /proc/self/exe when that is gone (replaced by an upgrade while the bridge ran).
const std::string& ownExecutable() {
    static const std::string path = [] {
        std::unique_ptr<char, decltype(&g_free)> target(g_file_read_link("/proc/self/exe", nullptr), g_free);
        std::string resolved = target ? target.get() : "";
        if (resolved.empty() || !g_file_test(resolved.c_str(), G_FILE_TEST_IS_EXECUTABLE)) return std::string("/proc/self/exe");
        return resolved;
    }();
    return path;
}

struct ArtworkChild {
    std::string url;
    ArtworkHandler finished;
    GSubprocess* process = nullptr;
    // Cancels the child's reads and writes when it is killed, by the bridge or by the timeout.
    GCancellable* streams = g_cancellable_new();
    GCancellable* cancellable = nullptr;
    gulong cancelledHandler = 0;
    guint timeoutSource = 0;
    platform::Bytes output;
    std::array<std::uint8_t, 64 * 1024> chunk{};
    int pendingOperations = 3;  // the write of the URL, the read of the picture, the wait for the exit
    bool failed = false;
    bool cancelled = false;

    ~ArtworkChild() {
        if (cancellable) {
            if (cancelledHandler) g_cancellable_disconnect(cancellable, cancelledHandler);
            g_object_unref(cancellable);
        }
        if (timeoutSource) g_source_remove(timeoutSource);
        if (process) g_object_unref(process);
        g_object_unref(streams);
    }
};

void kill(ArtworkChild& child) {
    child.failed = true;
    if (child.process) g_subprocess_force_exit(child.process);
    g_cancellable_cancel(child.streams);
}

void operationDone(ArtworkChild* child) {
    if (--child->pendingOperations > 0) return;
    std::unique_ptr<ArtworkChild> owned(child);
    if (owned->cancelled) return;
    const bool succeeded = !owned->failed && g_subprocess_get_if_exited(owned->process) &&
                           g_subprocess_get_exit_status(owned->process) == 0 && !owned->output.empty();
    ArtworkHandler finished = std::move(owned->finished);
    std::optional<platform::Bytes> result;
    if (succeeded) result = std::move(owned->output);
    owned.reset();
    finished(std::move(result));
}

void readSome(ArtworkChild* child);

void readDone(GObject* source, GAsyncResult* result, gpointer data) {
    auto* child = static_cast<ArtworkChild*>(data);
    gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    if (count <= 0) {
        // The end, or an error: a child that stopped writing early has failed by its exit status.
        if (count < 0) child->failed = true;
        return operationDone(child);
    }
    if (child->output.size() + static_cast<std::size_t>(count) > preparedArtworkMaximumBytes) {
        kill(*child);
        return operationDone(child);
    }
    child->output.insert(child->output.end(), child->chunk.begin(), child->chunk.begin() + count);
    readSome(child);
}

void readSome(ArtworkChild* child) {
    g_input_stream_read_async(g_subprocess_get_stdout_pipe(child->process), child->chunk.data(), child->chunk.size(),
                              G_PRIORITY_DEFAULT, child->streams, readDone, child);
}

void writeDone(GObject* source, GAsyncResult* result, gpointer data) {
    auto* child = static_cast<ArtworkChild*>(data);
    // A child that refuses early closes its end first: what is left unwritten does not matter.
    g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
    g_output_stream_close(G_OUTPUT_STREAM(source), nullptr, nullptr);
    operationDone(child);
}

void waitDone(GObject* source, GAsyncResult* result, gpointer data) {
    g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
    operationDone(static_cast<ArtworkChild*>(data));
}

}  // namespace

void fetchArtworkInChild(std::string url, ArtworkKind kind, GCancellable* cancellable, ArtworkHandler finished) {
    // A child that exits before it has read the URL would otherwise end the bridge with SIGPIPE.
    static const bool pipeSignalIgnored = [] { return signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    (void)pipeSignalIgnored;
    auto* child = new ArtworkChild;
    child->url = std::move(url);
    child->finished = std::move(finished);
    std::string kindName(platform::rawValue(kind));
    const gchar* argv[] = {ownExecutable().c_str(), "mpris-artwork", kindName.c_str(), nullptr};
    GSubprocessLauncher* launcher =
        g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE));
    // A bridge that is killed cannot kill its child; the kernel does it instead, so that a fetch
    // never outlives the bridge by its whole timeout.
    g_subprocess_launcher_set_child_setup(launcher, [](gpointer bridge) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != static_cast<pid_t>(GPOINTER_TO_INT(bridge))) _exit(1);  // it died before the signal was set
    }, GINT_TO_POINTER(getpid()), nullptr);
    child->process = g_subprocess_launcher_spawnv(launcher, argv, nullptr);
    g_object_unref(launcher);
    if (!child->process) {
        // Reported from the main loop, as every other outcome, so that the caller is never re-entered.
        g_idle_add_once([](gpointer data) {
            std::unique_ptr<ArtworkChild> failed(static_cast<ArtworkChild*>(data));
            ArtworkHandler handler = std::move(failed->finished);
            failed.reset();
            handler(std::nullopt);
        }, child);
        return;
    }
    if (cancellable) {
        child->cancellable = G_CANCELLABLE(g_object_ref(cancellable));
        child->cancelledHandler = g_cancellable_connect(
            cancellable, G_CALLBACK(+[](GCancellable*, gpointer data) {
                auto* cancelledChild = static_cast<ArtworkChild*>(data);
                cancelledChild->cancelled = true;
                kill(*cancelledChild);
            }),
            child, nullptr);
    }
    child->timeoutSource = g_timeout_add_once(static_cast<guint>(artworkChildTimeout.count()), [](gpointer data) {
        auto* late = static_cast<ArtworkChild*>(data);
        late->timeoutSource = 0;
        kill(*late);
    }, child);
    g_output_stream_write_all_async(g_subprocess_get_stdin_pipe(child->process), child->url.data(), child->url.size(),
                                    G_PRIORITY_DEFAULT, child->streams, writeDone, child);
    readSome(child);
    g_subprocess_wait_async(child->process, nullptr, waitDone, child);
}

}  // namespace orvel::app::mpris
