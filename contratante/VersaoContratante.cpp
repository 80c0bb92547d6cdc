/*
 * Prepares a version request as a question for the customer and, once it is authorised, carries it
 * out. Preparation finds the system folder and then either looks up today's copy for a roll-back
 * or fetches the package descriptor for an update. The descriptor travels unparsed inside
 * PreparoVersao to xoExecutarVersao, which parses it again and supplies the download callback.
 * Replacing the files is left to xoVoltarVersao and xoAtualizarVersao.
 */
#include "contratante/VersaoContratante.h"

#include <filesystem>
#include <system_error>

#include "base/Arquivos.h"
#include "base/Cripto.h"
#include "base/Log.h"
#include "contratante/AtualizacaoVantor.h"
#include "contratante/ManutencaoVantor.h"
#include "contratante/PastaSistema.h"
#include "contratante/Quorvane.h"
#include "servidor/Http.h"
#include "servidor/RespostasApi.h"

namespace vantor {

namespace fs = std::filesystem;
using namespace vantor::contratante;

namespace {

constexpr int kTentativas = 3;
constexpr long kTempoPacote = 60;

// The text opens with a blank line because it is appended to the question. For quiso the customer
// is told to close Pirel, the program the report generator is shown under.
std::string xaConselho(const std::string& componente) {
  if (xlPrecisaQuorvaneParado(componente)) {
    return "\n\nAntes de autorizar:\n  • feche o Pirel e o Ferlo em todas as estações;\n  • pare o "
           "servidor de "
           "aplicações (quorvane).";
  }
  const std::string nome =
      componente == "quiso" ? "Pirel (gerador de relatórios)" : xaNomeComponente(componente);
  return "\n\nAntes de autorizar, feche o " + nome +
         " em todas as estações. O servidor de aplicações (quorvane) pode continuar aberto.";
}

}  // namespace

// ok becomes true only at the end of either branch; every earlier return leaves it false with the
// reason in erro. The checks on this computer come before the request, so a component that is not
// installed costs no network call.
PreparoVersao xoPrepararVersao(PlataformaContratante* plataforma, const std::string& acao,
                               const std::string& componente, ConfiguracaoLocal& local,
                               const ConfigFabrica& fabrica, const std::atomic<bool>* cancelar) {
  PreparoVersao p;
  // Checked first because the text goes on to form a folder path and a URL.
  if (!xlComponenteValido(componente)) {
    p.erro = "componente de atualização desconhecido: " + componente;
    return p;
  }
  const std::string nome = xaNomeComponente(componente);
  if (plataforma == nullptr) {
    p.erro = kSemPlataforma;
    return p;
  }
  fs::path pasta;
  if (!xlPastaSistema(*plataforma, local, pasta, {}, cancelar, p.erro)) return p;
  const fs::path pastaComponente = pasta / xoCaminho(componente);
  std::error_code ec;
  if (!fs::is_directory(pastaComponente, ec)) {
    p.erro = "o " + nome + " não está na pasta do sistema deste computador (" +
             xaTextoCaminho(pastaComponente) + ")";
    return p;
  }
  const std::string conselho = xaConselho(componente);
  if (acao == "voltar") {
    // This copy only decides whether to ask and what to show. xoVoltarVersao looks it up again
    // with its own reading of the clock, so the name is not fixed by the authorisation.
    const std::string copia =
        xaCopiaDeHoje(pasta, componente, xaDiaLocal(plataforma->xnAgoraParedeSegundos()));
    if (copia.empty()) {
      p.erro =
          "não há cópia de hoje do " + nome + " em VersoesAntigas: não dá para voltar a versão";
      return p;
    }
    p.ok = true;
    p.titulo = "Autorizar voltar a versão do " + nome + "?";
    p.pergunta = "O suporte da Vantor quer VOLTAR o " + nome +
                 " para a versão que estava instalada antes da atualização de hoje (" +
                 xaTextoCaminho(xoPastaVersoes(pasta) / copia) + ")." + conselho;
    return p;
  }
  // The token is read through the locked copy: another thread may store a new enrolment.
  const std::string token = local.xoDadosAtivacao().token;
  const RespostaHttp r =
      xoGetJson(xaUrlApi(fabrica, "atualizacao/pacote?sistema=" + componente), token, kTempoPacote);
  // Without a completed exchange there is no status to judge, only the transport's error. A status
  // other than 200 shows the server's own message when the body has one, else the number.
  if (!r.concluida) {
    p.erro = "sem conexão com o servidor para buscar a versão nova: " + r.erro;
    return p;
  }
  if (r.status != 200) {
    const std::string mensagem = xaMensagemErroApi(r.corpo);
    p.erro = !mensagem.empty()
                 ? mensagem
                 : "o servidor não entregou a versão nova (HTTP " + std::to_string(r.status) + ")";
    return p;
  }
  PacoteVersao pacote;
  // Parsed before the question is put, so a descriptor that cannot be read never reaches the
  // customer.
  if (!xlLerPacote(r.corpo, componente, pacote, p.erro)) return p;
  std::uint64_t total = 0;
  for (const ArquivoPacote& a : pacote.arquivos) total += a.tamanho;
  p.ok = true;
  // The text is kept as received, so execution parses the same descriptor the question was built
  // from.
  p.pacote = r.corpo;
  p.titulo = "Autorizar a atualização do " + nome + "?";
  p.pergunta = "O suporte da Vantor quer ATUALIZAR o " + nome + " para a versão:\n    " +
               pacote.versao + "\n(" + xaTamanhoTexto(total) + " para baixar)" + conselho +
               "\n\nUma cópia da versão atual será guardada em\n    " +
               xaTextoCaminho(xoPastaVersoes(pasta)) +
               "\ne o suporte pode voltar para ela hoje, se precisar.";
  return p;
}

// The folder is located again instead of being taken from the preparation. A roll-back does not
// read preparo at all; an update needs its pacote.
ResultadoAcaoContratante xoExecutarVersao(
    PlataformaContratante* plataforma, const std::string& acao, const std::string& componente,
    const PreparoVersao& preparo, ConfiguracaoLocal& local, const ConfigFabrica& fabrica,
    const std::function<void(int, const std::string&)>& progresso,
    const std::atomic<bool>* cancelar, const EsperasVersao& esperas) {
  if (plataforma == nullptr) return xoResultadoAcao(false, kSemPlataforma, "");
  fs::path pasta;
  std::string erro;
  if (!xlPastaSistema(*plataforma, local, pasta, {}, cancelar, erro))
    return xoResultadoAcao(false, erro, "");
  // Holds local by reference and the platform by pointer, so it must not be kept beyond this call.
  auto estadoServidor = [plataforma, &local, cancelar] {
    return xaQuorvaneEmExecucao(*plataforma, local, 5000, cancelar);
  };
  if (acao == "voltar")
    return xoVoltarVersao(*plataforma, pasta, componente, estadoServidor, progresso);
  PacoteVersao pacote;
  if (!xlLerPacote(preparo.pacote, componente, pacote, erro)) {
    return xoResultadoAcao(false, "Atualização não feita: " + erro + ".", "");
  }
  // Copied once, so all downloads of this run use the same token even if a new enrolment is stored
  // meanwhile.
  const std::string token = local.xoDadosAtivacao().token;
  // Returns true only when destino has the size and SHA-256 given in the descriptor. On false
  // erroDownload holds the reason of the last attempt.
  BaixarArquivoPacote baixar = [&fabrica, token, componente, esperas,
                                &relogio = plataforma->xoRelogio()](
                                   const ArquivoPacote& arquivo, const fs::path& destino,
                                   const std::function<void(std::uint64_t)>& bytes,
                                   const std::atomic<bool>* cancelarDownload,
                                   std::string& erroDownload) {
    const std::string url =
        xaUrlApi(fabrica, "atualizacao/arquivo?sistema=" + componente + "&id=" + arquivo.id);
    for (int tentativa = 1; tentativa <= kTentativas; ++tentativa) {
      // Looked at before each attempt, so a cancellation made during the pause starts no new
      // download.
      if (cancelarDownload != nullptr && cancelarDownload->load()) {
        erroDownload = "cancelado";
        return false;
      }
      const RespostaHttp r = xoBaixarParaArquivo(
          url, token, destino, arquivo.tamanho,
          [&bytes](std::uint64_t recebidos, std::uint64_t) {
            if (bytes) bytes(recebidos);
          },
          cancelarDownload);
      if (r.concluida && r.status == 200) {
        std::error_code ec;
        // The size comes first: it needs no reading of the content and tells a cut transfer from a
        // changed file.
        const std::uintmax_t tamanho = fs::file_size(destino, ec);
        if (ec || tamanho != arquivo.tamanho) {
          erroDownload = arquivo.nome + " chegou incompleto";
        } else if (xaSha256Arquivo(destino) == arquivo.sha256) {
          return true;
        } else {
          erroDownload = arquivo.nome +
                         " chegou diferente do esperado (mudou no servidor ou chegou danificado)";
        }
      } else if (r.concluida) {
        const std::string mensagem = xaMensagemErroApi(r.corpo);
        erroDownload = "falha ao baixar " + arquivo.nome + " (HTTP " + std::to_string(r.status) +
                       (mensagem.empty() ? "" : ": " + mensagem) + ")";
        // A refused token or a missing file would get the same answer again. Other statuses, such
        // as 500, go on to the next attempt.
        if (r.status == 401 || r.status == 404) return false;
      } else {
        erroDownload = "falha ao baixar " + arquivo.nome + ": " + r.erro;
        // Cancellation during the transfer is recognised by this exact text; otherwise it would be
        // logged and waited for like a network failure.
        if (r.erro == "cancelado") return false;
      }
      xLogAviso("versão: tentativa " + std::to_string(tentativa) + ": " + erroDownload);
      std::error_code ec;
      // The next attempt must not find the remains of this one.
      fs::remove(destino, ec);
      // The wait grows with the attempt: with esperaMs at 2000, the first failure waits 2000 ms
      // and the second 4000.
      relogio.xPausar(tentativa * esperas.esperaMs);
    }
    return false;
  };
  return xoAtualizarVersao(*plataforma, pasta, componente, pacote, baixar, estadoServidor,
                           progresso, cancelar);
}

}  // namespace vantor
