/*
 * Turns the measurements of a series of calls under load into figures printed on stdout. The
 * attendant's checks come as JSON records with a time "t", and xContarVerificacoes gives each one
 * to the call it fell in, adding it to that call's counters. xImprimirFiguras only reads the
 * calls, printing a line for each and then the totals, so the counting has to run first for the
 * check figures to be filled in.
 */
#include "testes/app/programa/FigurasCarga.h"

#include <algorithm>
#include <cstdio>

namespace vantor::testes {

using json = nlohmann::json;

namespace {

std::string xaSegundosCarga(double s) {
  char texto[32];
  std::snprintf(texto, sizeof texto, "%.1f s", s);
  return texto;
}

}  // namespace

// Works in two passes, since the second needs each call's connection already settled by the first.
// The counters are added to and never reset here, so a second run over the same calls would count
// every check twice.
void xContarVerificacoes(std::vector<ChamadaCarga>& chamadas,
                         const std::vector<json>& verificacoes) {
  // A call's connection: the peer's that sent checks while her picture
  // flowed (the previous one's last checks may leave after the next
  // "pronto").
  for (ChamadaCarga& c : chamadas) {
    for (const json& v : verificacoes) {
      const double t = v.value("t", 0.0);
      // "primeiro" is an offset from "inicio": with 100 and 2.5, checks count from 102.5 on. A
      // "fim" of 0 leaves the window open, and the last matching check decides the connection.
      if (c.enviou && t >= c.inicio + c.primeiro && (c.fim == 0 || t < c.fim))
        c.conexao = v.value("conexao", -1);
    }
  }
  for (const json& v : verificacoes) {
    const double t = v.value("t", 0.0);
    ChamadaCarga* dona = nullptr;
    for (ChamadaCarga& c : chamadas) {
      const bool suaConexao = c.conexao < 0 || v.value("conexao", -1) == c.conexao;
      // Where windows overlap, the later call in the vector wins. A call whose connection is still
      // negative is matched by time alone.
      if (c.inicio > 0 && c.inicio <= t && (c.fim == 0 || t < c.fim) && suaConexao) dona = &c;
    }
    // Checks outside every call are dropped, so they don't enter the totals either.
    if (dona == nullptr) continue;
    ++dona->verificacoes;
    if (const json segundos = v.value("s", json()); segundos.is_number()) {
      const double s = segundos.get<double>();
      dona->maiorVerificacao = std::max(dona->maiorVerificacao, s);
      // Adds 0 or 1. A time exactly at the limit isn't slow here, while an unanswered wait of that
      // length does count below.
      dona->lentas += s > kVerificacaoLentaCarga;
      if (s > kVerificacaoLentaCarga)
        dona->maiorLaco = std::max(dona->maiorLaco, v.value("laco", 0.0));
    } else if (v.value("espera", 0.0) >= kVerificacaoLentaCarga &&
               (dona->fim == 0 || t + kVerificacaoLentaCarga <= dona->fim)) {
      // Judged only with its whole time inside the call: one that left just
      // before her end met a connection the program was closing.
      ++dona->semResposta;
      dona->maiorLaco = std::max(dona->maiorLaco, v.value("laco", 0.0));
    }
  }
}

void xImprimirFiguras(const std::string& nome, const std::vector<ChamadaCarga>& chamadas, int vezes,
                      double segundos, double intervalo, double intervaloMaximo, double encerrado,
                      const std::string& arquivos) {
  int ateOFim = 0, emPalavras = 0, naoFechadas = 0, total = 0, lentas = 0, semResposta = 0;
  double maiorFalta = 0, maiorFechamento = 0, maiorVerificacao = 0, maiorLaco = 0;
  double maiorVolta = 0;
  int cortes = 0, semVolta = 0;
  for (std::size_t i = 0; i < chamadas.size(); ++i) {
    const ChamadaCarga& c = chamadas[i];
    // Both parts are needed: a call that never sent a picture could still hold a small "falta".
    const bool fluiu = c.enviou && c.falta <= kFaltaMaximaCarga;
    // The temporary strings behind c_str() live until the end of this whole statement, so they are
    // valid while printf reads them.
    std::printf(
        "chamada %zu (%s): imagem até o fim: %s (primeira em %.1f s, maior falta %.1f s); "
        "encerrada em palavras: %s; fechamento: %s; mudanças vistas: %d de %d (a mais lenta "
        "%.2f s); verificações: %d, maior %.3f s, acima de %.1f s: %d, sem resposta: %d "
        "(maior parada do laço da atendente nelas: %.2f s); atendente: %s\n",
        i + 1, nome.c_str(), fluiu ? "sim" : "não", c.primeiro, c.falta,
        c.palavras.empty() ? "não" : c.palavras.c_str(),
        c.fechamento < 0 ? "não fechou" : xaSegundosCarga(c.fechamento).c_str(), c.vistas,
        c.mudancas, c.atraso, c.verificacoes, c.maiorVerificacao, kVerificacaoLentaCarga, c.lentas,
        c.semResposta, c.maiorLaco, c.estado.c_str());
    // Only calls with a recorded link return get this line; cut at 12.0 and back at 17.0 prints
    // 5.0 s.
    if (c.voltaEnlace > 0) {
      std::printf("chamada %zu (%s): enlace parado %.1f s; tela atual após a volta: %s\n", i + 1,
                  nome.c_str(), c.voltaEnlace - c.corteEm,
                  c.atualAposVolta < 0 ? "não veio" : xaSegundosCarga(c.atualAposVolta).c_str());
      ++cortes;
      semVolta += c.atualAposVolta < 0;
      // A negative value means the screen never came back; it can't lower the maximum, so semVolta
      // counts it instead.
      maiorVolta = std::max(maiorVolta, c.atualAposVolta);
    }
    ateOFim += fluiu;
    emPalavras += !c.palavras.empty();
    // A call that never sent prints "não fechou" above but is left out of this total.
    naoFechadas += c.enviou && c.fechamento < 0;
    maiorFalta = std::max(maiorFalta, c.falta);
    maiorFechamento = std::max(maiorFechamento, c.fechamento);
    total += c.verificacoes;
    lentas += c.lentas;
    semResposta += c.semResposta;
    maiorVerificacao = std::max(maiorVerificacao, c.maiorVerificacao);
    maiorLaco = std::max(maiorLaco, c.maiorLaco);
  }
  std::printf(
      "chamadas sob carga (%s): %zu de %d feitas (%.0f s cada, uma mudança a cada %.2f–%.2f s); "
      "imagem até o fim: %d; "
      "encerradas em palavras: %d; maior falta de imagem: %.1f s; maior fechamento: %.1f s "
      "(não fechadas em %.0f s: %d); verificações da atendente: %d, maior %.3f s, acima de "
      "%.1f s: %d, sem resposta: %d (maior parada do laço da atendente nelas: %.2f s); "
      "SIGTERM: app encerrado em %s; registros: %s-*\n",
      nome.c_str(), chamadas.size(), vezes, segundos, intervalo, intervaloMaximo, ateOFim, emPalavras, maiorFalta,
      maiorFechamento, kPrazoFechamentoCarga, naoFechadas, total, maiorVerificacao,
      kVerificacaoLentaCarga, lentas, semResposta, maiorLaco,
      encerrado < 0 ? "não veio" : xaSegundosCarga(encerrado).c_str(), arquivos.c_str());
  if (cortes > 0) {
    std::printf("enlace parado no meio de %d chamadas (%s): tela atual após a volta em até %.1f s, "
                "não veio em %d\n",
                cortes, nome.c_str(), maiorVolta, semVolta);
  }
  // Stdout may be buffered when redirected; flushing puts the figures out now, even if the process
  // later ends abnormally.
  std::fflush(stdout);
}

}  // namespace vantor::testes
