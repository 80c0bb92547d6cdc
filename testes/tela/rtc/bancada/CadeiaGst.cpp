/*
 * Builds a GStreamer pipeline from a text description, then polls its appsink for decoded frames
 * and tests one pixel of each. The constructor either leaves everything running or sets the error
 * text and keeps `pipeline` null, and the other methods check that pointer first. Callers empty
 * the sink before a change, then wait for the new colour, since both read the same queue.
 */
#include "testes/tela/rtc/bancada/CadeiaGst.h"

#include "testes/tela/rtc/bancada/MedidasBancada.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cstdlib>

namespace vantor::bancada {

CadeiaGst::CadeiaGst(const std::string& display) {
  gst_init(nullptr, nullptr);
  descricao =
      "ximagesrc display-name=" + display +
      " use-damage=false show-pointer=true ! video/x-raw,framerate=" + std::to_string(kQps) +
      "/1 ! videoconvert ! vp8enc deadline=1 cpu-used=10 threads=1 end-usage=cbr "
      "lag-in-frames=0 target-bitrate=" +
      std::to_string(kKbps * 1000) +
      " ! vp8dec ! videoconvert ! video/x-raw,format=BGRx ! appsink name=saida sync=false "
      "max-buffers=4";
  GError* e = nullptr;
  GstElement* p = gst_parse_launch(descricao.c_str(), &e);
  // The parser can return an element and an error together; that counts as a failure too, so both
  // are released.
  if (!p || e) {
    erro = e ? e->message : "gst_parse_launch falhou";
    if (e) g_error_free(e);
    if (p) gst_object_unref(p);
    return;
  }
  saida = gst_bin_get_by_name(GST_BIN(p), "saida");
  if (!saida || gst_element_set_state(p, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    erro = "o pipeline não tocou";
    if (saida) gst_object_unref(saida);
    saida = nullptr;
    // An element has to be back in the NULL state before its last reference goes.
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    return;
  }
  // Set last, so a non-null `pipeline` implies a valid `saida`.
  pipeline = p;
}

CadeiaGst::~CadeiaGst() {
  if (!pipeline) return;
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(saida);
  gst_object_unref(pipeline);
}

void CadeiaGst::xDescartar() {
  if (!pipeline) return;
  while (GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(saida), 0)) gst_sample_unref(s);
}

double CadeiaGst::xnAguardarCor(unsigned cor, int limiteMs) {
  if (!pipeline) return -1;
  const auto prazo = Relogio::now() + std::chrono::milliseconds(limiteMs);
  while (Relogio::now() < prazo) {
    const auto resta = prazo - Relogio::now();
    GstSample* s = gst_app_sink_try_pull_sample(
        GST_APP_SINK(saida),
        static_cast<GstClockTime>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(resta).count()));
    if (!s) continue;
    // Taken before the pixel is read, so mapping and comparing don't add to the latency.
    const double t = xnSegundos(Relogio::now());
    bool achou = false;
    int largura = 0, altura = 0;
    const GstStructure* formato = gst_caps_get_structure(gst_sample_get_caps(s), 0);
    GstMapInfo mapa;
    GstBuffer* b = gst_sample_get_buffer(s);
    if (gst_structure_get_int(formato, "width", &largura) &&
        gst_structure_get_int(formato, "height", &altura) && b &&
        gst_buffer_map(b, &mapa, GST_MAP_READ)) {
      // Rows are taken as packed, 4 bytes a pixel. At 1920 × 1080 this is row 810, column 1440:
      // (810 * 1920 + 1440) * 4 = 6226560.
      const std::size_t i =
          (static_cast<std::size_t>(altura) * 3 / 4 * largura + largura * 3 / 4) * 4;
      if (i + 3 <= mapa.size) {
        // BGRx stores blue first, so the bytes are reassembled in reverse to give 0xRRGGBB.
        const unsigned lida =
            (unsigned{mapa.data[i + 2]} << 16) | (unsigned{mapa.data[i + 1]} << 8) | mapa.data[i];
        achou = xlCorProxima(lida, cor);
      }
      gst_buffer_unmap(b, &mapa);
    }
    gst_sample_unref(s);
    if (achou) return t;
  }
  return -1;
}

}  // namespace vantor::bancada
