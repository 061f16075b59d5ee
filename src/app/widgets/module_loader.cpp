#include "app/widgets/module_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "app/widgets/module_interface.h"
#include "platform/bundle/main_bundle.h"

namespace orvel::app {
namespace {

std::string_view moduleName(WidgetsModule module) {
    switch (module) {
        case WidgetsModule::drawing: return "drawing";
        case WidgetsModule::window: return "window";
    }
    // Reached only by a value outside the enum, so that every path returns a name.
    return "drawing";
}

std::string_view moduleFileName(WidgetsModule module) {
    switch (module) {
        case WidgetsModule::drawing: return ORVEL_DRAWING_MODULE_FILE;
        case WidgetsModule::window: return ORVEL_WINDOW_MODULE_FILE;
    }
    return ORVEL_DRAWING_MODULE_FILE;
}

// Takes the reason as text, so loader errors and the checks made here share one message form.
int moduleMissing(WidgetsModule module, const std::filesystem::path& path, std::string_view reason) {
    std::string line = std::string(programName()) + ": the " + std::string(moduleName(module)) +
                       " module is not installed: " + path.string() + ": " + std::string(reason) + "\n";
    std::fputs(line.c_str(), stderr);
    return missingModuleExitStatus;
}

// dlerror also clears the error it returns, so this is called once, straight after the failed
// dlopen or dlsym.
std::string lastLoaderError() {
    const char* error = dlerror();
    return error ? error : "unknown error";
}

}  // namespace

std::filesystem::path widgetsModulePath(WidgetsModule module) {
    return platform::mainBundle().bundleURL / "Contents" / "PlugIns" / std::string(moduleFileName(module));
}

int runWidgetsModuleCommand(WidgetsModule module, std::string_view command, Arguments arguments) {
    std::filesystem::path path = widgetsModulePath(module);
    // Never closed: the module's code runs until the process ends, and its libraries keep state.
    // A module binds all its own symbols as it loads (it is linked so), which reports one that
    // does not fit this executable here, not halfway through. The system libraries it brings bind
    // theirs when first called: many resolve hundreds they never call in a widget (Xlib, through
    // Cairo, over 600), and binding them all up front was a good part of a render's start.
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return moduleMissing(module, path, lastLoaderError());
    auto entryPoint = reinterpret_cast<const WidgetsModuleTable* (*)()>(dlsym(handle, ORVEL_WIDGETS_MODULE_ENTRY_POINT));
    if (!entryPoint) return moduleMissing(module, path, lastLoaderError());
    const WidgetsModuleTable* table = entryPoint();
    if (!table || table->interfaceVersion != widgetsModuleInterfaceVersion) {
        return moduleMissing(module, path, "built for another interface version");
    }
    for (std::size_t index = 0; index < table->commandCount; ++index) {
        const Command& entry = table->commands[index];
        if (entry.run && commandIsNamed(entry, command)) return entry.run(command, arguments);
    }
    return moduleMissing(module, path, "no command \"" + std::string(command) + "\"");
}

}  // namespace orvel::app
