/*
 * Builds the table of actions offered for the maker's systems and the texts shown around them. The
 * table is made anew from the catalogue on each call and holds descriptions only: nothing is run
 * here, and the flags tell the window how to treat an entry. General actions come first with an
 * empty `sistema`, followed by one block per catalogue system in catalogue order. The remaining
 * functions give the backup buttons their texts and turn the stored folder settings into a status
 * line.
 */
#include "contratante/AcoesContratante.h"

#include "base/Arquivos.h"
#include "base/Catalogo.h"
#include "base/Tempo.h"
#include "base/Texto.h"
#include "contratante/ManutencaoVantor.h"
#include "contratante/PastaSistema.h"

namespace vantor {

namespace {

// The hidden follow-ups of each system's actions, in table order.
const char* const kAcoesSeguintes[] = {"limparTemporariosConfirmado", "criarAtalhoSubstituir"};

// Leaves `sistema` empty and every flag false, which describes a general action with a visible
// button. Callers set what differs afterwards.
AcaoContratante xoAcao(std::string id, std::string titulo, std::string descricao) {
  AcaoContratante a;
  a.id = std::move(id);
  a.titulo = std::move(titulo);
  a.descricao = std::move(descricao);
  return a;
}

}  // namespace

// The follow-up fields keep their defaults, so a result proposes no further action and is not kept
// as a report until the caller fills them in.
ResultadoAcaoContratante xoResultadoAcao(bool ok, std::string resumo, std::string detalhe) {
  ResultadoAcaoContratante r;
  r.ok = ok;
  r.resumo = std::move(resumo);
  r.detalhe = std::move(detalhe);
  return r;
}

// Ids repeat from one system to the next, so a per-system action is identified by `id` together
// with `sistema`. A catalogue with two systems gives 8 + 2 * 4 = 16 entries.
std::vector<AcaoContratante> xoAcoesContratante(const Catalogo& catalogo) {
  std::vector<AcaoContratante> acoes;
  acoes.push_back(
      xoAcao("conferirQuorvane", "Conferir o servidor de aplicações", "O quorvane está rodando?"));
  acoes.push_back(xoAcao("conferirQuorvaneAoAbrir", "Conferir o servidor de aplicações", ""));
  // The check at opening has an id of its own, apart from the button's, so the two runs can be
  // told apart. back() is the entry just pushed, so flags must be set before the next push_back.
  acoes.back().rodarAoAbrir = acoes.back().oculta = true;
  acoes.push_back(xoAcao("conferirMadrugada", "Conferir backup da madrugada",
                         "O backup que o servidor de aplicações faz de madrugada está em dia e "
                         "inteiro? Quanto espaço sobra?"));
  acoes.push_back(xoAcao("conferirMadrugadaAoAbrir", "Conferir backup da madrugada", ""));
  acoes.back().rodarAoAbrir = acoes.back().oculta = true;
  acoes.push_back(xoAcao("procurarPasta", "Procurar a pasta do sistema",
                         "Procura de novo onde estão o Pirel e o Ferlo (pelo servidor de "
                         "aplicações, programas abertos, atalhos e unidades)"));
  acoes.push_back(xoAcao("escolherPasta", "Escolher a pasta do sistema...",
                         "Indique a pasta que tem nodra e pirel/ferlo (ex.: /srv/sistemas/)"));
  acoes.back().pedePasta = true;
  acoes.push_back(xoAcao("iniciarQuorvane", "Iniciar o servidor de aplicações", ""));
  acoes.back().oculta = true;
  acoes.push_back(xoAcao("backupsAntigos", "Backups antigos (Melvo)...",
                         "Mostra as pastas e os arquivos de backup do melvo para excluir os que "
                         "não precisa mais (os 2 meses mais recentes ficam)"));
  acoes.back().abreListaExcluir = true;

  for (const SistemaContratante& sistema : catalogo.xoSistemas()) {
    AcaoContratante limpar = xoAcao(
        "limparTemporarios", "Limpar temporários de relatórios",
        "Apaga os arquivos de " + xaTextoCaminho(contratante::xoPastaTemporarios({}, sistema.id)) +
            " com mais de " + std::to_string(contratante::kDiasTemporarios) + " dias");
    // The system is set before the push, because push_back stores a copy and later changes to
    // `limpar` would not reach the table.
    limpar.sistema = sistema.id;
    acoes.push_back(limpar);
    AcaoContratante atalho =
        xoAcao("criarAtalho", "Criar atalho na área de trabalho",
               "Cria o atalho \"" + sistema.nome + "\" na área de trabalho deste usuário");
    atalho.sistema = sistema.id;
    acoes.push_back(atalho);
    for (const char* id : kAcoesSeguintes) {
      // Title and description can be empty because a hidden entry has no button to show them on.
      AcaoContratante seguinte = xoAcao(id, "", "");
      seguinte.sistema = sistema.id;
      seguinte.oculta = true;
      acoes.push_back(seguinte);
    }
  }
  return acoes;
}

std::pair<std::string, std::string> xoTextoModalidade(const Catalogo& catalogo,
                                                      const std::string& sistema,
                                                      const std::string& modalidade) {
  const std::string nome = catalogo.xaNomeSistema(sistema);
  if (modalidade == "madrugada") {
    return {"Enviar o backup da madrugada",
            "A cópia que o servidor de aplicações faz de madrugada. Pode enviar com o " + nome +
                " aberto."};
  }
  if (modalidade == "agora") {
    return {"Enviar backup agora",
            "Os dados como estão agora. Antes, feche o " + nome +
                " em todos os computadores e o servidor de aplicações (quorvane)."};
  }
  if (modalidade == "img") {
    return {"Enviar as imagens",
            "As imagens do " + nome + " (pasta img). Pode enviar com o sistema aberto."};
  }
  // An unknown modality gives two empty strings, so the caller can test the title to know there is
  // no button text.
  return {};
}

std::string xaSituacaoContratante(ConfiguracaoLocal& local) {
  const std::string pasta = local.xaValorContratante(contratante::kChavePastaSistema);
  if (pasta.empty()) {
    return "Pasta do sistema: ainda não encontrada (o app procura sozinho no primeiro backup).";
  }
  const std::string origem = local.xaValorContratante(contratante::kChaveOrigemPastaSistema);
  // The origin is optional: with "/srv/sistemas" stored and an origin "atalho" the line reads
  // "Pasta do sistema: /srv/sistemas (atalho)"; without an origin the parentheses go too.
  return "Pasta do sistema: " + pasta + (origem.empty() ? "" : " (" + origem + ")");
}

}  // namespace vantor
