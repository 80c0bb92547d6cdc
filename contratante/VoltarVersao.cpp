/*
 * Puts a component back to the state saved in today's copy. The whole copy is checked against its
 * manifest, and the use of files and server is tested, before the present state is saved in a
 * second copy. Only then are files replaced, one by one, and a failure undoes them from that
 * second copy. The order matters: every refusal before the replacing loop leaves the component's
 * files as they were.
 */
#include <cerrno>
#include <ctime>

#include "base/Arquivos.h"
#include "base/EtapasInadiaveis.h"
#include "base/Log.h"
#include "contratante/AtualizacaoVantor.h"

namespace vantor::contratante {

namespace fs = std::filesystem;

namespace {

// One backslash, this component before it and a valid file name after it.
bool xlEntradaDoComponente(const std::string& caminho, const std::string& componente) {
  // For "pirel\x.dll" the part "pirel" is tested against the component and "x.dll" as a file name.
  // A text with no backslash, or with a second one, is refused, so an entry cannot lead into a
  // deeper folder.
  const std::size_t barra = caminho.find('\\');
  if (barra == std::string::npos || caminho.find('\\', barra + 1) != std::string::npos)
    return false;
  return xlDestinoValido(componente, caminho.substr(0, barra)) &&
         xlNomeArquivoVersaoValido(caminho.substr(barra + 1));
}

}  // namespace

// The day changes at midnight of the machine's time zone, not of UTC. Month and day are padded
// with zeros, giving eight digits for a four-digit year.
std::string xaDiaLocal(std::int64_t segundos) {
  const std::time_t t = static_cast<std::time_t>(segundos);
  std::tm partes{};
  localtime_r(&t, &partes);
  char texto[16];
  std::strftime(texto, sizeof texto, "%Y%m%d", &partes);
  return texto;
}

// Judged by whether the folder is there afterwards, so one that already existed is a success.
bool xlCriarPastaVersao(const fs::path& pasta) {
  xlCriarPastasComPais(pasta, 0777);
  std::error_code ec;
  return fs::is_directory(pasta, ec);
}

ResultadoAcaoContratante xoVoltarVersao(PlataformaContratante& plataforma,
                                        const fs::path& pastaSistema, const std::string& componente,
                                        const std::function<std::string()>& estadoServidor,
                                        const ProgressoVersao& progresso) {
  auto xRelatar = [&](int pct, const std::string& texto) {
    if (progresso) progresso(pct, texto);
  };
  const std::string nome = xaNomeComponente(componente);
  const fs::path pastaComponente = pastaSistema / xoCaminho(componente);
  std::error_code ec;
  if (!xlComponenteValido(componente) || !fs::is_directory(pastaComponente, ec)) {
    return xoResultadoAcao(
        false, "Não encontrei a pasta do " + nome + " (" + xaTextoCaminho(pastaComponente) + ").",
        "");
  }
  xRelatar(2, "Procurando a cópia de hoje em VersoesAntigas");
  // Read once for both the search and the copy made later, so a run that crosses midnight does not
  // mix two days.
  const std::string hoje = xaDiaLocal(plataforma.xnAgoraParedeSegundos());
  const std::string nomeCopia = xaCopiaDeHoje(pastaSistema, componente, hoje);
  if (nomeCopia.empty()) {
    return xoResultadoAcao(
        false,
        "Não há cópia de hoje do " + nome + " em VersoesAntigas: não dá para voltar a versão.", "");
  }
  const fs::path pastaCopia = xoPastaVersoes(pastaSistema) / nomeCopia;
  const std::string rotuloCopia = "A cópia VersoesAntigas/" + nomeCopia;
  Manifesto copia;
  xlLerManifesto(pastaCopia, copia);
  // The entries decide, not the reader's answer: a manifest that yields none stops here.
  if (copia.entradas.empty()) {
    return xoResultadoAcao(false, rotuloCopia + " está vazia: não voltei a versão.", "");
  }
  // Every line of the copy in its order, those the reader refused too: they
  // are damage of the copy, not something to skip.
  std::vector<std::string> caminhos;
  const std::size_t n = copia.entradas.size();
  for (std::size_t i = 0; i < n; ++i) {
    const EntradaCopia& entrada = copia.entradas[i];
    // Stays from 5 to below 25: with four entries the last one reports 5 + 3 * 20 / 4 = 20.
    xRelatar(5 + static_cast<int>(i * 20 / n), "Conferindo a cópia " + nomeCopia);
    std::string hash;
    std::uint64_t tamanho = 0;
    // The path is tested before it is used to open a file. The loop covers the whole copy before
    // anything is replaced, so damage in the last entry also stops the roll-back in time.
    if (!xlEntradaDoComponente(entrada.caminho, componente) ||
        !xlHash(xoCaminhoRel(pastaCopia, entrada.caminho), hash, tamanho) ||
        hash != entrada.sha256 || tamanho != entrada.tamanho) {
      return xoResultadoAcao(
          false, rotuloCopia + " está danificada (" + entrada.caminho + "): não voltei a versão.",
          "");
    }
    caminhos.push_back(entrada.caminho);
  }
  std::string erro;
  if (!xlPodeMexer(plataforma, pastaSistema, componente, caminhos, estadoServidor, progresso, 30,
                   erro)) {
    return xoResultadoAcao(false, "Versão não voltada. " + erro, "");
  }
  const std::string semMudanca = ". Nada foi alterado no " + nome + ".";
  std::vector<std::string> existentes, novos;
  fs::path ilegivel;
  // Files missing from the system now go to novos, which lets an undo remove them again.
  if (!xlSepararPorEstado(plataforma, pastaSistema, caminhos, existentes, novos, ilegivel)) {
    return xoResultadoAcao(
        false, "Versão não voltada: não consegui ler " + xaTextoCaminho(ilegivel) + semMudanca, "");
  }
  std::string nomeAntes;
  Manifesto antes;
  // Saves the state about to be overwritten. Its manifest, antes, is what xaDesfazer works from,
  // so no file may be replaced unless this succeeds.
  if (!xlGuardarCopia(pastaSistema, componente, "antes_voltar", "", existentes, novos, hoje,
                      nomeAntes, antes, progresso, 35, 60, erro)) {
    return xoResultadoAcao(false, "Versão não voltada: " + erro + semMudanca, "");
  }
  const fs::path pastaAntes = xoPastaVersoes(pastaSistema) / nomeAntes;
  // From the first restored file on, the process must not end before the
  // last one is back or the undo is over.
  const GuardaEtapaInadiavel etapa("volta de versão do " + nome + " (troca de arquivos)",
                                   plataforma.xoEtapasInadiaveis());
  std::vector<std::string> trocados;
  for (std::size_t i = 0; i < n; ++i) {
    const EntradaCopia& entrada = copia.entradas[i];
    // Stays below 99, leaving 100 for the finished roll-back: with four entries the last one
    // reports 60 + 3 * 39 / 4 = 89.
    xRelatar(60 + static_cast<int>(i * 39 / n), "Voltando " + entrada.caminho);
    const fs::path vivo = xoCaminhoRel(pastaSistema, entrada.caminho);
    std::string motivo;
    // The folder must exist before xlTrocar, which writes its temporary file beside the live one.
    bool ok = xlCriarPastaVersao(vivo.parent_path());
    if (!ok) motivo = "não consegui criar " + xaTextoCaminho(vivo.parent_path());
    ok = ok && xlTrocar(xoCaminhoRel(pastaCopia, entrada.caminho), vivo, entrada.sha256, motivo);
    // Recorded before ok is tested, so the undo also examines the file that failed; if that one is
    // unchanged, its hash still matches and it is left alone.
    trocados.push_back(entrada.caminho);
    if (!ok) {
      return xoResultadoAcao(false,
                             "Volta interrompida: " + motivo + "." +
                                 xaDesfazer(pastaSistema, pastaAntes, antes, trocados),
                             "");
    }
  }
  xRelatar(100, nome + " voltou para a versão anterior");
  const std::string resumo =
      nome + " voltou para a versão de antes da atualização de hoje (VersoesAntigas/" + nomeCopia +
      "): " + std::to_string(n) +
      " arquivos. O estado de antes de voltar ficou em VersoesAntigas/" + nomeAntes + ".";
  xLogInfo("versão: " + resumo);
  return xoResultadoAcao(true, resumo, "");
}

}  // namespace vantor::contratante
