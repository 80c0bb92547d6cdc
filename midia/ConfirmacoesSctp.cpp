/*
 * Keeps a per-stream account of bytes handed in, first sent and acknowledged, by reading SCTP
 * packets in both directions. A packet goes through the parser, then a port check, then the
 * accounting: outgoing data is queued in emVoo, and an incoming cumulative TSN takes entries off
 * its front and credits their streams. A message must be reported through xEntregue before the
 * packets that carry it reach xlSaindo, or the checks there fail. The first failure is kept in
 * erro, after which both packet methods return false at once.
 */
#include "midia/ConfirmacoesSctp.h"

namespace vantor {

namespace {

constexpr std::uint8_t kData = 0;
constexpr std::uint8_t kSack = 3;
constexpr std::uint8_t kNrSack = 16;
constexpr std::uint8_t kIData = 64;

std::uint16_t xn16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t xn32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

}  // namespace

bool xlTsnDepois(std::uint32_t a, std::uint32_t b) {
  // The unsigned difference wraps, so its sign gives the order across the wrap: 2 comes after
  // 0xFFFFFFFF, as 2 - 0xFFFFFFFF is 3.
  return static_cast<std::int32_t>(a - b) > 0;
}

bool xlLerPacoteSctp(const std::uint8_t* dados, std::size_t tamanho, PacoteSctp& pacote,
                     std::string& erro) {
  pacote = {};
  // The 12 bytes of common header plus the 4 of one chunk header are the least accepted.
  if (dados == nullptr || tamanho < 16) {
    erro = "pacote SCTP de " + std::to_string(tamanho) + " bytes";
    return false;
  }
  pacote.portaOrigem = xn16(dados);
  pacote.portaDestino = xn16(dados + 2);
  if (pacote.portaOrigem == 0 || pacote.portaDestino == 0) {
    erro = "pacote SCTP com porta 0";
    return false;
  }
  std::size_t i = 12;
  while (i < tamanho) {
    if (tamanho - i < 4) {
      erro = "pedaço SCTP truncado no byte " + std::to_string(i);
      return false;
    }
    const std::uint8_t tipo = dados[i];
    const std::size_t comprimento = xn16(dados + i + 2);
    // A length of 0 would leave i where it is and the loop would not end; comparing with tamanho -
    // i keeps the reads below inside the packet.
    if (comprimento < 4 || comprimento > tamanho - i) {
      erro = "pedaço SCTP de tipo " + std::to_string(tipo) + " com comprimento " +
             std::to_string(comprimento) + " no byte " + std::to_string(i) + " de " +
             std::to_string(tamanho);
      return false;
    }
    const std::uint8_t* c = dados + i;
    // With these minimums the subtractions below cannot wrap: a DATA chunk of length 16 gives 0
    // user bytes, one of 20 gives 4.
    std::size_t minimo = 4;
    if (tipo == kData) minimo = 16;
    if (tipo == kIData) minimo = 20;
    if (tipo == kSack) minimo = 16;
    if (tipo == kNrSack) minimo = 20;
    if (comprimento < minimo) {
      erro = "pedaço SCTP de tipo " + std::to_string(tipo) + " com só " +
             std::to_string(comprimento) + " bytes";
      return false;
    }
    if (tipo == kData) {
      pacote.dados.push_back(DadosSctp{xn32(c + 4), xn16(c + 8),
                                       static_cast<std::uint32_t>(comprimento - 16)});
    } else if (tipo == kIData) {
      pacote.dados.push_back(DadosSctp{xn32(c + 4), xn16(c + 8),
                                       static_cast<std::uint32_t>(comprimento - 20)});
    } else if (tipo == kSack || tipo == kNrSack) {
      pacote.confirmadoAte = xn32(c + 4);
    }
    // Chunks are padded to 4 bytes; the last one's padding may be missing.
    i += (comprimento + 3) & ~std::size_t{3};
  }
  return true;
}

bool ConfirmacoesSctp::xlFalhar(const std::string& motivo) {
  // Later failures keep the first reason. The stream counters are left as they stood, so the
  // queries still answer.
  if (erro.empty()) erro = motivo;
  emVoo.clear();
  return false;
}

bool ConfirmacoesSctp::xlPortas(const PacoteSctp& p, bool saindo) {
  // Put as (ours, theirs) in both directions, so one stored pair, set by the first packet, serves
  // both.
  const std::pair<std::uint16_t, std::uint16_t> estas =
      saindo ? std::pair{p.portaOrigem, p.portaDestino} : std::pair{p.portaDestino, p.portaOrigem};
  if (!portas) portas = estas;
  if (*portas == estas) return true;
  return xlFalhar("pacote SCTP entre as portas " + std::to_string(p.portaOrigem) + " e " +
                  std::to_string(p.portaDestino) + " fora da associação (" +
                  std::to_string(portas->first) + ", " + std::to_string(portas->second) + ")");
}

void ConfirmacoesSctp::xNovoFluxo(std::uint16_t fluxo) {
  Fluxo novo;
  // Chunks still in emVoo carry the old number, so their acknowledgement is not credited to the
  // restarted counters.
  novo.geracao = ++geracoes[fluxo];
  fluxos[fluxo] = novo;
}

void ConfirmacoesSctp::xEntregue(std::uint16_t fluxo, std::uint64_t bytes) {
  auto f = fluxos.find(fluxo);
  if (f == fluxos.end()) {
    xNovoFluxo(fluxo);
    f = fluxos.find(fluxo);
  }
  f->second.entregues += bytes;
  ++f->second.mensagens;
}

bool ConfirmacoesSctp::xlSaindo(const std::uint8_t* dados, std::size_t tamanho) {
  if (!erro.empty()) return false;
  PacoteSctp p;
  std::string e;
  if (!xlLerPacoteSctp(dados, tamanho, p, e)) return xlFalhar("saindo: " + e);
  if (!xlPortas(p, true)) return false;
  for (const DadosSctp& d : p.dados) {
    if (maiorTsn && !xlTsnDepois(d.tsn, *maiorTsn)) continue;  // sent before: a retransmission
    maiorTsn = d.tsn;
    auto f = fluxos.find(d.fluxo);
    if (f == fluxos.end()) {
      return xlFalhar("dados no fluxo SCTP " + std::to_string(d.fluxo) +
                      " sem mensagem entregue nele");
    }
    Fluxo& fluxo = f->second;
    // Each message widens the limit by one byte: after messages of 10 and 0 bytes it is 10 + 2 =
    // 12, and the 11 bytes sent pass.
    fluxo.enviados += d.bytes;
    // An empty message goes as one byte.
    if (fluxo.enviados > fluxo.entregues + fluxo.mensagens) {
      return xlFalhar("mais bytes no fluxo SCTP " + std::to_string(d.fluxo) + " (" +
                      std::to_string(fluxo.enviados) + ") do que entregues nele (" +
                      std::to_string(fluxo.entregues) + ")");
    }
    emVoo.push_back(EmVoo{d.tsn, d.fluxo, fluxo.geracao, d.bytes});
  }
  return true;
}

bool ConfirmacoesSctp::xlChegando(const std::uint8_t* dados, std::size_t tamanho) {
  if (!erro.empty()) return false;
  PacoteSctp p;
  std::string e;
  if (!xlLerPacoteSctp(dados, tamanho, p, e)) return xlFalhar("chegando: " + e);
  if (!xlPortas(p, false)) return false;
  if (!p.confirmadoAte || !maiorTsn) return true;  // nothing of ours to acknowledge yet
  const std::uint32_t ate = *p.confirmadoAte;
  if (xlTsnDepois(ate, *maiorTsn)) {
    return xlFalhar("confirmação do TSN " + std::to_string(ate) + ", além do último enviado (" +
                    std::to_string(*maiorTsn) + ")");
  }
  // An older SACK, arriving late, acknowledges nothing new.
  if (confirmadoAte && !xlTsnDepois(ate, *confirmadoAte)) return true;
  confirmadoAte = ate;
  // emVoo is in TSN order because xlSaindo queues rising TSNs, so the loop can stop at the first
  // one beyond ate: with 5, 6, 7 queued, 6 removes two.
  while (!emVoo.empty() && !xlTsnDepois(emVoo.front().tsn, ate)) {
    const EmVoo& v = emVoo.front();
    auto f = fluxos.find(v.fluxo);
    if (f != fluxos.end() && f->second.geracao == v.geracao) f->second.confirmados += v.bytes;
    emVoo.pop_front();
  }
  return true;
}

std::uint64_t ConfirmacoesSctp::xnPendentes(std::uint16_t fluxo) const {
  const auto f = fluxos.find(fluxo);
  if (f == fluxos.end()) return 0;
  // An empty message adds 0 to entregues but 1 to confirmados, so the difference is floored at 0
  // instead of wrapping.
  return f->second.entregues > f->second.confirmados ? f->second.entregues - f->second.confirmados
                                                    : 0;
}

std::uint64_t ConfirmacoesSctp::xnConfirmados(std::uint16_t fluxo) const {
  const auto f = fluxos.find(fluxo);
  return f == fluxos.end() ? 0 : f->second.confirmados;
}

}  // namespace vantor
