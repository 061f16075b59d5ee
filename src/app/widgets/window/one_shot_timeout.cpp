/*
 * Keeps at most one GLib timeout source pending: source_ holds its id, and 0 means none.
 */
#include "app/widgets/window/one_shot_timeout.h"

#include <utility>

namespace orvel::app {

OneShotTimeout::~OneShotTimeout() { cancel(); }

void OneShotTimeout::start(std::chrono::milliseconds delay, std::function<void()> work) {
    cancel();
    work_ = std::move(work);
    // A negative delay, say -5 ms, becomes 0; cast to unsigned it would be a wait of weeks.
    source_ = g_timeout_add(static_cast<guint>(std::max<std::chrono::milliseconds::rep>(0, delay.count())), fire, this);
}

void OneShotTimeout::cancel() {
    if (source_) g_source_remove(source_);
    source_ = 0;
}

void OneShotTimeout::fireNow() {
    if (!source_) return;
    cancel();
    std::function<void()> work = std::move(work_);
    work();
}

gboolean OneShotTimeout::fire(gpointer data) {
    auto& timeout = *static_cast<OneShotTimeout*>(data);
    // GLib drops this source on return, so its id is forgotten first; a later cancel would
    // otherwise remove a stale id.
    timeout.source_ = 0;
    // The work may start the timeout again, which replaces work_: run a copy.
    std::function<void()> work = std::move(timeout.work_);
    work();
    return G_SOURCE_REMOVE;
}

}  // namespace orvel::app
