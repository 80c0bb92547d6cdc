#include "midia/rtc/LogGst.h"

#include "base/Log.h"
#include "midia/CredenciaisUri.h"
#include "midia/rtc/LeituraLogRtc.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace vantor::rtcgst {

namespace {

// The connections in their end (the far end closed, or the close runs).
struct ConexoesEncerrando {
  std::mutex mutex;
  std::vector<FimNoLogGst*> lista;  // each removed by its own xSair
};
ConexoesEncerrando& xoEncerrando() {
  static auto* encerrando = new ConexoesEncerrando;
  return *encerrando;
}

// Whether `objeto` is a pad of an element made by `fabrica`, its owner read as
// GStreamer's own log line reads it (the log function may run with the pad's
// lock held: no locking call here).
bool xlPadDoElemento(GObject* objeto, const char* fabrica) {
  if (!objeto || !GST_IS_PAD(objeto)) return false;
  GstObject* pai = GST_OBJECT_PARENT(objeto);
  if (!pai || !GST_IS_ELEMENT(pai)) return false;
  GstElementFactory* f = gst_element_get_factory(GST_ELEMENT(pai));
  return f && std::string_view(GST_OBJECT_NAME(f)) == fabrica;
}

void xAoLogGst(GstDebugCategory* categoria, GstDebugLevel nivel, const gchar*, const gchar*, gint,
               GObject* objeto, GstDebugMessage* mensagem, gpointer) {
  if (nivel > GST_LEVEL_WARNING || nivel == GST_LEVEL_NONE) return;
  const gchar* texto = gst_debug_message_get(mensagem);
  LinhaLogRtc linha;
  linha.erro = nivel == GST_LEVEL_ERROR;
  linha.categoria = gst_debug_category_get_name(categoria);
  linha.texto = texto ? texto : "";
  linha.padDaFonteIce = linha.categoria == "GST_PADS" && xlPadDoElemento(objeto, "nicesrc");
  const DestinoLogRtc destino = xoLerLogRtc(linha);
  if (destino == DestinoLogRtc::fora) return;
  const std::string relato = xaOcultarCredenciaisUri(linha.categoria + ": " + linha.texto);
  if (destino == DestinoLogRtc::erro) {
    xLogErro("webrtc: " + relato);
    return;
  }
  // A warning while a connection ends is a complaint of that end: the first
  // connection in its end takes it.
  {
    ConexoesEncerrando& encerrando = xoEncerrando();
    std::lock_guard<std::mutex> trava(encerrando.mutex);
    if (!encerrando.lista.empty()) {
      encerrando.lista.front()->xQueixa(relato);
      return;
    }
  }
  xLogAviso("webrtc: " + relato);
}

void xAoLogGlib(const gchar* dominio, GLogLevelFlags nivel, const gchar* mensagem, gpointer) {
  const std::string linha = xaOcultarCredenciaisUri(
      std::string("webrtc: ") + (dominio ? dominio : "") + ": " + (mensagem ? mensagem : ""));
  if (nivel & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) {
    xLogErro(linha);
  } else {
    xLogAviso(linha);
  }
}

}  // namespace

void xDesviarLogGst() {
  static std::once_flag uma;
  std::call_once(uma, [] {
    if (!std::getenv("GST_DEBUG")) {
      gst_debug_remove_log_function(gst_debug_log_default);
      gst_debug_set_active(TRUE);
      gst_debug_set_default_threshold(GST_LEVEL_WARNING);
    }
    gst_debug_add_log_function(&xAoLogGst, nullptr, nullptr);
    g_log_set_handler("libnice",
                      GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL),
                      &xAoLogGlib, nullptr);
  });
}

void FimNoLogGst::xEntrar() {
  ConexoesEncerrando& encerrando = xoEncerrando();
  std::lock_guard<std::mutex> trava(encerrando.mutex);
  if (naLista) return;
  naLista = true;
  encerrando.lista.push_back(this);
}

void FimNoLogGst::xSair() {
  ConexoesEncerrando& encerrando = xoEncerrando();
  std::lock_guard<std::mutex> trava(encerrando.mutex);
  std::erase(encerrando.lista, this);
  naLista = false;
}

void FimNoLogGst::xQueixa(const std::string& texto) {
  std::lock_guard<std::mutex> trava(mutex);
  if (queixas.queixas++ == 0) queixas.primeira = texto;
}

void FimNoLogGst::xFimPeloPar() {
  std::lock_guard<std::mutex> trava(mutex);
  queixas.fimPeloParNoEncerramento = true;
}

QueixasFimRtc FimNoLogGst::xoQueixas() {
  std::lock_guard<std::mutex> trava(mutex);
  return queixas;
}

}  // namespace vantor::rtcgst
