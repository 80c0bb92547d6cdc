#include "midia/ElementosMidia.h"

namespace vantor {

namespace {

constexpr const char* kNucleo = "libgstreamer1.0-0";
constexpr const char* kBase = "gstreamer1.0-plugins-base";
constexpr const char* kGood = "gstreamer1.0-plugins-good";
constexpr const char* kBad = "gstreamer1.0-plugins-bad";
constexpr const char* kNice = "gstreamer1.0-nice";

}  // namespace

const std::vector<ElementoMidia>& xoElementosMidia() {
  static const std::vector<ElementoMidia> elementos = {
      // The connection, its data channels (SCTP) and its DTLS-SRTP transport.
      {"webrtcbin", kBad},
      {"dtlssrtpenc", kBad},
      {"dtlssrtpdec", kBad},
      {"dtlssrtpdemux", kBad},
      {"dtlsenc", kBad},
      {"dtlsdec", kBad},
      {"srtpenc", kBad},
      {"srtpdec", kBad},
      {"sctpenc", kBad},
      {"sctpdec", kBad},
      // ICE.
      {"nicesrc", kNice},
      {"nicesink", kNice},
      // RTP sessions of the voice track.
      {"rtpbin", kGood},
      {"rtpsession", kGood},
      {"rtpssrcdemux", kGood},
      {"rtpjitterbuffer", kGood},
      {"rtpptdemux", kGood},
      {"rtpfunnel", kGood},
      {"rtpstorage", kGood},
      {"rtprtxsend", kGood},
      {"rtprtxreceive", kGood},
      {"rtpreddec", kGood},
      {"rtpredenc", kGood},
      {"rtpulpfecdec", kGood},
      {"rtpulpfecenc", kGood},
      // The voice track's packets in and out.
      {"appsrc", kBase},
      {"appsink", kBase},
      {"queue", kNucleo},
      {"funnel", kNucleo},
      {"capsfilter", kNucleo},
      {"clocksync", kNucleo},
      {"bin", kNucleo},
      {"pipeline", kNucleo},
  };
  return elementos;
}

std::vector<ElementoMidia> xoElementosFaltando(const std::function<bool(const char*)>& existe) {
  std::vector<ElementoMidia> faltando;
  for (const ElementoMidia& e : xoElementosMidia()) {
    if (!existe(e.elemento)) faltando.push_back(e);
  }
  return faltando;
}

std::string xaTextoElementosFaltando(const std::vector<ElementoMidia>& faltando) {
  if (faltando.empty()) return "";
  std::string texto = "faltam elementos do GStreamer: ";
  for (std::size_t i = 0; i < faltando.size(); ++i) {
    const bool primeiroDoPacote =
        i == 0 || std::string(faltando[i - 1].pacote) != faltando[i].pacote;
    if (!primeiroDoPacote) texto += ", ";
    texto += faltando[i].elemento;
    const bool ultimoDoPacote =
        i + 1 == faltando.size() || std::string(faltando[i + 1].pacote) != faltando[i].pacote;
    if (ultimoDoPacote) {
      texto += std::string(" (pacote ") + faltando[i].pacote + ")";
      if (i + 1 < faltando.size()) texto += "; ";
    }
  }
  return texto;
}

}  // namespace vantor
