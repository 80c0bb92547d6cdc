/*
 * Carries out a connection's close on the webrtcbin pipeline in two steps. First the channels are
 * closed and, if the plan waits, so does the closing thread: for their confirmation, then for
 * silence on the DTLS output, whose probes stamp the time of outgoing records into a shared
 * atomic. Then the SCTP encoder's inputs are flushed and the pipeline is stopped.
 */
#include "midia/rtc/FechamentoGst.h"

#include "base/Log.h"
#include "midia/rtc/PercursoGst.h"

#include <atomic>
#include <string>
#include <utility>

namespace vantor::rtcgst {

namespace {

// When the last DTLS record left for the network, shared with the probes on
// the DTLS encoders' outputs (GStreamer threads).
struct SaidaDtls {
  explicit SaidaDtls(Relogio& relogio) : relogio(relogio) {}
  Relogio& relogio;  // the connection's
  std::atomic<std::int64_t> ultimaMs{0};
};

GstPadProbeReturn xAoSairDtls(GstPad*, GstPadProbeInfo*, gpointer dados) {
  SaidaDtls& saida = **static_cast<std::shared_ptr<SaidaDtls>*>(dados);
  saida.ultimaMs = saida.relogio.xnAgoraMs();
  return GST_PAD_PROBE_OK;
}

// Probes the outputs of every DTLS encoder in `bin` (their records carry the
// SCTP packets); returns the pads and probe ids to remove.
std::vector<std::pair<GstPad*, gulong>> xoSondarSaidaDtls(GstElement* bin,
                                                          const std::shared_ptr<SaidaDtls>& saida) {
  std::vector<std::pair<GstPad*, gulong>> sondas;
  const auto sondar = [&](GstElement* elemento) {
    if (xaFabricaDe(elemento) != "dtlsenc") return;
    if (GstPad* pad = gst_element_get_static_pad(elemento, "src")) {
      // Each probe owns a heap copy of the shared_ptr, freed by the destroy notify when the probe
      // goes, so its callback never finds the stamp gone.
      const gulong id = gst_pad_add_probe(
          pad, GST_PAD_PROBE_TYPE_BUFFER, xAoSairDtls, new std::shared_ptr<SaidaDtls>(saida),
          [](gpointer dados) { delete static_cast<std::shared_ptr<SaidaDtls>*>(dados); });
      sondas.emplace_back(pad, id);
    }
  };
  // Takes back all that sondar added, pad references included, so a walk started over does not
  // probe a pad twice.
  const auto desfazer = [&] {
    for (auto& [pad, id] : sondas) {
      gst_pad_remove_probe(pad, id);
      gst_object_unref(pad);
    }
    sondas.clear();
  };
  xPercorrerElementos(GST_BIN(bin), sondar, desfazer);
  return sondas;
}

}  // namespace

void xFecharCanaisGst(GstElement* webrtc, const std::vector<std::shared_ptr<CanalGst>>& canais,
                      const std::function<PlanoFechamentoRtc()>& planejar, Relogio& relogio) {
  const PlanoFechamentoRtc plano = planejar();
  auto saida = std::make_shared<SaidaDtls>(relogio);
  std::vector<std::pair<GstPad*, gulong>> sondas;
  // In place before the channels close, so that records carrying the close are stamped too.
  if (plano.aguardarPar) sondas = xoSondarSaidaDtls(webrtc, saida);
  for (auto& canal : canais) canal->xFechar();
  bool aguardar = plano.aguardarPar;
  if (aguardar) {
    // One deadline for all channels together: with 5000 ms, three silent channels hold the close
    // for 5 s, not 15.
    const std::int64_t limite = relogio.xnAgoraMs() + plano.esperaCanaisMs;
    bool confirmados = true;
    for (auto& canal : canais) {
      // The wait stands left of && so that it runs for every channel, even after one has failed to
      // confirm.
      confirmados = canal->xlAguardarFechado(relogio, limite) && confirmados;
    }
    // Only this answer is taken from the second plan; the bounds and the silence still come from
    // the first.
    aguardar = planejar().aguardarPar;
    if (aguardar && !confirmados) {
      xLogAviso("webrtc: a outra ponta não confirmou o fechamento dos canais em " +
                std::to_string(plano.esperaCanaisMs / 1000) + " s");
    }
  }
  if (aguardar) {
    // What is still on its way out leaves before the pipeline stops.
    const std::int64_t inicio = relogio.xnAgoraMs();
    for (;;) {
      const std::int64_t pausa =
          xnPausaSaidaRtc(plano, inicio, saida->ultimaMs.load(), relogio.xnAgoraMs());
      if (pausa <= 0) break;
      relogio.xPausar(static_cast<int>(pausa));
    }
  }
  for (auto& [pad, id] : sondas) {
    gst_pad_remove_probe(pad, id);
    gst_object_unref(pad);
  }
}

void xPararPipelineGst(GstElement* pipeline, GstElement* webrtc) {
  const auto soltar = [](GstElement* elemento) {
    if (xaFabricaDe(elemento) != "sctpenc") return;
    gst_element_foreach_sink_pad(
        elemento,
        [](GstElement*, GstPad* pad, gpointer) -> gboolean {
          // Flush-start travels out of band, so it does not need the stream lock a blocked send
          // holds. No flush-stop follows, as the pipeline goes to NULL next.
          gst_pad_send_event(pad, gst_event_new_flush_start());
          return TRUE;
        },
        nullptr);
  };
  xPercorrerElementos(GST_BIN(webrtc), soltar, [] {});
  gst_element_set_state(pipeline, GST_STATE_NULL);
}

}  // namespace vantor::rtcgst
