// What the system libraries keep for the life of the process is not a leak
// of ours: LeakSanitizer passes over it in a test that links this list. Each
// entry names the library's own function that makes the block, so that a
// GStreamer element or an OpenSSL object our code forgets is still reported
// (vazamento/VazamentoProposital.cpp checks it).
//
// Two settings make that possible, and a test that links this list runs
// with both:
// - G_SLICE=always-malloc (set in the tests' environment by CMake: it must
//   be there before GLib starts): GLib 2.74's slice allocator hands GObject
//   and GStreamer blocks out of its own pages, where LeakSanitizer sees none
//   of them, leaked or not.
// - the slow unwinder (below): GLib, GStreamer and OpenSSL are built without
//   frame pointers, so the fast one loses every frame past the library's
//   first and a library's block cannot be told from one of ours. Sixteen
//   frames reach the caller through the deepest path seen here (GStreamer's
//   element factory) at well under the cost of the default thirty.
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0:malloc_context_size=16";
}

extern "C" const char* __lsan_default_suppressions() {
  return
      // GStreamer's list of log functions is copied on every change and the
      // old copy is kept, as a reader on another thread may still walk it
      // (gst_init adds the default one).
      "leak:gst_debug_add_log_function\n"
      // What the shared libraries' own constructors allocate while the
      // loader starts them: GLib's first block of quarks, replaced by a
      // larger copy when the table grows and never freed (readers take no
      // lock). Our code is linked into the executable, whose constructors
      // the C library runs, not the loader.
      "leak:_dl_init\n"
      // The SCTP stack (usrsctp) inside the GStreamer plugin keeps its
      // buffers and timers for the whole process once the first association
      // starts, and those of an association the far end aborted. usrsctp
      // exports no symbols, so the plugin's file is the only name its frames
      // have; our code never calls into it, only webrtcbin does.
      "leak:libgstsctp.so\n";
}
