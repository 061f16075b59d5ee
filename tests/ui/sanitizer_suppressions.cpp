// Reports the sanitizers would make about the libraries underneath, not about our code:
// fontconfig keeps its configuration for the life of the process (the leak checker sees it at
// exit), and Pango initialises fontconfig on a thread of its own, synchronised by means the
// thread sanitizer cannot see in uninstrumented libraries.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
    return "race:libfontconfig.so\n"
           "race:libpangoft2-1.0.so\n"
           "race:libpango-1.0.so\n"
           "race:libglib-2.0.so\n"
           "race:libharfbuzz.so\n"
           "race:libcairo.so\n"
           "race:libfreetype.so\n"
           "race:libpixman-1.so\n"
           "called_from_lib:libfontconfig.so\n";
}
