// Leaks on purpose what our own code could leak of GStreamer and OpenSSL, in
// a process that carries the tests' list of the libraries' lasting blocks
// and its options (SupressoesVazamento.cpp): LeakSanitizer must still report
// it, naming the leaking function. "nada" leaks nothing of ours but sets up
// the same libraries: then there must be no report at all, so the list covers
// what the libraries keep on their own. "ssl-sem-gst" and "nada-sem-gst" do
// the same with OpenSSL alone, for the window tests' settings (fast unwinder,
// GLib's own slices), under which the report is all there is to check.

#include <gst/gst.h>
#include <openssl/evp.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

// Not inlined: the report names these frames.
[[gnu::noinline]] void xVazarElementoGst() {
  GstElement* elemento = gst_element_factory_make("fakesink", nullptr);
  std::printf("elemento %p\n", static_cast<void*>(elemento));
}

[[gnu::noinline]] void xVazarContextoSsl() {
  EVP_MD_CTX* contexto = EVP_MD_CTX_new();
  EVP_DigestInit_ex(contexto, EVP_sha256(), nullptr);
  std::printf("contexto %p\n", static_cast<void*>(contexto));
}

// What the libraries set up on first use (plugin registry, element type,
// digest tables) is theirs: done in every mode, freed where it can be.
void xUsarBibliotecas(bool gst) {
  if (gst) {
    gst_init(nullptr, nullptr);
    GstElement* elemento = gst_element_factory_make("fakesink", nullptr);
    if (elemento) gst_object_unref(elemento);
  }
  EVP_MD_CTX* contexto = EVP_MD_CTX_new();
  EVP_DigestInit_ex(contexto, EVP_sha256(), nullptr);
  EVP_MD_CTX_free(contexto);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string modo = argc > 1 ? argv[1] : "";
  const bool gst = modo == "gst";
  const bool ssl = modo == "ssl" || modo == "ssl-sem-gst";
  const bool semGst = modo == "ssl-sem-gst" || modo == "nada-sem-gst";
  if (!gst && !ssl && modo != "nada" && modo != "nada-sem-gst") {
    std::fprintf(stderr, "uso: %s gst|ssl|nada|ssl-sem-gst|nada-sem-gst\n", argv[0]);
    return 2;
  }
  xUsarBibliotecas(!semGst);
  // On a thread of its own, which ends before the leak check: no stale copy
  // of the lost pointer stays on a stack or in a register it scans.
  std::thread vazamento([gst, ssl] {
    if (gst) xVazarElementoGst();
    if (ssl) xVazarContextoSsl();
  });
  vazamento.join();
  return 0;
}
