/*
 * Puts a one-shot probe on each numbered source pad of the decoder, both those it already has and
 * those it adds later, and calls the listener with the stream number read from the pad's name.
 */
#include "midia/rtc/FluxosSctpGst.h"

#include <cstdio>
#include <memory>

namespace vantor::rtcgst {

namespace {

using AoPrimeiro = std::function<void(unsigned)>;

struct Sonda {
  unsigned fluxo;
  std::shared_ptr<const AoPrimeiro> aoPrimeiro;
};

GstPadProbeReturn xAoPrimeiraMensagem(GstPad*, GstPadProbeInfo*, gpointer dados) {
  const Sonda& sonda = *static_cast<const Sonda*>(dados);
  (*sonda.aoPrimeiro)(sonda.fluxo);
  // Removing itself is what limits the probe to one call; the removal also frees its Sonda.
  return GST_PAD_PROBE_REMOVE;
}

void xSondar(GstPad* pad, const std::shared_ptr<const AoPrimeiro>& aoPrimeiro) {
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
  unsigned fluxo = 0;
  if (std::sscanf(GST_PAD_NAME(pad), "src_%u", &fluxo) != 1) return;
  gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                    xAoPrimeiraMensagem, new Sonda{fluxo, aoPrimeiro},
                    [](gpointer d) { delete static_cast<Sonda*>(d); });
}

void xAoPadGst(GstElement*, GstPad* pad, gpointer dados) {
  xSondar(pad, *static_cast<const std::shared_ptr<const AoPrimeiro>*>(dados));
}

}  // namespace

void xOuvirFluxosSctp(GstElement* sctpdec, std::function<void(unsigned fluxo)> aoPrimeiro) {
  auto funcao = std::make_shared<const AoPrimeiro>(std::move(aoPrimeiro));
  g_signal_connect_data(
      sctpdec, "pad-added", G_CALLBACK(xAoPadGst), new std::shared_ptr<const AoPrimeiro>(funcao),
      [](gpointer d, GClosure*) { delete static_cast<std::shared_ptr<const AoPrimeiro>*>(d); },
      GConnectFlags(0));
  // Pads already there send no pad-added, so they are walked, after connecting so that one added
  // meanwhile is not missed. The walk is synchronous, so the address of the local funcao stays
  // valid throughout.
  gst_element_foreach_src_pad(
      sctpdec,
      [](GstElement*, GstPad* pad, gpointer d) -> gboolean {
        xSondar(pad, *static_cast<const std::shared_ptr<const AoPrimeiro>*>(d));
        return TRUE;
      },
      &funcao);
}

}  // namespace vantor::rtcgst
