#pragma once
#include <string_view>

typedef struct _GDBusConnection GDBusConnection;

namespace orvel::platform {

// The process's connection to the D-Bus session bus (GDBus), or null when there is none.
// Owned by GIO; do not unref.
GDBusConnection* sessionBus();

}  // namespace orvel::platform
