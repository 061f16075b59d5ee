#include "app/host/host_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace orvel::app {
namespace {

int moduleMissing(const std::filesystem::path& path, std::string_view reason) {
    std::string line = std::string(programName()) + ": the demo module is not installed: " + path.string() + ": " +
                       std::string(reason) + "\n";
    std::fputs(line.c_str(), stderr);
    return missingHostModuleExitStatus;
}

}  // namespace

int runDemoHostModuleCommand(std::string_view command, Arguments arguments) {
    std::error_code error;
    // The executable's real path, so that a link to it in another folder finds the same module.
    std::filesystem::path executable = std::filesystem::canonical("/proc/self/exe", error);
    std::filesystem::path path = (executable.parent_path() / ORVEL_HOST_DEMO_MODULE_PATH).lexically_normal();
    if (error) return moduleMissing(path, error.message());
    // Never closed: the module's code runs until the process ends. RTLD_NOW reports a module that
    // does not fit this executable here, not halfway through.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        return moduleMissing(path, reason ? reason : "unknown error");
    }
    auto entryPoint = reinterpret_cast<const HostModuleEntry* (*)()>(dlsym(handle, ORVEL_HOST_DEMO_MODULE_ENTRY_POINT));
    if (!entryPoint) return moduleMissing(path, "no entry point");
    const HostModuleEntry* entry = entryPoint();
    if (!entry || entry->interfaceVersion != hostModuleInterfaceVersion || !entry->run) {
        return moduleMissing(path, "built for another interface version");
    }
    return entry->run(command, arguments);
}

}  // namespace orvel::app
