#pragma once

namespace orvel {

// Captures the launch build number and executable identity (once per process).
void captureLaunchBundleIdentity();
// Logs and ends the process with status 0 when the bundle on disk was replaced since launch.
void exitIfBundleReplaced();

}  // namespace orvel
