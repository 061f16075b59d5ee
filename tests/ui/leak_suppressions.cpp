// Fontconfig keeps its configuration and font lists for the life of the process; the leak
// checker of sanitizer builds would report them at exit.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
