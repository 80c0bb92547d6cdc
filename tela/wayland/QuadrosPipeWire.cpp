#include "tela/wayland/QuadrosPipeWire.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <unistd.h>

#include <cstring>

namespace vantor {

struct QuadrosPipeWire::Dados {
  GstElement* pipeline = nullptr;
  GstAppSink* sink = nullptr;
  int fd = -1;
  GstSample* amostra = nullptr;
  GstBuffer* buffer = nullptr;
  GstMapInfo mapa{};
  bool mapeado = false;
  int largura = 0;
  int altura = 0;
  int passo = 0;
  std::string falha;

  void xSoltarAmostra() {
    if (mapeado) gst_buffer_unmap(buffer, &mapa);
    mapeado = false;
    buffer = nullptr;
    if (amostra != nullptr) gst_sample_unref(amostra);
    amostra = nullptr;
    largura = altura = passo = 0;
  }
};

QuadrosPipeWire::QuadrosPipeWire() : d(std::make_unique<Dados>()) {}

QuadrosPipeWire::~QuadrosPipeWire() { xParar(); }

bool QuadrosPipeWire::xlIniciar(int fd, uint32_t no, std::string& erro) {
  xParar();
  d->fd = fd;
  GError* e = nullptr;
  if (!gst_init_check(nullptr, nullptr, &e)) {
    erro = std::string("GStreamer: ") + (e ? e->message : "?");
    g_clear_error(&e);
    return false;
  }
  const std::string descricao =
      "pipewiresrc fd=" + std::to_string(fd) + " path=" + std::to_string(no) +
      " always-copy=true ! video/x-raw ! appsink name=s sync=false "
      "max-buffers=1 drop=true emit-signals=false";
  GstElement* p = gst_parse_launch(descricao.c_str(), &e);
  if (p == nullptr || e != nullptr) {
    erro = std::string("PipeWire: ") + (e ? e->message : "pipewiresrc indisponível");
    g_clear_error(&e);
    if (p != nullptr) gst_object_unref(p);
    return false;
  }
  d->pipeline = p;
  d->sink = GST_APP_SINK(gst_bin_get_by_name(GST_BIN(p), "s"));
  if (gst_element_set_state(p, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    erro = "PipeWire: a leitura da tela não começou";
    if (!xaFalha().empty()) erro += " (" + xaFalha() + ")";
    xParar();
    return false;
  }
  return true;
}

bool QuadrosPipeWire::xlEsperarQuadro(int limiteMs) {
  if (d->sink == nullptr) return false;
  GstSample* nova = gst_app_sink_try_pull_sample(
      d->sink, static_cast<GstClockTime>(limiteMs < 0 ? 0 : limiteMs) * GST_MSECOND);
  if (nova == nullptr) return false;
  GstCaps* caps = gst_sample_get_caps(nova);
  GstBuffer* b = gst_sample_get_buffer(nova);
  const GstStructure* s = caps != nullptr ? gst_caps_get_structure(caps, 0) : nullptr;
  int l = 0, a = 0;
  const char* formato = s != nullptr ? gst_structure_get_string(s, "format") : nullptr;
  if (s == nullptr || b == nullptr || !gst_structure_get_int(s, "width", &l) ||
      !gst_structure_get_int(s, "height", &a) || l <= 0 || a <= 0 || formato == nullptr ||
      (std::strcmp(formato, "BGRx") != 0 && std::strcmp(formato, "BGRA") != 0)) {
    // Only B, G, R, unused is taken (what the compositors give).
    if (formato != nullptr && d->falha.empty()) d->falha = std::string("formato ") + formato;
    gst_sample_unref(nova);
    return false;
  }
  GstMapInfo m;
  if (!gst_buffer_map(b, &m, GST_MAP_READ)) {
    gst_sample_unref(nova);
    return false;
  }
  const int passo = static_cast<int>(m.size / static_cast<gsize>(a));
  if (passo < l * 4) {
    gst_buffer_unmap(b, &m);
    gst_sample_unref(nova);
    return false;
  }
  d->xSoltarAmostra();
  d->amostra = nova;
  d->buffer = b;
  d->mapa = m;
  d->mapeado = true;
  d->largura = l;
  d->altura = a;
  d->passo = passo;
  return true;
}

void QuadrosPipeWire::xParar() {
  d->xSoltarAmostra();
  if (d->pipeline != nullptr) {
    gst_element_set_state(d->pipeline, GST_STATE_NULL);
    if (d->sink != nullptr) gst_object_unref(d->sink);
    gst_object_unref(d->pipeline);
  }
  d->pipeline = nullptr;
  d->sink = nullptr;
  d->falha.clear();
  if (d->fd >= 0) close(d->fd);
  d->fd = -1;
}

const uint8_t* QuadrosPipeWire::xoDados() const { return d->mapeado ? d->mapa.data : nullptr; }
int QuadrosPipeWire::xnLargura() const { return d->largura; }
int QuadrosPipeWire::xnAltura() const { return d->altura; }
int QuadrosPipeWire::xnPasso() const { return d->passo; }

std::string QuadrosPipeWire::xaFalha() const {
  if (d->pipeline == nullptr) return "";
  GstBus* bus = gst_element_get_bus(d->pipeline);
  while (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
    GError* e = nullptr;
    gst_message_parse_error(m, &e, nullptr);
    if (d->falha.empty()) d->falha = e != nullptr ? e->message : "erro";
    g_clear_error(&e);
    gst_message_unref(m);
  }
  gst_object_unref(bus);
  return d->falha;
}

}  // namespace vantor
