// What the system libraries keep for the life of the process is not a leak
// of ours: LeakSanitizer passes over it in the tests that load them (window
// tests, WebRTC tests). For now whole libraries.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libcairo.so\n"
         "leak:libatk-bridge-2.0.so\n"
         "leak:libdbus-1.so\n"
         "leak:libcrypto.so\n"
         "leak:libgstsctp.so\n";
}
