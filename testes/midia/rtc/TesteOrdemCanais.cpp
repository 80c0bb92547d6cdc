// The order in which the far end learns of the data channels: each next one
// is made in the library once the far end has acknowledged the one before it
// (its first message on that channel's stream). A stream id is given again
// once its channel has closed, and what was heard on it belonged to the
// channel that closed: the channel that gets the id next waits for its own
// acknowledgement. The library cannot be made to reuse an id on loopback
// within one connection, so the channels here are the library's own with the
// stream ids each case picks (negotiated channels of webrtcbins that never
// start), and the far end's messages and the channels' opening and closing
// are told to the order as the connection tells them.

#include "midia/DespachoRtc.h"
#include "midia/rtc/InternoRtcGst.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <vector>

namespace vantor {
namespace {

using rtcgst::CanalGst;
using rtcgst::OrdemCanais;

// One connection's channels, in creation order, each with the stream id the
// library gives it when it is made.
class Cena {
 public:
  explicit Cena(const std::vector<std::pair<std::string, int>>& pedidos) {
    gst_init(nullptr, nullptr);
    for (const auto& [rotulo, fluxo] : pedidos) {
      fluxoDe[rotulo] = fluxo;
      auto canal = std::make_shared<CanalGst>(despacho, rotulo, EventosCanalRtc{}, ordem, situacao);
      canal->xEntrarNaOrdem();
      // The first goes into the library at once (the offer needs one).
      if (canais.empty()) {
        feitos.push_back(rotulo);
        canal->xAnunciar(xoCanalBiblioteca(rotulo));
      }
      canais.push_back(canal);
    }
    ordem->anunciar = [this](CanalGst& canal) {
      feitos.push_back(canal.xaRotulo());
      canal.xAnunciar(xoCanalBiblioteca(canal.xaRotulo()));
    };
  }
  ~Cena() {
    for (auto& canal : canais) canal->xDesligar();
    despacho->xParar();
    canais.clear();
    for (GstElement* pipeline : pipelines) {
      gst_element_set_state(pipeline, GST_STATE_NULL);
      gst_object_unref(pipeline);
    }
  }

  // What the connection's threads tell the order, each on its event thread.
  void xAbriu(const std::string& rotulo) {
    xoCanal(rotulo).xAoAbrir();
    xNaThread([] {});
  }
  void xFechou(const std::string& rotulo) {
    xoCanal(rotulo).xAoFechar();
    xNaThread([] {});
  }
  void xOuviu(unsigned fluxo) {
    xNaThread([&] { ordem->xConfirmarFluxo(fluxo); });
  }
  // The channels made in the library so far, in order.
  std::string xaFeitos() {
    std::string texto;
    xNaThread([&] {
      for (const std::string& rotulo : feitos) texto += rotulo;
    });
    return texto;
  }

 private:
  // Runs `f` on the event thread once everything queued before it has run.
  void xNaThread(const std::function<void()>& f) {
    std::promise<void> feito;
    despacho->xAdicionar([&] {
      f();
      feito.set_value();
    });
    feito.get_future().wait();
  }
  CanalGst& xoCanal(const std::string& rotulo) {
    for (auto& canal : canais) {
      if (canal->xaRotulo() == rotulo) return *canal;
    }
    ADD_FAILURE() << "sem o canal " << rotulo;
    return *canais.front();
  }
  // A library channel on the stream picked for `rotulo` (a webrtcbin of its
  // own: one bin holds an id once).
  GstWebRTCDataChannel* xoCanalBiblioteca(const std::string& rotulo) {
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* webrtc = gst_element_factory_make("webrtcbin", nullptr);
    EXPECT_NE(webrtc, nullptr);
    if (webrtc == nullptr) return nullptr;
    gst_bin_add(GST_BIN(pipeline), webrtc);
    gst_element_set_state(pipeline, GST_STATE_READY);
    pipelines.push_back(pipeline);
    GstStructure* opcoes =
        gst_structure_new("application/data-channel", "negotiated", G_TYPE_BOOLEAN, TRUE, "id",
                          G_TYPE_INT, fluxoDe[rotulo], nullptr);
    GstWebRTCDataChannel* canal = nullptr;
    g_signal_emit_by_name(webrtc, "create-data-channel", rotulo.c_str(), opcoes, &canal);
    gst_structure_free(opcoes);
    EXPECT_NE(canal, nullptr) << rotulo;
    return canal;
  }

  std::vector<GstElement*> pipelines;
  std::shared_ptr<DespachoRtc> despacho = std::make_shared<DespachoRtc>();
  std::shared_ptr<OrdemCanais> ordem = std::make_shared<OrdemCanais>();
  std::shared_ptr<rtcgst::SituacaoConexaoGst> situacao =
      std::make_shared<rtcgst::SituacaoConexaoGst>();
  std::map<std::string, int> fluxoDe;
  std::vector<std::shared_ptr<CanalGst>> canais;
  std::vector<std::string> feitos;  // event thread (and the constructor)
};

TEST(OrdemCanais, AStreamIdGivenAgainWaitsForItsOwnAcknowledgement) {
  struct Passo {
    char acao;  // 'o' the far end's first message on stream `fluxo`, 'a' opened, 'f' closed
    std::string rotulo;
    unsigned fluxo;
    const char* feitos;  // the channels made in the library after it
  };
  const struct {
    const char* caso;
    std::vector<std::pair<std::string, int>> canais;  // label, stream id
    std::vector<Passo> passos;
  } casos[] = {
      {"heard before its channel opened, the channel then closed",
       {{"a", 1}, {"b", 1}, {"c", 3}},
       {{'o', "", 1, "a"},
        {'f', "a", 0, "ab"},  // closed before it opened: b's turn, on the same stream
        {'a', "b", 0, "ab"},  // what was heard on stream 1 was a's
        {'o', "", 1, "abc"}}},
      {"acknowledged, the channel then closed",
       {{"a", 1}, {"b", 3}, {"c", 1}, {"d", 5}},
       {{'a', "a", 0, "a"},
        {'o', "", 1, "ab"},
        {'f', "a", 0, "ab"},
        {'a', "b", 0, "ab"},
        {'o', "", 3, "abc"},  // c gets the stream a had
        {'a', "c", 0, "abc"},
        {'o', "", 1, "abcd"}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Cena cena(c.canais);
    for (std::size_t n = 0; n < c.passos.size(); ++n) {
      const Passo& p = c.passos[n];
      if (p.acao == 'o') cena.xOuviu(p.fluxo);
      if (p.acao == 'a') cena.xAbriu(p.rotulo);
      if (p.acao == 'f') cena.xFechou(p.rotulo);
      EXPECT_EQ(cena.xaFeitos(), p.feitos) << "passo " << n + 1;
    }
  }
}

}  // namespace
}  // namespace vantor
