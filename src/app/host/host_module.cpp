#include "app/host/host_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace orvel::app {
namespace {

int moduleMissing(std::string_view module, const std::filesystem::path& path, std::string_view reason) {
    std::string line = std::string(programName()) + ": the " + std::string(module) + " module is not installed: " +
                       path.string() + ": " + std::string(reason) + "\n";
    std::fputs(line.c_str(), stderr);
    return missingHostModuleExitStatus;
}

}  // namespace

int runHostModuleCommand(std::string_view module, const char* relativePath, const char* entryPointName,
                         std::string_view command, Arguments arguments) {
    std::error_code error;
    // The executable's real path, so that a link to it in another folder finds the same module.
    std::filesystem::path executable = std::filesystem::canonical("/proc/self/exe", error);
    std::filesystem::path path = (executable.parent_path() / relativePath).lexically_normal();
    if (error) return moduleMissing(module, path, error.message());
    // Never closed: the module's code runs until the process ends. RTLD_NOW reports a module that
    // does not fit this executable here, not halfway through.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        return moduleMissing(module, path, reason ? reason : "unknown error");
    }
    auto entryPoint = reinterpret_cast<const HostModuleEntry* (*)()>(dlsym(handle, entryPointName));
    if (!entryPoint) return moduleMissing(module, path, "no entry point");
    const HostModuleEntry* entry = entryPoint();
    if (!entry || entry->interfaceVersion != hostModuleInterfaceVersion || !entry->run) {
        return moduleMissing(module, path, "built for another interface version");
    }
    return entry->run(command, arguments);
}

int runDemoHostModuleCommand(std::string_view command, Arguments arguments) {
    return runHostModuleCommand("demo", ORVEL_HOST_DEMO_MODULE_PATH, ORVEL_HOST_DEMO_MODULE_ENTRY_POINT, command, arguments);
}

int runArtworkHostModuleCommand(std::string_view command, Arguments arguments) {
    return runHostModuleCommand("artwork", ORVEL_HOST_ARTWORK_MODULE_PATH, ORVEL_HOST_ARTWORK_MODULE_ENTRY_POINT, command,
                                arguments);
}

}  // namespace orvel::app
