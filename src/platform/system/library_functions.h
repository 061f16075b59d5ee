#pragma once
#include <dlfcn.h>

// The stand-ins that load a system library only when first needed (dlopen) find its functions here.
namespace orvel::platform {

// `name` in `library` as a function of the caller's pointer type; false when the library has none.
template <typename Function>
bool resolveLibraryFunction(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace orvel::platform
