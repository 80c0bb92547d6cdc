// What the system libraries keep for the life of the process is not a leak
// of ours: LeakSanitizer passes over it in a test that links this list (and
// in the program those tests start). Each entry names the library's own
// function that makes the block, so that a GStreamer element or an OpenSSL
// object our code forgets is still reported (vazamento/VazamentoProposital.cpp
// checks it); a library file is named only where the library's frames carry
// no function names and no code of ours runs below them. Memory reachable
// only from a block passed over is passed over with it.
//
// Two settings make that possible, and a process that makes GStreamer
// objects of ours runs with both:
// - G_SLICE=always-malloc (set in the tests' environment by CMake: it must
//   be there before GLib starts): GLib 2.74's slice allocator hands GObject
//   and GStreamer blocks out of its own pages, where LeakSanitizer sees none
//   of them, leaked or not.
// - the slow unwinder: GLib, GStreamer and OpenSSL are built without frame
//   pointers, so the fast one loses every frame past the library's first
//   and a library's block cannot be told from one of ours. Sixteen frames
//   reach the caller through the deepest path seen here (GStreamer's element
//   factory) at well under the cost of the default thirty. Built with
//   SUPORTE_OPCOES_PILHAS_COMPLETAS (testes_supressoes), the executable
//   starts with it; the window tests, the whole-program tests and the
//   program they start link the list alone (testes_supressoes_janelas) and
//   only those that make GStreamer objects get both settings from CTest
//   (cmake/Suporte.cmake, testes/app/CMakeLists.txt): the slow unwinder
//   makes every toolkit start several times slower.
// Under the fast unwinder and GLib's own slices, the entries below that
// name a function deep in a stack match nothing; what those processes keep
// is covered by the entries that name the allocating library's file and by
// the window-test harness and the program, which start the toolkit with the
// leak check off (testes/comum/gui/PrincipalGui.cpp, app/desktop/AppSuporte.cpp).
#if defined(SUPORTE_OPCOES_PILHAS_COMPLETAS)
extern "C" const char* __asan_default_options() { return SUPORTE_OPCOES_PILHAS_COMPLETAS; }
#endif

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
      // The same table's later growths: GLib copies it to a larger block
      // and keeps the old one (readers take no lock). Whichever call makes
      // the quark that crosses a block's end is where the old block shows:
      // GStreamer's registry update interning its names, GTK registering a
      // widget class's properties as the first window opens, a plugin's
      // quarks; which one it is depends on the threads' timing. Our code
      // interns no strings and makes no quarks.
      "leak:g_intern_string\n"
      "leak:g_intern_static_string\n"
      "leak:g_quark_from_string\n"
      "leak:g_quark_from_static_string\n"
      // The error a GTK callback of its own (no exported name) takes from a
      // cancelled GIO task and never frees. Our code runs no GIO tasks; a
      // GError of ours made anywhere else is still reported.
      "leak:g_task_propagate_pointer\n"
      // The SCTP stack (usrsctp) inside the GStreamer plugin keeps its
      // buffers and timers for the whole process once the first association
      // starts, and those of an association the far end aborted. usrsctp
      // exports no symbols, so the plugin's file is the only name its frames
      // have; our code never calls into it, only webrtcbin does.
      "leak:libgstsctp.so\n"
      // OpenSSL's random generators: the primary one made once per process,
      // the public and private ones once per thread that draws random bytes
      // (DTLS handshakes, key generation), kept in thread-local slots that
      // the leak check does not follow.
      "leak:RAND_get0_primary\n"
      "leak:RAND_get0_public\n"
      "leak:RAND_get0_private\n"
      // OpenSSL 3.5 (Debian 13) makes the same generators in functions of
      // its own without exported names: RAND_bytes_ex and RAND_priv_bytes_ex
      // call them, and the RAND_get0_* functions jump to them, leaving no
      // frame (RAND_status's call of RAND_get0_primary shows as RAND_status).
      // So the first named frame is the call that wanted random bytes or the
      // generator's state; those calls allocate the generators and nothing
      // else. A thread's are freed when it ends; one still running at the
      // leak check is reported.
      "leak:RAND_bytes_ex\n"
      "leak:RAND_priv_bytes_ex\n"
      "leak:RAND_status\n"
      // OpenSSL's error queue, made once per thread on its first use and
      // kept in a thread-local slot like the generators above.
      "leak:ERR_clear_error\n"
      // The error message an element's own streaming thread posts: webrtcbin
      // (1.22) takes the one a data channel's internal appsrc posts when its
      // SCTP stream is gone at the end of a connection, and never unrefs it
      // (the message keeps the appsrc with it). Our code posts no element
      // messages; every message that reaches our bus handler is unreffed
      // there, and a lost one of any other kind is still reported.
      "leak:gst_element_message_full_with_details\n"
      // The error webrtcbin's data channel copies out of that same message
      // (its bus handler has no exported name) and, at the end of a
      // connection, drops. Our code parses errors in two places (the
      // connection's bus handler and the PipeWire frames' failure), and both
      // free what they get; a GError of ours made any other way, and every
      // GStreamer or OpenSSL object of ours, is still reported.
      "leak:gst_message_parse_error\n"
      // libnice's TURN socket: a refresh or permission request still waiting
      // for the relay's answer (its retransmission timer and buffer) when
      // the agent closes. Those functions are internal to libnice and their
      // frames carry no names, only the file; our code never calls libnice,
      // webrtcbin's ICE element does, and no code of ours runs under it.
      "leak:libnice.so\n"
      // The accessibility bridge GTK loads at start: its connection to the
      // accessibility bus and what it reads from it, for the whole process.
      "leak:atk_bridge_adaptor_init\n"
      // Fontconfig's configuration, font lists and the patterns Pango and
      // cairo cache per font. Fontconfig's internal functions are hidden
      // (these frames carry only the file name); our code never calls it,
      // only Pango and cairo do, and it calls nothing back.
      "leak:libfontconfig.so\n";
}
