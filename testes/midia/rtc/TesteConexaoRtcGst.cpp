// The webrtcbin connection against aiortc on loopback: channels, audio,
// candidates, states, the relay path and teardown.

#include "ParAiortc.h"
#include "midia/ElementosMidia.h"
#include "midia/PedacosVideo.h"
#include "midia/VigiaConexaoRtc.h"
#include "midia/rtc/ConexaoRtcGst.h"
#include "midia/rtc/ThreadsAuxiliaresGst.h"
#include "testes/comum/LogTeste.h"

#include <gst/gst.h>
#include <gtest/gtest.h>
#include <opus/opus.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace vantor {
namespace {

using nlohmann::json;
using testes::ParAiortc;

constexpr int kEspera = 30000;

std::shared_ptr<FabricaRtc> xoFabrica() {
  static std::shared_ptr<FabricaRtc> fabrica = [] {
    auto f = xoFabricaRtcGst(xoRelogioSistema());
    f->xIniciarLog();
    return f;
  }();
  return fabrica;
}

OpcoesConexaoRtc xoOpcoesLoopback() {
  OpcoesConexaoRtc opcoes;
  opcoes.enderecosLocais = {"127.0.0.1"};
  return opcoes;
}

std::string xaPadrao(std::size_t tamanho, unsigned semente) {
  std::string dados(tamanho, '\0');
  for (std::size_t i = 0; i < tamanho; ++i)
    dados[i] = static_cast<char>((i * semente + i / 251) & 0xFF);
  return dados;
}

std::string xaBase64(const std::string& dados) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  std::size_t i = 0;
  for (; i + 2 < dados.size(); i += 3) {
    const unsigned v = (unsigned(uint8_t(dados[i])) << 16) |
                       (unsigned(uint8_t(dados[i + 1])) << 8) | uint8_t(dados[i + 2]);
    s += t[v >> 18];
    s += t[(v >> 12) & 63];
    s += t[(v >> 6) & 63];
    s += t[v & 63];
  }
  if (i < dados.size()) {
    unsigned v = unsigned(uint8_t(dados[i])) << 16;
    if (i + 1 < dados.size()) v |= unsigned(uint8_t(dados[i + 1])) << 8;
    s += t[v >> 18];
    s += t[(v >> 12) & 63];
    s += i + 1 < dados.size() ? t[(v >> 6) & 63] : '=';
    s += '=';
  }
  return s;
}

std::string xaDeBase64(const std::string& s) {
  std::string saida;
  unsigned v = 0;
  int bits = 0;
  for (char c : s) {
    int x;
    if (c >= 'A' && c <= 'Z')
      x = c - 'A';
    else if (c >= 'a' && c <= 'z')
      x = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      x = c - '0' + 52;
    else if (c == '+')
      x = 62;
    else if (c == '/')
      x = 63;
    else
      continue;
    v = (v << 6) | unsigned(x);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      saida += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  return saida;
}

int xnThreads() {
  std::ifstream status("/proc/self/status");
  std::string linha;
  while (std::getline(status, linha)) {
    if (linha.rfind("Threads:", 0) == 0) return std::atoi(linha.c_str() + 8);
  }
  return -1;
}

// What our side of one connection saw, from its event thread.
struct Registro {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<EstadoRtc> estados;
  std::vector<std::string> abertos;
  std::vector<std::string> fechados;
  std::map<std::string, std::vector<std::pair<std::string, bool>>> mensagens;
  std::vector<std::vector<uint8_t>> rtp;
  std::vector<std::string> candidatos;
  std::string oferta;
  std::vector<std::thread::id> threads;

  template <typename F>
  bool xlAguardar(F condicao, int milissegundos = kEspera) {
    std::unique_lock<std::mutex> trava(mutex);
    return cv.wait_for(trava, std::chrono::milliseconds(milissegundos), [&] { return condicao(); });
  }
  template <typename F>
  void xMudar(F mudanca) {
    {
      std::lock_guard<std::mutex> trava(mutex);
      mudanca();
      threads.push_back(std::this_thread::get_id());
    }
    cv.notify_all();
  }
  bool xlViuEstado(EstadoRtc e) {
    return std::find(estados.begin(), estados.end(), e) != estados.end();
  }
};

// One of our connections with "entrada" and "video" (and audio when asked),
// signalled through the aiortc peer.
struct Sessao {
  ParAiortc* par;
  std::shared_ptr<Registro> registro = std::make_shared<Registro>();
  std::shared_ptr<ConexaoRtc> conexao;
  std::shared_ptr<CanalRtc> entrada, video;
  std::shared_ptr<FaixaAudioRtc> faixa;
  std::string erro;

  ~Sessao() {
    if (conexao) conexao->xFechar();
  }

  explicit Sessao(ParAiortc* par, OpcoesConexaoRtc opcoes = xoOpcoesLoopback(), bool audio = false)
      : par(par) {
    auto r = registro;
    EventosConexaoRtc eventos;
    eventos.aoOferta = [r, par](const std::string& sdp) {
      r->xMudar([&] { r->oferta = sdp; });
      if (par) par->xEnviar({{"cmd", "oferta"}, {"sdp", sdp}});
    };
    eventos.aoCandidato = [r, par](const std::string& candidato, const std::string& mid) {
      r->xMudar([&] { r->candidatos.push_back(candidato); });
      if (par) par->xEnviar({{"cmd", "candidato"}, {"candidato", candidato}, {"mid", mid}});
    };
    eventos.aoEstado = [r](EstadoRtc e) { r->xMudar([&] { r->estados.push_back(e); }); };
    conexao = xoFabrica()->xoCriar(opcoes, eventos, erro);
    if (!conexao) return;
    entrada = conexao->xoCriarCanal("entrada", xoEventosCanal("entrada"), erro);
    video = conexao->xoCriarCanal("video", xoEventosCanal("video"), erro);
    if (audio) {
      OpcoesAudioRtc a;
      a.ssrc = 0x1234567 | 1;
      faixa = conexao->xoAdicionarAudio(
          a,
          [r](const uint8_t* p, std::size_t n) {
            r->xMudar([&] { r->rtp.emplace_back(p, p + n); });
          },
          erro);
    }
  }

  EventosCanalRtc xoEventosCanal(const std::string& rotulo) {
    auto r = registro;
    EventosCanalRtc e;
    e.aoAbrir = [r, rotulo] { r->xMudar([&] { r->abertos.push_back(rotulo); }); };
    e.aoFechar = [r, rotulo] { r->xMudar([&] { r->fechados.push_back(rotulo); }); };
    e.aoMensagem = [r, rotulo](std::string&& dados, bool binario) {
      r->xMudar([&] { r->mensagens[rotulo].emplace_back(std::move(dados), binario); });
    };
    return e;
  }

  // Offer, answer, candidates, until both channels are open.
  bool xlConectar() {
    if (!conexao || !entrada || !video) return false;
    if (!conexao->xlIniciar(erro)) return false;
    json resposta = par->xoAguardarEvento("resposta", kEspera);
    if (resposta.is_null()) {
      erro = "sem resposta do par; oferta: " + registro->oferta + "; eventos:";
      for (const json& e : par->xoTirar([](const json&) { return true; })) erro += " " + e.dump();
      return false;
    }
    if (!conexao->xlDefinirResposta(resposta["sdp"], erro)) {
      erro +=
          "\noferta:\n" + registro->oferta + "\nresposta:\n" + resposta["sdp"].get<std::string>();
      return false;
    }
    return registro->xlAguardar([&] { return registro->abertos.size() == 2; });
  }

  std::size_t xnMensagens(const std::string& canal) {
    std::lock_guard<std::mutex> trava(registro->mutex);
    return registro->mensagens[canal].size();
  }
};

json xoMensagemDoPar(ParAiortc& par, const std::string& canal) {
  return par.xoAguardar(
      [&](const json& e) {
        return e.value("ev", "") == "mensagem" && e.value("canal", "") == canal;
      },
      kEspera);
}

TEST(ConexaoRtcGst, ChannelsOpenInOrderAndCarryTextAndBinaryBothWays) {
  ParAiortc par;
  ASSERT_TRUE(par.xlAtivo());
  Sessao s(&par);
  ASSERT_TRUE(s.xlConectar()) << s.erro;

  // Both sides learn of the channels in creation order.
  std::vector<std::string> doOutroLado;
  for (int i = 0; i < 2; ++i)
    doOutroLado.push_back(par.xoAguardarEvento("canal", kEspera).value("rotulo", ""));
  EXPECT_EQ(doOutroLado, (std::vector<std::string>{"entrada", "video"}));
  {
    std::lock_guard<std::mutex> trava(s.registro->mutex);
    EXPECT_EQ(s.registro->abertos, (std::vector<std::string>{"entrada", "video"}));
    EXPECT_TRUE(s.registro->xlViuEstado(EstadoRtc::conectada));
    EXPECT_FALSE(s.registro->candidatos.empty());
    for (const std::string& c : s.registro->candidatos) {
      EXPECT_NE(c.find(" 127.0.0.1 "), std::string::npos) << c;  // nothing off loopback
    }
    // Every callback of the connection came from one thread.
    for (auto id : s.registro->threads) EXPECT_EQ(id, s.registro->threads.front());
  }
  EXPECT_TRUE(s.entrada->xlAberto());
  EXPECT_EQ(s.conexao->xoRotaRetransmitida(), std::optional<bool>(false));

  // Text and a largest binary message, each way, byte for byte.
  std::string erro;
  const std::string texto = "{\"t\":\"tela\",\"w\":1920,\"h\":1080} ção";
  ASSERT_TRUE(s.entrada->xlEnviarTexto(texto, erro)) << erro;
  EXPECT_EQ(xoMensagemDoPar(par, "entrada").value("texto", ""), texto);
  const std::string grande = xaPadrao(kMaximoMensagemRtc, 7);
  ASSERT_TRUE(s.video->xlEnviarBinario(grande.data(), grande.size(), erro)) << erro;
  EXPECT_TRUE(xaDeBase64(xoMensagemDoPar(par, "video").value("b64", "")) == grande);

  par.xEnviar({{"cmd", "enviar"}, {"canal", "entrada"}, {"texto", "{\"t\":\"chave\"}"}});
  const std::string doPar = xaPadrao(kMaximoMensagemRtc, 13);
  par.xEnviar({{"cmd", "enviar"}, {"canal", "video"}, {"b64", xaBase64(doPar)}});
  ASSERT_TRUE(s.registro->xlAguardar([&] {
    return s.registro->mensagens["entrada"].size() == 1 &&
           s.registro->mensagens["video"].size() == 1;
  }));
  {
    std::lock_guard<std::mutex> trava(s.registro->mutex);
    EXPECT_EQ(s.registro->mensagens["entrada"][0],
              std::make_pair(std::string("{\"t\":\"chave\"}"), false));
    EXPECT_TRUE(s.registro->mensagens["video"][0].second);
    EXPECT_TRUE(s.registro->mensagens["video"][0].first == doPar);
  }

  // Over the limit is refused here rather than cut into pieces on the way.
  const std::string demais(kMaximoMensagemRtc + 1, 'x');
  EXPECT_FALSE(s.video->xlEnviarBinario(demais.data(), demais.size(), erro));
  EXPECT_FALSE(s.entrada->xlEnviarTexto(demais, erro));
}

TEST(ConexaoRtcGst, LargeFramesTravelAsPiecesAndThousandMessagesKeepTheirOrder) {
  ParAiortc par;
  ASSERT_TRUE(par.xlAtivo());
  Sessao s(&par);
  ASSERT_TRUE(s.xlConectar()) << s.erro;
  par.xEnviar({{"cmd", "eco"}, {"ativo", true}, {"silencioso", true}});

  // A 300 KB key frame cut the way the engines cut it, echoed by the peer and
  // put together again here.
  const std::string quadro = xaPadrao(300 * 1024, 31);
  const auto pecas =
      xoPedacosQuadro(reinterpret_cast<const uint8_t*>(quadro.data()),
                      static_cast<unsigned>(quadro.size()), true, 4242, kCargaMaximaPedaco);
  ASSERT_GT(pecas.size(), 4u);
  std::string erro;
  for (const auto& peca : pecas)
    ASSERT_TRUE(s.video->xlEnviarBinario(peca.data(), peca.size(), erro)) << erro;
  ASSERT_TRUE(s.registro->xlAguardar(
      [&] { return s.registro->mensagens["video"].size() == pecas.size(); }));
  MontadorQuadros montador;
  QuadroMontado montado;
  bool completo = false;
  {
    std::lock_guard<std::mutex> trava(s.registro->mutex);
    for (const auto& [dados, binario] : s.registro->mensagens["video"]) {
      EXPECT_TRUE(binario);
      completo = montador.xlAdicionar(reinterpret_cast<const uint8_t*>(dados.data()),
                                      static_cast<unsigned>(dados.size()), montado);
    }
  }
  ASSERT_TRUE(completo);
  EXPECT_TRUE(montado.chave);
  EXPECT_EQ(montado.pts, 4242u);
  EXPECT_TRUE(std::string(montado.bytes.begin(), montado.bytes.end()) == quadro);

  // 1000 texts each way arrive complete and in order.
  for (int i = 0; i < 1000; ++i)
    ASSERT_TRUE(s.entrada->xlEnviarTexto("n" + std::to_string(i), erro)) << erro;
  ASSERT_TRUE(
      s.registro->xlAguardar([&] { return s.registro->mensagens["entrada"].size() == 1000; }));
  par.xEnviar({{"cmd", "eco"}, {"ativo", false}});
  par.xEnviar({{"cmd", "enviar"}, {"canal", "entrada"}, {"texto", "p"}, {"repetir", 1000}});
  ASSERT_TRUE(
      s.registro->xlAguardar([&] { return s.registro->mensagens["entrada"].size() == 2000; }));
  std::lock_guard<std::mutex> trava(s.registro->mutex);
  const auto& m = s.registro->mensagens["entrada"];
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(m[i].first, "n" + std::to_string(i));
    ASSERT_EQ(m[1000 + i].first, "p" + std::to_string(i));
  }
}

// Frequency of a mono signal from its zero crossings.
double xnFrequencia(const std::vector<float>& amostras, int taxa) {
  int cruzamentos = 0;
  for (std::size_t i = 1; i < amostras.size(); ++i) {
    if ((amostras[i - 1] < 0) != (amostras[i] < 0)) ++cruzamentos;
  }
  return cruzamentos / 2.0 * taxa / static_cast<double>(amostras.size());
}

TEST(ConexaoRtcGst, OpusRtpBothWaysWithTheDeclaredMediaDescription) {
  ParAiortc par;
  ASSERT_TRUE(par.xlAtivo());
  Sessao s(&par, xoOpcoesLoopback(), true);
  ASSERT_NE(s.faixa, nullptr) << s.erro;
  par.xEnviar({{"cmd", "tom"}, {"frequencia", 660}});
  ASSERT_TRUE(s.xlConectar()) << s.erro;
  {
    std::lock_guard<std::mutex> trava(s.registro->mutex);
    const std::string& o = s.registro->oferta;
    EXPECT_NE(o.find("a=mid:voz\r\n"), std::string::npos) << o;
    EXPECT_NE(o.find("a=fmtp:111 minptime=10;useinbandfec=1\r\n"), std::string::npos) << o;
    EXPECT_NE(o.find("a=ssrc:19088743 cname:suporte-voz\r\n"), std::string::npos) << o;
    EXPECT_NE(o.find("a=ssrc:19088743 msid:suporte voz-cliente\r\n"), std::string::npos) << o;
  }
  ASSERT_TRUE(s.registro->xlAguardar([&] { return s.faixa->xlAberta(); }));

  // Our tone: 440 Hz, 20 ms Opus frames with explicit timestamps, at pace.
  int falha = 0;
  OpusEncoder* codificador = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &falha);
  ASSERT_NE(codificador, nullptr);
  std::vector<float> bloco(960);
  std::vector<uint8_t> pacote(1500);
  std::string erro;
  const auto inicio = std::chrono::steady_clock::now();
  for (int q = 0; q < 75; ++q) {
    for (int i = 0; i < 960; ++i)
      bloco[i] = 0.4f * std::sin(2 * M_PI * 440.0 * (q * 960 + i) / 48000.0);
    const int n = opus_encode_float(codificador, bloco.data(), 960, pacote.data(), 1500);
    ASSERT_GT(n, 0);
    ASSERT_TRUE(
        s.faixa->xlEnviarOpus(pacote.data(), n, s.faixa->xnTimestampInicial() + 960u * q, erro))
        << erro;
    std::this_thread::sleep_until(inicio + std::chrono::milliseconds(20 * (q + 1)));
  }
  opus_encoder_destroy(codificador);
  par.xEnviar({{"cmd", "frequencia"}});
  const json f = par.xoAguardarEvento("frequencia", kEspera);
  EXPECT_GT(f.value("quadros", 0), 10);
  EXPECT_NEAR(f.value("hz", 0.0), 440.0, 15.0);
  // Sender reports follow the RTCP interval (a few seconds, longer on a busy
  // machine): ask until one has arrived.
  int relatorios = 0;
  for (const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEspera);
       relatorios == 0 && std::chrono::steady_clock::now() < limite;) {
    par.xEnviar({{"cmd", "relatorios"}});
    relatorios = par.xoAguardarEvento("relatorios", kEspera).value("quantos", 0);
    if (relatorios == 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_GT(relatorios, 0);

  // The peer's 660 Hz reached us as RTP of payload type 111.
  ASSERT_TRUE(s.registro->xlAguardar([&] { return s.registro->rtp.size() >= 50; }));
  OpusDecoder* decodificador = opus_decoder_create(48000, 1, &falha);
  ASSERT_NE(decodificador, nullptr);
  std::vector<float> som;
  {
    std::lock_guard<std::mutex> trava(s.registro->mutex);
    for (const auto& p : s.registro->rtp) {
      ASSERT_GE(p.size(), 12u);
      EXPECT_EQ(p[0] >> 6, 2);
      EXPECT_EQ(p[1] & 0x7F, 111);
      std::size_t cabecalho = 12 + 4 * (p[0] & 0x0F);
      if (p[0] & 0x10) cabecalho += 4 + 4 * ((p[cabecalho + 2] << 8) | p[cabecalho + 3]);
      std::vector<float> pcm(5760);
      const int n = opus_decode_float(decodificador, p.data() + cabecalho,
                                      static_cast<int>(p.size() - cabecalho), pcm.data(), 5760, 0);
      if (n > 0) som.insert(som.end(), pcm.begin(), pcm.begin() + n);
    }
  }
  opus_decoder_destroy(decodificador);
  ASSERT_GT(som.size(), 48000u / 2);
  som.erase(som.begin(), som.begin() + som.size() / 2);  // past the start-up
  EXPECT_NEAR(xnFrequencia(som, 48000), 660.0, 15.0);
}

TEST(ConexaoRtcGst, RefusesBadAnswersAndCandidatesBeforeTheLibrary) {
  Sessao s(nullptr);
  ASSERT_NE(s.conexao, nullptr) << s.erro;
  std::string erro;
  EXPECT_FALSE(
      s.conexao->xlAdicionarCandidato("candidate:1 1 UDP 1 127.0.0.1 9 typ host", "0", erro));
  ASSERT_TRUE(s.conexao->xlIniciar(erro)) << erro;
  ASSERT_TRUE(s.registro->xlAguardar([&] { return !s.registro->oferta.empty(); }));
  const std::vector<std::string> mids = [&] {
    std::lock_guard<std::mutex> trava(s.registro->mutex);
    std::vector<std::string> m;
    std::size_t p = 0;
    while ((p = s.registro->oferta.find("a=mid:", p)) != std::string::npos) {
      const std::size_t fim = s.registro->oferta.find_first_of("\r\n", p);
      m.push_back(s.registro->oferta.substr(p + 6, fim - p - 6));
      p = fim;
    }
    return m;
  }();
  ASSERT_EQ(mids.size(), 1u);

  struct Caso {
    std::string candidato, mid;
    bool aceito;
  };
  const Caso casos[] = {
      {"candidate:1 1 UDP 2130706431 127.0.0.1 50000 typ host", mids[0], true},
      {"a=candidate:2 1 udp 1694498815 127.0.0.1 50001 typ srflx raddr 0.0.0.0 rport 9", mids[0],
       true},
      {"candidate:1 1 UDP 2130706431 127.0.0.1 50000 typ host", "outro", false},
      {"candidate:1 1 UDP 2130706431 127.0.0.1 70000 typ host", mids[0], false},
      {"candidate:1 1 UDP 2130706431 127.0.0.1 50000 typ nenhum", mids[0], false},
      {"candidate:1 1 UDP 2130706431 127.0.0.1", mids[0], false},
      {"lixo", mids[0], false},
  };
  for (const Caso& c : casos) {
    erro.clear();
    EXPECT_EQ(s.conexao->xlAdicionarCandidato(c.candidato, c.mid, erro), c.aceito) << c.candidato;
    EXPECT_EQ(erro.empty(), c.aceito) << erro;
  }

  EXPECT_FALSE(s.conexao->xlDefinirResposta("isto não é SDP", erro));
  EXPECT_FALSE(erro.empty());
  EXPECT_FALSE(
      s.conexao->xlDefinirResposta("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n", erro));
  EXPECT_FALSE(erro.empty());
  EXPECT_EQ(s.conexao->xoRotaRetransmitida(), std::nullopt);
}

TEST(ConexaoRtcGst, ClosingFromOurSideTellsThePeerAndStopsEveryCallback) {
  ParAiortc par;
  ASSERT_TRUE(par.xlAtivo());
  Sessao s(&par);
  ASSERT_TRUE(s.xlConectar()) << s.erro;
  // Traffic still flowing while we close.
  par.xEnviar({{"cmd", "enviar"}, {"canal", "entrada"}, {"texto", "p"}, {"repetir", 200}});
  s.conexao->xFechar();
  const std::size_t recebidas = s.xnMensagens("entrada");
  // The peer hears of it (a channel ends on its side).
  EXPECT_FALSE(par.xoAguardarEvento("fechado", kEspera).is_null());
  std::string erro;
  EXPECT_FALSE(s.entrada->xlEnviarTexto("depois", erro));
  EXPECT_FALSE(erro.empty());
  EXPECT_FALSE(
      s.conexao->xlAdicionarCandidato("candidate:1 1 UDP 1 127.0.0.1 9 typ host", "x", erro));
  EXPECT_EQ(s.conexao->xoRotaRetransmitida(), std::nullopt);
  std::lock_guard<std::mutex> trava(s.registro->mutex);
  EXPECT_EQ(s.registro->mensagens["entrada"].size(), recebidas);  // nothing after our close
  EXPECT_TRUE(s.registro->fechados.empty());
}

// The end of a connection by either side, or by both at once, with messages
// still on their way both ways, leaves no error and no warning in the
// program's log: the library's reports of the association's end make one
// notice at most, a warning only for more than the sends the end cut short.
// After the far end's close our channels report closed and take nothing more
// (the screen's transmitter stops on it).
TEST(ConexaoRtcGst, EndByEitherSideLeavesNoErrorInTheLog) {
  enum Fim { peloPar, nosso, juntos };
  for (const Fim fim : {peloPar, nosso, juntos}) {
    SCOPED_TRACE(fim == peloPar ? "the far end closes"
                 : fim == nosso ? "we close"
                                : "both close at once, with our sends held in the buffer");
    const testes::MarcaLog marcaLog;
    const auto log = [&] { return marcaLog.xaTexto(); };
    {
      ParAiortc par;
      ASSERT_TRUE(par.xlAtivo());
      Sessao s(&par);
      ASSERT_TRUE(s.xlConectar()) << s.erro;
      par.xEnviar({{"cmd", "enviar"}, {"canal", "entrada"}, {"texto", "p"}, {"repetir", 200}});
      if (fim == peloPar) {
        par.xEnviar({{"cmd", "fechar"}});
        // We go on sending, as the transmitter does until it hears of the close.
        const std::string quadro = xaPadrao(20000, 7);
        const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEspera);
        std::string erro;
        while (s.video->xlAberto() && std::chrono::steady_clock::now() < limite) {
          s.video->xlEnviarBinario(quadro.data(), quadro.size(), erro);
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(s.video->xlAberto());
        EXPECT_FALSE(s.video->xlEnviarBinario(quadro.data(), quadro.size(), erro));
        // The channels may report closed (the peer's stream reset) before the
        // association's loss reaches the bus: the notice comes with the latter.
        const std::string aviso = "[info] webrtc: a outra ponta encerrou a conexão\n";
        const auto limiteAviso =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kEspera);
        while (log().find(aviso) == std::string::npos &&
               std::chrono::steady_clock::now() < limiteAviso) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_NE(log().find(aviso), std::string::npos) << log();
      }
      if (fim == juntos) {
        // Frames the far end has not taken yet wait in the SCTP buffer, and
        // its close (an abort of the association) reaches us while ours runs.
        const std::string quadro = xaPadrao(kMaximoMensagemRtc, 5);
        std::string erro;
        for (int i = 0; i < 40 && s.video->xlEnviarBinario(quadro.data(), quadro.size(), erro); ++i) {
        }
        par.xEnviar({{"cmd", "fechar"}});
      }
      s.conexao->xFechar();
    }
    const std::string texto = log();
    EXPECT_EQ(texto.find("[erro]"), std::string::npos) << texto;
    EXPECT_EQ(marcaLog.xnVezes("[aviso]"), 0u) << texto;
    // The far end's close, when ours had not begun, is told as the ordinary
    // end it is.
    const std::size_t fimPeloPar =
        marcaLog.xnVezes("[info] webrtc: a outra ponta encerrou a conexão\n");
    EXPECT_EQ(fimPeloPar, fim == peloPar ? 1u : 0u) << texto;
    EXPECT_LE(fimPeloPar + marcaLog.xnVezes("webrtc: ao encerrar"), 1u) << texto;
    EXPECT_EQ(marcaLog.xnVezes("webrtc: sctp"), 0u) << texto;
    EXPECT_EQ(marcaLog.xnVezes("did not really configure latency"), 0u) << texto;
  }
}

// The ICE source's early "could not send sticky events" is the library's own
// start, seen at many connections: it stays out of the log. The same words
// about a pad of any other element are still told.
TEST(ConexaoRtcGst, IceSourceStickyEventsWarningStaysOutOfTheLog) {
  xoFabrica();
  GstDebugCategory* pads = nullptr;
  GST_DEBUG_CATEGORY_GET(pads, "GST_PADS");
  ASSERT_NE(pads, nullptr);
  const struct {
    const char* fabrica;
    bool noLog;
  } casos[] = {{"nicesrc", false}, {"fakesrc", true}, {"appsrc", true}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.fabrica);
    GstElement* elemento = gst_element_factory_make(caso.fabrica, nullptr);
    ASSERT_NE(elemento, nullptr);
    gst_object_ref_sink(elemento);
    GstPad* pad = gst_element_get_static_pad(elemento, "src");
    ASSERT_NE(pad, nullptr);
    const testes::MarcaLog marcaLog;
    GST_CAT_WARNING_OBJECT(pads, pad, "could not send sticky events");
    GST_CAT_WARNING_OBJECT(pads, elemento, "could not send sticky events");
    gst_object_unref(pad);
    gst_object_unref(elemento);
    // About the element itself (not one of its pads) it is always told.
    EXPECT_EQ(marcaLog.xnVezes("[aviso] webrtc: GST_PADS: could not send sticky events"),
              caso.noLog ? 2u : 1u)
        << marcaLog.xaTexto();
  }
}

TEST(ConexaoRtcGst, VanishedPeerIsReportedAsDisconnectedOrFailed) {
  ParAiortc par;
  ASSERT_TRUE(par.xlAtivo());
  Sessao s(&par);
  ASSERT_TRUE(s.xlConectar()) << s.erro;
  par.xMatar();
  // Checked keepalives go every few seconds; libnice gives up 50 s after
  // the last answer.
  EXPECT_TRUE(s.registro->xlAguardar(
      [&] {
        return s.registro->xlViuEstado(EstadoRtc::desconectada) ||
               s.registro->xlViuEstado(EstadoRtc::falhou);
      },
      120000));
}

std::string xaNomeThread(std::int64_t tid) {
  std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string nome;
  std::getline(comm, nome);
  return nome;
}

// Once the connection is up its owner hears of the library's threads that
// no streaming thread's start reports: this connection's ICE agent loop and
// the SCTP stack's timer thread among them, and no streaming thread.
TEST(ConexaoRtcGst, OwnerHearsOfTheIceAndSctpThreadsOnceConnected) {
  for (const auto& [nome, auxiliar] : std::vector<std::pair<const char*, bool>>{
           {"webrtcbin3:ice", true}, {"webrtcbin12:pc", true}, {"SCTP timer", true},
           {"SCTP iterator", true}, {"nicesrc0:src", false}, {"sctpenc0:src", false},
           {"SCTP", false}, {"gmain", false}}) {
    EXPECT_EQ(rtcgst::xlThreadAuxiliar(nome), auxiliar) << nome;
  }
  ParAiortc par;
  ASSERT_TRUE(par.xlAtivo());
  auto tids = std::make_shared<std::vector<std::int64_t>>();
  auto mutex = std::make_shared<std::mutex>();
  OpcoesConexaoRtc opcoes = xoOpcoesLoopback();
  opcoes.aoThreadAuxiliar = [tids, mutex](std::int64_t tid) {
    std::lock_guard<std::mutex> trava(*mutex);
    tids->push_back(tid);
  };
  Sessao s(&par, opcoes);
  ASSERT_TRUE(s.xlConectar()) << s.erro;
  std::vector<std::string> nomes;
  const auto vistas = [&] {
    std::lock_guard<std::mutex> trava(*mutex);
    nomes.clear();
    for (std::int64_t tid : *tids) nomes.push_back(xaNomeThread(tid));
    return std::count(nomes.begin(), nomes.end(), "SCTP timer") == 1 &&
           std::any_of(nomes.begin(), nomes.end(), [](const std::string& n) {
             return n.starts_with("webrtcbin") && n.ends_with(":ice");
           });
  };
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEspera);
  while (!vistas() && std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(vistas()) << ::testing::PrintToString(nomes);
  // A thread that ended since it was reported has no name left to read.
  for (const std::string& n : nomes) EXPECT_TRUE(n.empty() || rtcgst::xlThreadAuxiliar(n)) << n;
}

// A channel its owner closes before its turn is never made: the far end
// learns of the others, in their order, and not of it, neither while the
// connection runs nor while it ends.
TEST(ConexaoRtcGst, ChannelClosedBeforeItsTurnIsNeverMade) {
  ParAiortc par;
  ASSERT_TRUE(par.xlAtivo());
  Sessao s(&par);
  ASSERT_NE(s.conexao, nullptr) << s.erro;
  auto terceiro = s.conexao->xoCriarCanal("terceiro", s.xoEventosCanal("terceiro"), s.erro);
  ASSERT_NE(terceiro, nullptr) << s.erro;
  s.video->xFechar();
  ASSERT_TRUE(s.conexao->xlIniciar(s.erro)) << s.erro;
  const json resposta = par.xoAguardarEvento("resposta", kEspera);
  ASSERT_FALSE(resposta.is_null());
  ASSERT_TRUE(s.conexao->xlDefinirResposta(resposta["sdp"], s.erro)) << s.erro;
  ASSERT_TRUE(s.registro->xlAguardar([&] { return s.registro->abertos.size() == 2; }));
  {
    std::lock_guard<std::mutex> trava(s.registro->mutex);
    EXPECT_EQ(s.registro->abertos, (std::vector<std::string>{"entrada", "terceiro"}));
  }
  std::string erro;
  ASSERT_TRUE(terceiro->xlEnviarTexto("ok", erro)) << erro;
  EXPECT_EQ(xoMensagemDoPar(par, "terceiro").value("texto", ""), "ok");
  s.conexao->xFechar();
  std::vector<std::string> doOutroLado;
  for (const json& e : par.xoTirar([](const json& e) { return e.value("ev", "") == "canal"; }))
    doOutroLado.push_back(e.value("rotulo", ""));
  EXPECT_EQ(doOutroLado, (std::vector<std::string>{"entrada", "terceiro"}));
}

// The far end stops (its process stopped: it reads nothing, acknowledges
// nothing) while we send more than its window and our SCTP buffer hold, so
// that the library's sending thread waits for room that never comes. The
// connection is failed, saying why, within the watch's time; the close
// returns at once although that thread still waits, and a second
// connection in the same process carries data.
TEST(ConexaoRtcGst, FarEndThatStopsAcknowledgingFailsAndTheCloseDoesNotWaitForIt) {
  const testes::MarcaLog marcaLog;
  ParAiortc par;
  ASSERT_TRUE(par.xlAtivo());
  {
    Sessao s(&par);
    ASSERT_TRUE(s.xlConectar()) << s.erro;
    par.xSuspender();
    struct Retomar {
      ParAiortc& par;
      ~Retomar() { par.xRetomar(); }
    } retomar{par};
    const std::string quadro = xaPadrao(kMaximoMensagemRtc, 11);
    std::string erro;
    int enviadas = 0;
    while (enviadas < 60 && s.video->xlEnviarBinario(quadro.data(), quadro.size(), erro)) ++enviadas;
    ASSERT_GE(enviadas, 20) << erro;
    EXPECT_GT(s.video->xnPendentes(), 0u);
    const auto desde = std::chrono::steady_clock::now();
    ASSERT_TRUE(s.registro->xlAguardar([&] { return s.registro->xlViuEstado(EstadoRtc::falhou); },
                                       VigiaConexaoRtc::kSemConfirmacaoDadosMs + 30000))
        << marcaLog.xaTexto();
    const double ateFalha =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - desde).count();
    std::printf("a conexão falhou %.1f s depois que a outra ponta parou\n", ateFalha);
    // Said in words: nothing acknowledged, or (when she stopped before her
    // acknowledgement of the last channel came) that channel.
    EXPECT_NE(marcaLog.xaTexto().find("[aviso] webrtc: a outra ponta não confirm"),
              std::string::npos)
        << marcaLog.xaTexto();
    EXPECT_GT(s.video->xnPendentes(), 0u);  // still held: the far end took none of it

    // The close, on a thread of the test's, so that a close that hangs
    // fails the test instead of holding it.
    std::mutex mutex;
    std::condition_variable cv;
    bool fechou = false;
    const auto inicio = std::chrono::steady_clock::now();
    std::thread fechar([&] {
      s.conexao->xFechar();
      std::lock_guard<std::mutex> trava(mutex);
      fechou = true;
      cv.notify_all();
    });
    {
      std::unique_lock<std::mutex> trava(mutex);
      if (!cv.wait_for(trava, std::chrono::seconds(60), [&] { return fechou; })) {
        std::fprintf(stderr, "FALHA: o fechamento não terminou em 60 s\n%s\n",
                     marcaLog.xaTexto().c_str());
        std::fflush(stderr);
        std::_Exit(1);
      }
    }
    fechar.join();
    const double segundos =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    std::printf("fechamento: %.2f s\n", segundos);
    // Nothing is asked of a far end that stopped answering: the close does not
    // wait for its confirmation (up to 5 s) nor for what is still leaving
    // (up to 2 s) when it answers. The close's own decision is
    // FechamentoRtc's; this is the close as a whole.
    EXPECT_LT(segundos, 3.0);
  }

  // The far end back: a second connection carries data both ways.
  Sessao outra(&par);
  ASSERT_TRUE(outra.xlConectar()) << outra.erro;
  std::string erro;
  ASSERT_TRUE(outra.entrada->xlEnviarTexto("de novo", erro)) << erro;
  EXPECT_EQ(xoMensagemDoPar(par, "entrada").value("texto", ""), "de novo");
}

// A clock whose waits end at once: the far-end watch's thread looks as
// fast as it can, so it is busy whenever the owner lets go.
class RelogioSemEspera final : public Relogio {
 public:
  std::int64_t xnAgoraMs() override { return xoRelogioSistema().xnAgoraMs(); }
  std::int64_t xnAgoraParedeSegundos() override {
    return xoRelogioSistema().xnAgoraParedeSegundos();
  }
  void xEsperar(int, const std::atomic<bool>&) override { std::this_thread::yield(); }
};

// The owner lets go of a started connection without closing it first,
// once the library is quiet (its candidates gathered: a library callback
// under way could hold the last reference too, which the interface leaves
// to the owner's xFechar): the watch's thread never holds it, so it is
// never the one to end it (its stop would wait for itself), and nothing
// crashes.
TEST(ConexaoRtcGst, LettingGoWhileTheWatchLooksDoesNotCrash) {
  RelogioSemEspera relogio;
  auto fabrica = xoFabricaRtcGst(relogio);
  for (int i = 0; i < 12; ++i) {
    auto registro = std::make_shared<Registro>();
    std::string erro;
    EventosConexaoRtc eventos;
    eventos.aoCandidato = [registro](const std::string& c, const std::string&) {
      registro->xMudar([&] { registro->candidatos.push_back(c); });
    };
    auto conexao = fabrica->xoCriar(xoOpcoesLoopback(), eventos, erro);
    ASSERT_TRUE(conexao) << erro;
    auto canal = conexao->xoCriarCanal("video", {}, erro);
    ASSERT_TRUE(canal) << erro;
    ASSERT_TRUE(conexao->xlIniciar(erro)) << erro;
    ASSERT_TRUE(registro->xlAguardar([&] { return !registro->candidatos.empty(); }));
    // Quiet: no new candidate for 200 ms.
    std::size_t vistos = 0;
    for (;;) {
      vistos = registro->candidatos.size();
      if (!registro->xlAguardar([&] { return registro->candidatos.size() != vistos; }, 200)) break;
    }
    canal.reset();
    conexao.reset();
    // Each ends in its own time, wherever its last reference went.
    ASSERT_TRUE(fabrica->xlAguardarEncerramento(30000)) << "volta " << i;
  }
}

// What a channel reports waiting is what the far end has not acknowledged:
// with the far end stopped it is every byte sent, though SCTP took most of
// them off the channel (its own buffer holds about 1 MB); once she takes
// them it is nothing. Read from webrtcbin's own SCTP elements, which the
// log would say could not be read.
TEST(ConexaoRtcGst, PendingIsWhatTheFarEndHasNotAcknowledged) {
  const testes::MarcaLog marcaLog;
  ParAiortc par;
  ASSERT_TRUE(par.xlAtivo());
  Sessao s(&par);
  ASSERT_TRUE(s.xlConectar()) << s.erro;
  std::string erro;
  ASSERT_TRUE(s.entrada->xlEnviarTexto("um", erro)) << erro;
  EXPECT_EQ(xoMensagemDoPar(par, "entrada").value("texto", ""), "um");
  // Polls a value no callback tells of.
  const auto ate = [](const std::function<bool()>& condicao, int ms) {
    const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condicao()) {
      if (std::chrono::steady_clock::now() > fim) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  };
  ASSERT_TRUE(ate([&] { return s.entrada->xnPendentes() == 0; }, 5000))
      << s.entrada->xnPendentes() << "\n" << marcaLog.xaTexto();

  par.xSuspender();
  struct Retomar {
    ParAiortc& par;
    ~Retomar() { par.xRetomar(); }
  } retomar{par};
  const std::string quadro = xaPadrao(kMaximoMensagemRtc, 5);
  const int n = 24;  // about 1.5 MB: more than SCTP's own buffer takes
  for (int i = 0; i < n; ++i)
    ASSERT_TRUE(s.video->xlEnviarBinario(quadro.data(), quadro.size(), erro)) << erro;
  const std::uint64_t total = std::uint64_t{n} * quadro.size();
  // However much SCTP takes in meanwhile, none of it is acknowledged.
  EXPECT_FALSE(ate([&] { return s.video->xnPendentes() < total; }, 1500))
      << s.video->xnPendentes() << " de " << total;
  par.xRetomar();
  EXPECT_TRUE(ate([&] { return s.video->xnPendentes() == 0; }, kEspera))
      << s.video->xnPendentes();
  EXPECT_EQ(marcaLog.xaTexto().find("confirmações do SCTP não podem ser lidas"), std::string::npos)
      << marcaLog.xaTexto();
}

TEST(ConexaoRtcGst, FiftyOpenCloseCyclesLeaveNoThreadBehind) {
  const int antes = [] {
    Sessao s(nullptr, xoOpcoesLoopback(), true);
    std::string erro;
    EXPECT_TRUE(s.conexao && s.conexao->xlIniciar(erro)) << erro;
    s.registro->xlAguardar([&] { return !s.registro->candidatos.empty(); });
    return 0;
  }();
  (void)antes;
  const int base = xnThreads();
  for (int i = 0; i < 50; ++i) {
    Sessao s(nullptr, xoOpcoesLoopback(), i % 2 == 0);
    std::string erro;
    ASSERT_TRUE(s.conexao && s.conexao->xlIniciar(erro)) << erro;
    ASSERT_TRUE(s.registro->xlAguardar([&] { return !s.registro->candidatos.empty(); }));
    s.conexao->xFechar();
  }
  EXPECT_TRUE(xoFabrica()->xlAguardarEncerramento(5000));
  // GLib keeps a few pool threads for a while; nothing may grow with the cycles.
  EXPECT_LE(xnThreads(), base + 4);
}

TEST(ConexaoRtcGst, RelayOnlyThroughTurnOnLoopback) {
  const char* turn = std::getenv("SUPORTE_TESTES_TURN");
  if (!turn || !*turn) GTEST_SKIP() << "sem servidor TURN de teste (SUPORTE_TESTES_TURN)";
  ParAiortc par;
  ASSERT_TRUE(par.xlAtivo());
  OpcoesConexaoRtc opcoes = xoOpcoesLoopback();
  opcoes.somenteRetransmissao = true;
  EnderecoIce servidor;
  servidor.turn = true;
  servidor.host = "127.0.0.1";
  servidor.porta = static_cast<uint16_t>(std::atoi(turn));
  servidor.usuario = "suporte";
  servidor.credencial = "s3nha/c@m%+=";
  opcoes.configuracao.servidoresIce.push_back(servidor);
  Sessao s(&par, opcoes);
  ASSERT_TRUE(s.xlConectar()) << s.erro;
  {
    std::lock_guard<std::mutex> trava(s.registro->mutex);
    for (const std::string& c : s.registro->candidatos)
      EXPECT_NE(c.find(" typ relay"), std::string::npos) << c;
  }
  EXPECT_EQ(s.conexao->xoRotaRetransmitida(), std::optional<bool>(true));
  std::string erro;
  ASSERT_TRUE(s.entrada->xlEnviarTexto("pelo TURN", erro)) << erro;
  EXPECT_EQ(xoMensagemDoPar(par, "entrada").value("texto", ""), "pelo TURN");
}

TEST(ConexaoRtcGst, ServerAddressesAsTheLibraryTakesThem) {
  EnderecoIce e;
  e.host = "::1";
  e.porta = 3478;
  EXPECT_EQ(xaUriStunGst(e), "stun://[::1]:3478");
  e.turn = true;
  e.host = "turn.example.com";
  e.porta = 3479;
  e.usuario = "1700000000:cliente";
  e.credencial = "a/b+c=@ é";
  EXPECT_EQ(xaUriTurnGst(e),
            "turn://1700000000%3Acliente:a%2Fb%2Bc%3D%40%20%C3%A9@turn.example.com:3479");
}

// The elements the library made, by factory name, as its factory logs them.
std::mutex mutexCriados;
std::set<std::string> criados;

void xAoLogFabricaGst(GstDebugCategory* categoria, GstDebugLevel, const gchar*, const gchar*,
                      gint, GObject*, GstDebugMessage* mensagem, gpointer) {
  if (std::string(gst_debug_category_get_name(categoria)) != "GST_ELEMENT_FACTORY") return;
  const char* texto = gst_debug_message_get(mensagem);
  if (texto == nullptr) return;
  const std::string linha = texto;
  const std::string marca = "creating element \"";
  const std::size_t inicio = linha.find(marca);
  if (inicio == std::string::npos) return;
  const std::size_t fim = linha.find('"', inicio + marca.size());
  if (fim == std::string::npos) return;
  std::lock_guard<std::mutex> trava(mutexCriados);
  criados.insert(linha.substr(inicio + marca.size(), fim - inicio - marca.size()));
}

// Every element a call makes (ours and webrtcbin's inside: channels, the
// audio track, DTLS, ICE) is in the table the start checks, so a missing
// package is always named; here all of them are installed.
TEST(ConexaoRtcGst, EveryElementOfACallIsInTheCheckedTable) {
  std::string falta;
  ASSERT_TRUE(xoFabrica()->xlConferirElementos(falta)) << falta;
  gst_debug_set_active(TRUE);
  gst_debug_set_threshold_for_name("GST_ELEMENT_FACTORY", GST_LEVEL_INFO);
  gst_debug_add_log_function(&xAoLogFabricaGst, nullptr, nullptr);
  {
    ParAiortc par;
    ASSERT_TRUE(par.xlAtivo());
    Sessao s(&par, xoOpcoesLoopback(), true);
    ASSERT_NE(s.faixa, nullptr) << s.erro;
    ASSERT_TRUE(s.xlConectar()) << s.erro;
    ASSERT_TRUE(s.registro->xlAguardar([&] { return s.faixa->xlAberta(); }));
  }
  gst_debug_remove_log_function(&xAoLogFabricaGst);
  std::set<std::string> tabela;
  for (const ElementoMidia& e : xoElementosMidia()) tabela.insert(e.elemento);
  std::lock_guard<std::mutex> trava(mutexCriados);
  EXPECT_TRUE(criados.count("webrtcbin") && criados.count("nicesrc")) << "o registro mudou?";
  for (const std::string& nome : criados) EXPECT_TRUE(tabela.count(nome)) << nome;
}

TEST(ConexaoRtcGst, DescriptionNamesTheStack) {
  EXPECT_EQ(xoFabrica()->xaDescricao().rfind("GStreamer 1.", 0), 0u) << xoFabrica()->xaDescricao();
}

}  // namespace
}  // namespace vantor
