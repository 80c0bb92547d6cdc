#include "voz/FilaRecepcaoVoz.h"

#include <gtest/gtest.h>
#include <opus.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace vantor {
namespace {

constexpr int kBloco = FilaRecepcaoVoz::kAmostrasBloco;
using Bloco = std::vector<float>;
using Pacote = std::vector<uint8_t>;

// A voice-like test signal: a 140 Hz fundamental with falling harmonics,
// its loudness swinging at 3 Hz.
float xdSinal(int n) {
  const double t = n / 48000.0;
  double v = 0.0;
  for (int h = 1; h <= 8; ++h) v += std::sin(2 * std::numbers::pi * 140.0 * h * t + h) / h;
  return static_cast<float>(0.25 * v * (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 3.0 * t)));
}

// Opus packets of 20 ms each, encoded once with in-band FEC the way a voice
// peer sends them.
const std::vector<Pacote>& xoPacotesOpus() {
  static const std::vector<Pacote> pacotes = [] {
    int erro = 0;
    OpusEncoder* codificador = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &erro);
    EXPECT_EQ(erro, OPUS_OK);
    opus_encoder_ctl(codificador, OPUS_SET_BITRATE(32000));
    opus_encoder_ctl(codificador, OPUS_SET_INBAND_FEC(1));
    opus_encoder_ctl(codificador, OPUS_SET_PACKET_LOSS_PERC(20));
    opus_encoder_ctl(codificador, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    std::vector<Pacote> lista;
    std::vector<float> quadro(kBloco);
    uint8_t saida[1500];
    for (int p = 0; p < 120; ++p) {
      for (int i = 0; i < kBloco; ++i) quadro[i] = xdSinal(p * kBloco + i);
      const int n = opus_encode_float(codificador, quadro.data(), kBloco, saida, sizeof saida);
      EXPECT_GT(n, 0);
      lista.emplace_back(saida, saida + n);
    }
    opus_encoder_destroy(codificador);
    return lista;
  }();
  return pacotes;
}

// What a plain decoder makes of packets 0 .. n-1 in order, one block each.
std::vector<Bloco> xoReferencia(int n) {
  int erro = 0;
  OpusDecoder* decodificador = opus_decoder_create(48000, 1, &erro);
  std::vector<Bloco> blocos;
  for (int p = 0; p < n; ++p) {
    const Pacote& pacote = xoPacotesOpus()[p];
    Bloco bloco(FilaRecepcaoVoz::kAmostrasMaximas);
    const int obtidas =
        opus_decode_float(decodificador, pacote.data(), static_cast<opus_int32>(pacote.size()),
                          bloco.data(), FilaRecepcaoVoz::kAmostrasMaximas, 0);
    EXPECT_EQ(obtidas, kBloco);
    bloco.resize(kBloco);
    blocos.push_back(bloco);
  }
  opus_decoder_destroy(decodificador);
  return blocos;
}

struct OpcoesRtp {
  int tipo = 111;
  int versao = 2;
  int csrcs = 0;
  int palavrasExtensao = -1;  // -1: no extension
  int preenchimento = 0;      // padding bytes, the last one holding the count
  bool marcador = false;
};

Pacote xoRtp(uint16_t seq, const Pacote& carga, const OpcoesRtp& o = {}) {
  Pacote rtp;
  const bool extensao = o.palavrasExtensao >= 0;
  rtp.push_back(static_cast<uint8_t>((o.versao << 6) | (o.preenchimento ? 0x20 : 0) |
                                     (extensao ? 0x10 : 0) | o.csrcs));
  rtp.push_back(static_cast<uint8_t>((o.marcador ? 0x80 : 0) | o.tipo));
  rtp.push_back(static_cast<uint8_t>(seq >> 8));
  rtp.push_back(static_cast<uint8_t>(seq & 0xFF));
  const uint32_t carimbo = seq * 960u;
  for (int s = 24; s >= 0; s -= 8) rtp.push_back(static_cast<uint8_t>(carimbo >> s));
  for (uint8_t b : {0x12, 0x34, 0x56, 0x78}) rtp.push_back(b);  // SSRC
  for (int c = 0; c < o.csrcs * 4; ++c) rtp.push_back(0xCC);
  if (extensao) {
    for (uint8_t b : {0xBE, 0xDE}) rtp.push_back(b);
    rtp.push_back(static_cast<uint8_t>(o.palavrasExtensao >> 8));
    rtp.push_back(static_cast<uint8_t>(o.palavrasExtensao & 0xFF));
    for (int c = 0; c < o.palavrasExtensao * 4; ++c) rtp.push_back(0xEE);
  }
  rtp.insert(rtp.end(), carga.begin(), carga.end());
  for (int c = 1; c < o.preenchimento; ++c) rtp.push_back(0);
  if (o.preenchimento) rtp.push_back(static_cast<uint8_t>(o.preenchimento));
  return rtp;
}

class FilaTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string erro;
    ASSERT_TRUE(fila.xlIniciar(111, erro)) << erro;
  }

  // Hands packet p of the encoded stream to the queue under sequence number seq.
  void xEnviar(int p, uint16_t seq) { xEnviarBytes(xoRtp(seq, xoPacotesOpus()[p])); }
  void xEnviarBytes(const Pacote& rtp) {
    fila.xReceberRtp(rtp.data(), static_cast<uint32_t>(rtp.size()));
  }

  Bloco xoLer() {
    Bloco bloco(kBloco, 7.0f);
    fila.xLer20ms(bloco.data());
    return bloco;
  }

  FilaRecepcaoVoz fila;
};

bool xlSilencio(const Bloco& b) {
  for (float v : b)
    if (v != 0.0f) return false;
  return true;
}

// Energy of (a - b) relative to the energy of b, in dB.
double xdErroDb(const Bloco& a, const Bloco& b) {
  double erro = 0.0, sinal = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    erro += (a[i] - b[i]) * (a[i] - b[i]);
    sinal += b[i] * b[i];
  }
  return 10.0 * std::log10(erro / sinal);
}

TEST(FilaRecepcaoVoz, IniciarRecusaTipoDePayloadForaDoRtp) {
  FilaRecepcaoVoz fila;
  std::string erro;
  EXPECT_FALSE(fila.xlIniciar(128, erro));
  EXPECT_NE(erro.find("128"), std::string::npos);
  erro.clear();
  EXPECT_FALSE(fila.xlIniciar(-1, erro));
  EXPECT_FALSE(erro.empty());
  // Starting again replaces the decoder without leaking the first one.
  EXPECT_TRUE(fila.xlIniciar(111, erro));
  EXPECT_TRUE(fila.xlIniciar(96, erro));
}

TEST(FilaRecepcaoVoz, SemDecodificadorLeituraEhSilencioEContagemSegue) {
  FilaRecepcaoVoz fila;
  for (int p = 0; p < 5; ++p) {
    const Pacote rtp = xoRtp(static_cast<uint16_t>(p), xoPacotesOpus()[p]);
    fila.xReceberRtp(rtp.data(), static_cast<uint32_t>(rtp.size()));
  }
  Bloco bloco(kBloco, 7.0f);
  fila.xLer20ms(bloco.data());
  EXPECT_TRUE(xlSilencio(bloco));
  const EstatisticaRecepcao e = fila.xoEstatistica();
  EXPECT_EQ(e.recebidos, 5u);
  EXPECT_EQ(e.silencios, 1u);
  EXPECT_EQ(e.decodificados, 0u);
}

TEST(FilaRecepcaoVoz, CabecalhosRtpAceitosERecusados) {
  const Pacote& carga = xoPacotesOpus()[0];
  struct Caso {
    const char* nome;
    Pacote rtp;
    bool aceito;
  };
  auto cortado = [&](Pacote p, std::size_t n) {
    p.resize(n);
    return p;
  };
  Pacote preenchimentoExcessivo = xoRtp(1, carga, {.preenchimento = 1});
  preenchimentoExcessivo.back() = 255;  // more padding than the packet holds
  Pacote preenchimentoLevaTudo = xoRtp(1, {0x01}, {.preenchimento = 1});
  preenchimentoLevaTudo.back() = 2;  // the one payload byte is padding too
  Pacote extensaoMaiorQueOPacote = xoRtp(1, {}, {.palavrasExtensao = 0});
  extensaoMaiorQueOPacote[14] = 0x40;  // claims 16,384 extension words
  const std::vector<Caso> casos = {
      {"simples", xoRtp(1, carga), true},
      {"marcador ignorado", xoRtp(1, carga, {.marcador = true}), true},
      {"CSRCs, extensão e preenchimento",
       xoRtp(1, carga, {.csrcs = 3, .palavrasExtensao = 2, .preenchimento = 4}), true},
      {"menos de 12 bytes", cortado(xoRtp(1, carga), 11), false},
      {"versão 1", xoRtp(1, carga, {.versao = 1}), false},
      {"versão 3", xoRtp(1, carga, {.versao = 3}), false},
      {"outro tipo de payload", xoRtp(1, carga, {.tipo = 0}), false},
      {"só cabeçalho", xoRtp(1, {}), false},
      {"CSRCs além do fim", cortado(xoRtp(1, carga, {.csrcs = 15}), 40), false},
      {"extensão sem cabeçalho completo", cortado(xoRtp(1, carga, {.palavrasExtensao = 1}), 15),
       false},
      {"extensão maior que o pacote", extensaoMaiorQueOPacote, false},
      {"preenchimento maior que o pacote", preenchimentoExcessivo, false},
      {"preenchimento leva toda a carga", preenchimentoLevaTudo, false},
      {"carga de um byte e preenchimento", xoRtp(1, {0x01}, {.preenchimento = 1}), true},
  };
  for (const Caso& caso : casos) {
    FilaRecepcaoVoz propria;
    std::string erro;
    ASSERT_TRUE(propria.xlIniciar(111, erro));
    propria.xReceberRtp(caso.rtp.data(), static_cast<uint32_t>(caso.rtp.size()));
    EXPECT_EQ(propria.xoEstatistica().recebidos, caso.aceito ? 1u : 0u) << caso.nome;
  }
}

TEST_F(FilaTeste, CargaSaiIgualComCsrcsExtensaoEPreenchimento) {
  FilaRecepcaoVoz simples;
  std::string erro;
  ASSERT_TRUE(simples.xlIniciar(111, erro));
  for (int p = 0; p < 6; ++p) {
    const Pacote a = xoRtp(static_cast<uint16_t>(p), xoPacotesOpus()[p]);
    simples.xReceberRtp(a.data(), static_cast<uint32_t>(a.size()));
    xEnviarBytes(
        xoRtp(static_cast<uint16_t>(p), xoPacotesOpus()[p],
              {.csrcs = 2, .palavrasExtensao = 3, .preenchimento = 5, .marcador = p == 0}));
  }
  for (int p = 0; p < 6; ++p) {
    Bloco a(kBloco);
    simples.xLer20ms(a.data());
    ASSERT_EQ(xoLer(), a) << "bloco " << p;
  }
  EXPECT_EQ(fila.xoEstatistica().decodificados, 6u);
}

TEST_F(FilaTeste, EsperaOAlvoAntesDeTocar) {
  const auto referencia = xoReferencia(4);
  xEnviar(0, 500);
  xEnviar(1, 501);
  EXPECT_TRUE(xlSilencio(xoLer()));
  EXPECT_TRUE(xlSilencio(xoLer()));
  EstatisticaRecepcao e = fila.xoEstatistica();
  EXPECT_EQ(e.silencios, 2u);
  EXPECT_EQ(e.bufferMs, 40);
  EXPECT_EQ(e.alvoMs, 60);

  xEnviar(2, 502);
  EXPECT_EQ(xoLer(), referencia[0]);
  xEnviar(3, 503);
  EXPECT_EQ(xoLer(), referencia[1]);
  e = fila.xoEstatistica();
  EXPECT_EQ(e.decodificados, 2u);
  EXPECT_EQ(e.silencios, 2u);
  EXPECT_EQ(e.bufferMs, 40);
  EXPECT_EQ(e.perdidos, 0u);
}

TEST_F(FilaTeste, SequenciaAtravessaAVoltaDos16Bits) {
  const int n = 7;
  const auto referencia = xoReferencia(n);
  // 65533, 65534, 65535, 0, 1, 2, 3 with 65535 and 1 arriving after the next
  // one; seven stored at once stay below the depth that makes the queue skip.
  const std::vector<int> ordem = {0, 1, 3, 2, 5, 4, 6};
  for (int p : ordem) xEnviar(p, static_cast<uint16_t>(65533 + p));
  for (int p = 0; p < n; ++p) ASSERT_EQ(xoLer(), referencia[p]) << "bloco " << p;
  const EstatisticaRecepcao e = fila.xoEstatistica();
  EXPECT_EQ(e.decodificados, static_cast<uint64_t>(n));
  EXPECT_EQ(e.perdidos, 0u);
  EXPECT_EQ(e.ocultados + e.recuperadosFec + e.atrasados, 0u);
}

TEST_F(FilaTeste, PerdaContadaAtravesDaVolta) {
  // 65534, 65535, (0 lost), 1, 2: the lost one sits between the wrap.
  for (int p : {0, 1, 3, 4}) xEnviar(p, static_cast<uint16_t>(65534 + p));
  EstatisticaRecepcao e = fila.xoEstatistica();
  EXPECT_EQ(e.perdidos, 1u);
  // A packet from "before" 65534 by a small step extends the span downwards.
  xEnviar(5, 65530);
  e = fila.xoEstatistica();
  EXPECT_EQ(e.recebidos, 5u);
  EXPECT_EQ(e.perdidos, 4u);  // 65531 .. 65533 and 0
}

// A packet stored far below the highest number still counts as received:
// only the numbers between the two are lost.
TEST(FilaRecepcaoVoz, PacoteGuardadoMuitoAbaixoDoMaiorContaComoRecebido) {
  struct Caso {
    uint16_t primeiro, segundo;
    uint64_t perdidos;
  };
  const Caso casos[] = {
      {0, 40000, 25535},     // a step forward above 32,767 is read as backwards
      {3000, 1000, 1999},    // a plain step back of 2,000
      {0, 65536 - 1024, 1023},  // the first number below the counting window
  };
  for (const Caso& c : casos) {
    FilaRecepcaoVoz fila;
    std::string erro;
    ASSERT_TRUE(fila.xlIniciar(111, erro)) << erro;
    for (uint16_t seq : {c.primeiro, c.segundo}) {
      const Pacote rtp = xoRtp(seq, xoPacotesOpus()[0]);
      fila.xReceberRtp(rtp.data(), static_cast<uint32_t>(rtp.size()));
    }
    const EstatisticaRecepcao e = fila.xoEstatistica();
    EXPECT_EQ(e.recebidos, 2u) << c.primeiro << " e " << c.segundo;
    EXPECT_EQ(e.perdidos, c.perdidos) << c.primeiro << " e " << c.segundo;
  }
}

TEST_F(FilaTeste, DuplicadoGuardadoContaSoComoRecebido) {
  const auto referencia = xoReferencia(3);
  for (int p : {0, 1, 1, 2, 0}) xEnviar(p, static_cast<uint16_t>(10 + p));
  for (int p = 0; p < 3; ++p) EXPECT_EQ(xoLer(), referencia[p]);
  const EstatisticaRecepcao e = fila.xoEstatistica();
  EXPECT_EQ(e.recebidos, 5u);
  EXPECT_EQ(e.decodificados, 3u);
  EXPECT_EQ(e.perdidos, 0u);
  EXPECT_EQ(e.atrasados, 0u);
}

TEST_F(FilaTeste, PerdaOcultacaoFecEAtrasado) {
  const auto referencia = xoReferencia(7);
  for (int p : {0, 1, 2, 5, 6}) xEnviar(p, static_cast<uint16_t>(p));
  for (int p = 0; p < 3; ++p) EXPECT_EQ(xoLer(), referencia[p]);
  xoLer();  // turn 3: neither 3 nor 4 stored, 5 is: concealed
  EstatisticaRecepcao e = fila.xoEstatistica();
  EXPECT_EQ(e.ocultados, 1u);
  EXPECT_EQ(e.recuperadosFec, 0u);
  xoLer();  // turn 4: from 5's FEC data; 5 stays for its own turn
  e = fila.xoEstatistica();
  EXPECT_EQ(e.recuperadosFec, 1u);
  EXPECT_EQ(e.bufferMs, 40);
  xoLer();
  xoLer();
  e = fila.xoEstatistica();
  EXPECT_EQ(e.decodificados, 5u);
  EXPECT_EQ(e.perdidos, 2u);

  // 3 turns up after its turn: late, dropped, no longer counted as lost.
  xEnviar(3, 3);
  e = fila.xoEstatistica();
  EXPECT_EQ(e.atrasados, 1u);
  EXPECT_EQ(e.recebidos, 6u);
  EXPECT_EQ(e.perdidos, 1u);
  EXPECT_EQ(e.bufferMs, 0);

  // Late copies of played packets are late, but were counted once already:
  // 4 is still lost. The same for a second copy of the late 3.
  for (int i = 0; i < 5; ++i) xEnviar(0, 0);
  xEnviar(3, 3);
  e = fila.xoEstatistica();
  EXPECT_EQ(e.atrasados, 7u);
  EXPECT_EQ(e.recebidos, 12u);
  EXPECT_EQ(e.perdidos, 1u);
}

TEST_F(FilaTeste, FecRecuperaMelhorQueOcultacao) {
  const int n = 60, perdido = 40;
  const auto referencia = xoReferencia(n);
  // Same stream twice: once without packet 40 (its turn comes from 41's FEC
  // data), once without 39 and 40 (turn 39 concealed, 40 from FEC).
  FilaRecepcaoVoz semUm, semDois;
  std::string erro;
  ASSERT_TRUE(semUm.xlIniciar(111, erro));
  ASSERT_TRUE(semDois.xlIniciar(111, erro));
  std::vector<Bloco> blocosUm, blocosDois;
  for (int p = 0; p < n; ++p) {
    const Pacote rtp = xoRtp(static_cast<uint16_t>(p), xoPacotesOpus()[p]);
    if (p != perdido) semUm.xReceberRtp(rtp.data(), static_cast<uint32_t>(rtp.size()));
    if (p != perdido && p != perdido - 1)
      semDois.xReceberRtp(rtp.data(), static_cast<uint32_t>(rtp.size()));
    if (p >= 2) {  // three stored before the first read, then one in, one out
      Bloco a(kBloco), b(kBloco);
      semUm.xLer20ms(a.data());
      semDois.xLer20ms(b.data());
      blocosUm.push_back(a);
      blocosDois.push_back(b);
    }
  }
  EXPECT_EQ(semUm.xoEstatistica().recuperadosFec, 1u);
  const EstatisticaRecepcao d = semDois.xoEstatistica();
  EXPECT_EQ(d.recuperadosFec, 1u);
  EXPECT_EQ(d.ocultados, 1u);
  EXPECT_EQ(blocosUm[perdido - 1], referencia[perdido - 1]);
  const double erroFec = xdErroDb(blocosUm[perdido], referencia[perdido]);
  const double erroOcultado = xdErroDb(blocosDois[perdido - 1], referencia[perdido - 1]);
  EXPECT_LT(erroFec, -20.0);
  EXPECT_LT(erroFec, erroOcultado - 10.0);
  // The packet after the gap is decoded in its own turn.
  EXPECT_LT(xdErroDb(blocosUm[perdido + 1], referencia[perdido + 1]), -20.0);
}

TEST_F(FilaTeste, TresFaltasSeguidasVoltamABufferizarComAlvoMaior) {
  for (int p = 0; p < 3; ++p) xEnviar(p, static_cast<uint16_t>(p));
  for (int p = 0; p < 3; ++p) EXPECT_FALSE(xlSilencio(xoLer()));
  EXPECT_FALSE(xlSilencio(xoLer()));  // concealed
  EXPECT_FALSE(xlSilencio(xoLer()));  // concealed
  EXPECT_TRUE(xlSilencio(xoLer()));   // third empty turn: buffering again
  EstatisticaRecepcao e = fila.xoEstatistica();
  EXPECT_EQ(e.ocultados, 2u);
  EXPECT_EQ(e.silencios, 1u);
  EXPECT_EQ(e.alvoMs, 80);

  // Playout restarts at the lowest stored packet once four are stored.
  for (int p = 10; p < 13; ++p) xEnviar(p, static_cast<uint16_t>(p));
  EXPECT_TRUE(xlSilencio(xoLer()));
  xEnviar(13, 13);
  xoLer();
  e = fila.xoEstatistica();
  EXPECT_EQ(e.decodificados, 4u);
  EXPECT_EQ(e.silencios, 2u);
  EXPECT_EQ(e.atrasados, 0u);
  EXPECT_EQ(e.perdidos, 7u);  // 3 .. 9
}

TEST_F(FilaTeste, AlvoSobeAte160msENaoPassa) {
  int seq = 0;
  for (int rodada = 0; rodada < 8; ++rodada) {
    const int alvo = 3 + std::min(rodada, 5);
    for (int p = 0; p < alvo; ++p) xEnviar(p, static_cast<uint16_t>(seq++));
    while (!xlSilencio(xoLer())) {
    }
    EXPECT_EQ(fila.xoEstatistica().alvoMs, std::min(alvo + 1, 8) * 20) << "rodada " << rodada;
  }
}

TEST_F(FilaTeste, AlvoDesceUmPacoteACada30sSemRebuffer) {
  // One rebuffer raises the target to 4 packets; 1,500 blocks of steady audio
  // bring it back to 3.
  for (int p = 0; p < 3; ++p) xEnviar(p, static_cast<uint16_t>(p));
  while (!xlSilencio(xoLer())) {
  }
  ASSERT_EQ(fila.xoEstatistica().alvoMs, 80);
  int seq = 100;
  for (int p = 0; p < 4; ++p) xEnviar(p, static_cast<uint16_t>(seq++));
  for (int i = 0; i < 1499; ++i) {
    xEnviar(4 + i % 100, static_cast<uint16_t>(seq++));
    xoLer();
  }
  EXPECT_EQ(fila.xoEstatistica().alvoMs, 80);
  xEnviar(0, static_cast<uint16_t>(seq++));
  xoLer();
  const EstatisticaRecepcao e = fila.xoEstatistica();
  EXPECT_EQ(e.alvoMs, 60);
  EXPECT_EQ(e.silencios, 1u);
  EXPECT_EQ(e.ocultados, 2u);
  EXPECT_EQ(e.saltados, 0u);
}

TEST_F(FilaTeste, AtrasoAcumuladoDescartaUmPacotePorLeitura) {
  const auto referencia = xoReferencia(10);
  for (int p = 0; p < 10; ++p) xEnviar(p, static_cast<uint16_t>(p));
  EXPECT_EQ(fila.xoEstatistica().bufferMs, 200);
  // 9 - 0 >= 3 + 4: 0 skipped, 1 played; 9 - 2 >= 7: 2 skipped, 3 played;
  // 9 - 4 < 7: 4 played with nothing skipped.
  xoLer();
  xoLer();
  xoLer();
  const EstatisticaRecepcao e = fila.xoEstatistica();
  EXPECT_EQ(e.saltados, 2u);
  EXPECT_EQ(e.decodificados, 3u);
  EXPECT_EQ(e.perdidos, 0u);
  EXPECT_EQ(e.bufferMs, 100);
}

TEST_F(FilaTeste, EnxurradaFicaNoLimiteDescartandoOsMaisAntigos) {
  // Ten thousand packets without a single read: only the newest second stays.
  for (int i = 0; i < 10000; ++i) xEnviar(i % 100, static_cast<uint16_t>(i));
  EstatisticaRecepcao e = fila.xoEstatistica();
  EXPECT_EQ(e.recebidos, 10000u);
  EXPECT_EQ(e.bufferMs, static_cast<int32_t>(FilaRecepcaoVoz::kMaxPacotes * 20));
  EXPECT_EQ(e.saltados, 10000u - FilaRecepcaoVoz::kMaxPacotes);
  EXPECT_EQ(e.perdidos, 0u);

  // Playout starts at the oldest packet kept; an older one is now late.
  xoLer();
  xEnviar(0, static_cast<uint16_t>(10000 - FilaRecepcaoVoz::kMaxPacotes - 1));
  e = fila.xoEstatistica();
  EXPECT_EQ(e.atrasados, 1u);

  // While playing, a flood several times faster than real time stays bounded.
  for (int i = 10000; i < 20000; ++i) {
    xEnviar(i % 100, static_cast<uint16_t>(i));
    if (i % 5 == 0) xoLer();
    ASSERT_LE(fila.xoEstatistica().bufferMs,
              static_cast<int32_t>(FilaRecepcaoVoz::kMaxPacotes * 20) + 120);
  }
}

// Sender and playback on one settable clock, in milliseconds: packet k of
// the stream arrives at chegada(k), and the playback reads every 20 ms
// except while it is stalled (a stalled sound server asks for nothing, and
// asks for no more than usual afterwards).
struct FilaNoTempo {
  FilaNoTempo() {
    std::string erro;
    EXPECT_TRUE(fila.xlIniciar(111, erro)) << erro;
  }

  void xAvancarAte(int64_t ate) {
    for (; agora < ate; agora += 20) {
      while (chegada(proximo) <= agora) {
        const Pacote rtp = xoRtp(static_cast<uint16_t>(proximo), xoPacotesOpus()[proximo % 120]);
        fila.xReceberRtp(rtp.data(), static_cast<uint32_t>(rtp.size()));
        ++proximo;
      }
      if (agora < paradaDe || agora >= paradaAte) {
        Bloco bloco(kBloco);
        fila.xLer20ms(bloco.data());
      }
    }
  }

  FilaRecepcaoVoz fila;
  std::function<int64_t(int)> chegada = [](int k) { return 20 * k + 5; };
  int64_t agora = 0;
  int proximo = 0;
  int64_t paradaDe = -1, paradaAte = -1;  // no reads in [paradaDe, paradaAte)
};

TEST(FilaRecepcaoVoz, DepoisDeUmaParadaDaReproducaoVoltaAoAlvo) {
  for (const int64_t parada : {60, 200, 400, 900}) {
    SCOPED_TRACE("parada de " + std::to_string(parada) + " ms");
    FilaNoTempo t;
    t.paradaDe = 2010;
    t.paradaAte = t.paradaDe + parada;
    t.xAvancarAte(2000);
    const EstatisticaRecepcao antes = t.fila.xoEstatistica();
    ASSERT_EQ(antes.saltados, 0u);
    ASSERT_EQ(antes.alvoMs, 60);

    t.xAvancarAte(t.paradaAte);
    EXPECT_GE(t.fila.xoEstatistica().bufferMs, antes.bufferMs + parada - 20);
    // Back within one packet of the depth it had, within two windows of
    // watching, having dropped only what the stall piled up, and staying
    // there.
    const auto saltados = static_cast<uint64_t>(parada / 20 - 1);
    t.xAvancarAte(t.paradaAte + 1500);
    EstatisticaRecepcao depois = t.fila.xoEstatistica();
    EXPECT_EQ(depois.bufferMs, antes.bufferMs + 20);
    EXPECT_EQ(depois.saltados, saltados);
    t.xAvancarAte(t.paradaAte + 6000);
    depois = t.fila.xoEstatistica();
    EXPECT_EQ(depois.bufferMs, antes.bufferMs + 20);
    EXPECT_EQ(depois.saltados, saltados);
    EXPECT_EQ(depois.ocultados, 0u);
    EXPECT_EQ(depois.silencios, antes.silencios);
    EXPECT_EQ(depois.alvoMs, 60);
  }
}

TEST(FilaRecepcaoVoz, AtrasosQueVaoEVoltamNaoSaoDrenados) {
  // Every seventh packet comes 50 ms late, together with the next ones: the
  // depth the target keeps is needed, nothing is dropped and nothing missed.
  FilaNoTempo t;
  t.chegada = [](int k) { return 20 * k + 5 + (k % 7 == 3 ? 50 : 0); };
  t.xAvancarAte(20000);
  const EstatisticaRecepcao e = t.fila.xoEstatistica();
  EXPECT_EQ(e.saltados, 0u);
  EXPECT_EQ(e.ocultados, 0u);
  EXPECT_EQ(e.alvoMs, 60);
  EXPECT_GE(e.decodificados, 990u);
}

TEST_F(FilaTeste, NivelDoQueFoiLidoDesdeAUltimaEstatistica) {
  EXPECT_EQ(fila.xoEstatistica().nivelDb, -100.0);
  xoLer();  // silence while buffering
  EXPECT_EQ(fila.xoEstatistica().nivelDb, -100.0);

  for (int p = 0; p < 6; ++p) xEnviar(p, static_cast<uint16_t>(p));
  double soma = 0.0;
  for (int p = 0; p < 4; ++p)
    for (float v : xoLer()) soma += static_cast<double>(v) * v;
  const double esperado = 10.0 * std::log10(soma / (4.0 * kBloco));
  EXPECT_NEAR(fila.xoEstatistica().nivelDb, esperado, 1e-9);
  EXPECT_GT(esperado, -30.0);
  EXPECT_EQ(fila.xoEstatistica().nivelDb, -100.0);
}

}  // namespace
}  // namespace vantor
