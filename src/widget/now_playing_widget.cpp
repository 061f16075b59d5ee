/*
 * Records the launched bundle's identity when the widget bundle is constructed.
 */
#include "widget/now_playing_widget.h"

#include "widget/stale_process_guard.h"

namespace orvel {

OrvelWidgetsBundle::OrvelWidgetsBundle() { captureLaunchBundleIdentity(); }

}  // namespace orvel
