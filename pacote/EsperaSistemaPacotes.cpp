/*
 * Runs a package program again while its failure reads as a held lock, pausing between runs until
 * a deadline set at the start; success, another failure or the deadline ends the loop.
 */
#include "pacote/EsperaSistemaPacotes.h"

#include "base/ExecucaoProcesso.h"
#include "pacote/InstalacaoConferida.h"
#include "pacote/SaidaApt.h"

namespace vantor {

namespace {

// A week only bounds a package system that hangs for good.
constexpr int kSegundosPrograma = 7 * 24 * 3600;
constexpr int kMsEntreTentativas = 2000;

}  // namespace

bool xlRodarSistemaPacotes(const std::filesystem::path& programa,
                           const std::vector<std::string>& argumentos, Relogio& relogio,
                           std::string& erro, bool& ocupado) {
  const std::int64_t limite = relogio.xnAgoraMs() + kSegundosEsperaSistemaPacotes * 1000LL;
  const std::string nome = programa.filename().string();
  while (true) {
    const ResultadoProcesso r =
        xoExecutarProcesso(programa, argumentos, kSegundosPrograma, nullptr, nullptr);
    if (r.codigo == 0) return true;
    // A run with an error of its own in r.erro is not taken for a busy one, so it is not tried
    // again.
    ocupado = r.erro.empty() && xlSistemaPacotesOcupado(r.saida);
    // The clock is read between runs only: a run begun just before the limit is not cut by it.
    if (ocupado && relogio.xnAgoraMs() < limite) {
      relogio.xPausar(kMsEntreTentativas);
      continue;
    }
    if (!r.erro.empty()) {
      erro = nome + ": " + r.erro;
    } else {
      const std::string erros = xaErrosApt(r.saida);
      erro = nome +
             (erros.empty() ? " terminou com o código " + std::to_string(r.codigo) : ": " + erros);
    }
    return false;
  }
}

}  // namespace vantor
