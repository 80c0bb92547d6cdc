#include "midia/rtc/ConfirmacoesSctpGst.h"

#include "base/Log.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace vantor::rtcgst {

namespace {

using Fraca = std::weak_ptr<ConfirmacoesSctpGst>;

struct SondaFluxo {
  Fraca conta;
  unsigned fluxo;
};

void xLiberarFraca(gpointer dados) { delete static_cast<Fraca*>(dados); }

// Each buffer the probe sees, one by one, while `ler` says the reading
// goes on; once it is given up (or the connection gone) the probe goes.
template <typename Ler>
GstPadProbeReturn xCadaBuffer(GstPadProbeInfo* info, Ler&& ler) {
  bool segue = true;
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
    segue = ler(GST_PAD_PROBE_INFO_BUFFER(info));
  } else if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
    GstBufferList* lista = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
    for (guint i = 0; segue && i < gst_buffer_list_length(lista); ++i)
      segue = ler(gst_buffer_list_get(lista, i));
  }
  return segue ? GST_PAD_PROBE_OK : GST_PAD_PROBE_REMOVE;
}

GstPadProbeReturn xAoEntregar(GstPad*, GstPadProbeInfo* info, gpointer dados) {
  const SondaFluxo& sonda = *static_cast<const SondaFluxo*>(dados);
  auto conta = sonda.conta.lock();
  if (!conta) return GST_PAD_PROBE_REMOVE;
  return xCadaBuffer(info, [&](GstBuffer* buffer) {
    return conta->xlEntregue(sonda.fluxo, gst_buffer_get_size(buffer));
  });
}

template <bool saindo>
GstPadProbeReturn xAoPacote(GstPad*, GstPadProbeInfo* info, gpointer dados) {
  auto conta = static_cast<const Fraca*>(dados)->lock();
  if (!conta) return GST_PAD_PROBE_REMOVE;
  return xCadaBuffer(info, [&](GstBuffer* buffer) { return conta->xlPacote(buffer, saindo); });
}

constexpr auto kBuffers =
    GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST);

// A stream's input of the encoder ("sink_<stream>"): a new stream, and
// every message it takes.
void xSondarEntrada(GstPad* pad, const Fraca& fraca) {
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SINK) return;
  unsigned fluxo = 0;
  if (std::sscanf(GST_PAD_NAME(pad), "sink_%u", &fluxo) != 1) return;
  if (auto conta = fraca.lock()) conta->xNovoFluxo(fluxo);
  gst_pad_add_probe(pad, kBuffers, xAoEntregar, new SondaFluxo{fraca, fluxo},
                    [](gpointer d) { delete static_cast<SondaFluxo*>(d); });
}

void xAoPadCodificador(GstElement*, GstPad* pad, gpointer dados) {
  xSondarEntrada(pad, *static_cast<const Fraca*>(dados));
}

}  // namespace

void ConfirmacoesSctpGst::xSondarCodificador(GstElement* sctpenc) {
  {
    // webrtcbin's additions are told twice (added to it, and deep).
    std::lock_guard<std::mutex> trava(mutex);
    if (std::find(sondados.begin(), sondados.end(), sctpenc) != sondados.end()) return;
    sondados.push_back(sctpenc);
  }
  const Fraca fraca = weak_from_this();
  g_signal_connect_data(
      sctpenc, "pad-added", G_CALLBACK(xAoPadCodificador), new Fraca(fraca),
      [](gpointer d, GClosure*) { delete static_cast<Fraca*>(d); }, GConnectFlags(0));
  gst_element_foreach_sink_pad(
      sctpenc,
      [](GstElement*, GstPad* pad, gpointer d) -> gboolean {
        xSondarEntrada(pad, *static_cast<const Fraca*>(d));
        return TRUE;
      },
      const_cast<Fraca*>(&fraca));
  GstPad* saida = gst_element_get_static_pad(sctpenc, "src");
  if (saida) {
    gst_pad_add_probe(saida, kBuffers, xAoPacote<true>, new Fraca(fraca), xLiberarFraca);
    gst_object_unref(saida);
  }
  std::lock_guard<std::mutex> trava(mutex);
  if (saida) {
    codificador = true;
  } else {
    xDesistir("o sctpenc não tem a saída \"src\"");
  }
}

void ConfirmacoesSctpGst::xSondarDecodificador(GstElement* sctpdec) {
  {
    std::lock_guard<std::mutex> trava(mutex);
    if (std::find(sondados.begin(), sondados.end(), sctpdec) != sondados.end()) return;
    sondados.push_back(sctpdec);
  }
  GstPad* entrada = gst_element_get_static_pad(sctpdec, "sink");
  if (entrada) {
    gst_pad_add_probe(entrada, kBuffers, xAoPacote<false>, new Fraca(weak_from_this()),
                      xLiberarFraca);
    gst_object_unref(entrada);
  }
  std::lock_guard<std::mutex> trava(mutex);
  if (entrada) {
    decodificador = true;
  } else {
    xDesistir("o sctpdec não tem a entrada \"sink\"");
  }
}

bool ConfirmacoesSctpGst::xlEntregue(unsigned fluxo, std::uint64_t bytes) {
  std::lock_guard<std::mutex> trava(mutex);
  if (!desistiu) conta.xEntregue(static_cast<std::uint16_t>(fluxo), bytes);
  return !desistiu;
}

void ConfirmacoesSctpGst::xNovoFluxo(unsigned fluxo) {
  std::lock_guard<std::mutex> trava(mutex);
  if (!desistiu) conta.xNovoFluxo(static_cast<std::uint16_t>(fluxo));
}

bool ConfirmacoesSctpGst::xlPacote(GstBuffer* buffer, bool saindo) {
  GstMapInfo mapa;
  if (!gst_buffer_map(buffer, &mapa, GST_MAP_READ)) return true;
  bool segue = false;
  {
    std::lock_guard<std::mutex> trava(mutex);
    if (!desistiu) {
      const bool ok =
          saindo ? conta.xlSaindo(mapa.data, mapa.size) : conta.xlChegando(mapa.data, mapa.size);
      if (!ok) xDesistir(conta.xaErro());
    }
    segue = !desistiu;
  }
  gst_buffer_unmap(buffer, &mapa);
  return segue;
}

bool ConfirmacoesSctpGst::xlUsavel(int fluxo, bool aberto) {
  if (desistiu || fluxo < 0 || fluxo > 65535) return false;
  if (!aberto) return codificador && decodificador;
  if (!codificador || !decodificador) {
    xDesistir(!codificador ? "sem o sctpenc do webrtcbin" : "sem o sctpdec do webrtcbin");
    return false;
  }
  if (!conta.xlConhece(static_cast<std::uint16_t>(fluxo))) {
    xDesistir("o sctpenc não tem a entrada do fluxo " + std::to_string(fluxo));
    return false;
  }
  return true;
}

std::optional<std::uint64_t> ConfirmacoesSctpGst::xoPendentes(int fluxo, bool aberto) {
  std::lock_guard<std::mutex> trava(mutex);
  if (!xlUsavel(fluxo, aberto)) return std::nullopt;
  return conta.xnPendentes(static_cast<std::uint16_t>(fluxo));
}

std::optional<std::uint64_t> ConfirmacoesSctpGst::xoConfirmados(int fluxo, bool aberto) {
  std::lock_guard<std::mutex> trava(mutex);
  if (!xlUsavel(fluxo, aberto)) return std::nullopt;
  return conta.xnConfirmados(static_cast<std::uint16_t>(fluxo));
}

void ConfirmacoesSctpGst::xDesistir(const std::string& motivo) {
  if (desistiu) return;
  desistiu = true;
  xLogAviso("webrtc: as confirmações do SCTP não podem ser lidas (" + motivo +
            "): o que espera em cada canal passa a ser só o que o canal ainda não entregou ao "
            "SCTP");
}

}  // namespace vantor::rtcgst
