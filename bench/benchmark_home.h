#pragma once
// A temporary home for a benchmark run: the XDG folders point into it, and the session bus is the
// one the run was started on, or else none, so that no real store or bus is touched.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace orvel::bench {

enum class SessionBus { keepTheRunsOwn, none };

inline std::filesystem::path makeBenchmarkHome(const char* name, SessionBus bus = SessionBus::keepTheRunsOwn) {
    std::string pattern = std::string("/tmp/orvel-") + name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "%s: cannot make a temporary home\n", name);
        std::exit(1);
    }
    const std::filesystem::path home = pattern;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    if (bus == SessionBus::none || !std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-bus").string()).c_str(), 1);
    }
    return home;
}

}  // namespace orvel::bench
