#pragma once
// What the processor offers beyond the build's baseline, for the loops written twice (portably
// and with wide vectors). Each is asked at most once, and may be asked while the program's static
// objects are still being made, before the compiler's own processor check has run.
namespace orvel::platform {

#if defined(__x86_64__) && defined(__GNUC__)
inline bool processorHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

inline bool processorHasPopcount() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("popcnt") != 0;
    }();
    return has;
}
#endif

}  // namespace orvel::platform
