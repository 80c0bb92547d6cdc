/*
 * Runs the checks one after another on the calling thread, each adding finished items to a single
 * list, and a failed check does not stop those after it. What is missing, such as the screen
 * engine, becomes a failed line instead of a gap. The lines on the program and the computer come
 * first, then one per system to back up, and the calls' media last. xaTextoDiagnostico then turns
 * the list into text without testing anything again.
 */
#include "app/partes/Diagnostico.h"

#include <system_error>

#include "backup/VerificacaoBackup.h"
#include "base/Arquivos.h"
#include "base/Catalogo.h"
#include "base/Sistema.h"
#include "contratante/ServicosVantor.h"
#include "servidor/Http.h"
#include "tela/MotorTela.h"

namespace vantor {

namespace {

ItemDiagnostico xoItem(std::string nome, SituacaoItem situacao, std::string detalhe) {
  return ItemDiagnostico{std::move(nome), situacao, std::move(detalhe)};
}

// For checks that only pass or fail; AVISO has to be chosen by the check itself, as
// xoConfiguracaoLocal does.
SituacaoItem xoSituacao(bool ok) { return ok ? SituacaoItem::OK : SituacaoItem::FALHA; }

ItemDiagnostico xoConfiguracaoLocal(const ConfiguracaoLocal& local) {
  const std::string nome = "Configuração local (suporte.ini)";
  // Loads the file again into a second object, so the check judges what is on disk now and leaves
  // the running configuration as it is.
  ConfiguracaoLocal outra(local.caminho, local.xoCatalogo());
  std::string erro;
  if (!outra.xlCarregar(erro)) return xoItem(nome, SituacaoItem::FALHA, erro);
  if (!outra.ativado) return xoItem(nome, SituacaoItem::FALHA, "app não ativado");
  std::string detalhe = "ativado para " + outra.nomeCliente + " (cliente " +
                        std::to_string(outra.clienteId) + "); segredos legíveis";
  for (const std::string& aviso : outra.avisos) detalhe += "; " + aviso;
  // Warnings do not fail the line: the configuration loaded and is activated, so they lower it to
  // AVISO and are added to the detail.
  return xoItem(nome, outra.avisos.empty() ? SituacaoItem::OK : SituacaoItem::AVISO, detalhe);
}

ItemDiagnostico xoPastaTemporaria(const std::filesystem::path& pasta) {
  std::error_code ec;
  // The error is not looked at here, because a folder that could not be created shows up as a
  // failed write just below.
  std::filesystem::create_directories(pasta, ec);
  std::string erro;
  const std::filesystem::path teste = pasta / "teste-gravacao.tmp";
  const bool gravou = xlGravarArquivoAtomico(teste, "teste", true, erro);
  std::filesystem::remove(teste, ec);
  // This call sets ec anew, so what the removal left there does not count. If the space cannot be
  // read the text shows "?", and the result still depends on the write alone.
  const std::filesystem::space_info espaco = std::filesystem::space(pasta, ec);
  // Whole division by 1048576, rounding down: 5000000000 bytes free are shown as 4768 MB.
  const std::string livre = ec ? "?" : std::to_string(espaco.available / 1048576) + " MB livres";
  return xoItem("Pasta temporária", xoSituacao(gravou),
                xaTextoCaminho(pasta) + "; " + (gravou ? "gravável" : "NÃO gravável: " + erro) +
                    "; " + livre);
}

}  // namespace

std::vector<ItemDiagnostico> xoExecutarDiagnostico(const ConfigFabrica& fabrica,
                                                   ConfiguracaoLocal& local, MotorTela* motor,
                                                   EstadoWs estadoWs, const SistemasCliente& atuais,
                                                   const std::filesystem::path& pastaTemporaria,
                                                   contratante::PlataformaContratante* plataforma) {
  std::vector<ItemDiagnostico> itens;
  std::vector<std::string> problemas;
  if (xlValidarFabrica(fabrica, problemas)) {
    itens.push_back(xoItem("Configuração de fábrica", SituacaoItem::OK, fabrica.urlServidor));
  } else {
    std::string texto;
    for (const std::string& p : problemas) texto += (texto.empty() ? "" : "; ") + p;
    itens.push_back(xoItem("Configuração de fábrica", SituacaoItem::FALHA, texto));
  }
  itens.push_back(xoConfiguracaoLocal(local));
  itens.push_back(xoItem("Sistema operacional", SituacaoItem::OK,
                         xoVersaoSistema().texto + (xlExecutandoComoAdministrador()
                                                        ? "; executando como administrador"
                                                        : "; executando como usuário comum")));
  // Our WebSocket runs over libcurl's TLS connection with wslay framing.
  const bool comWs = xlCurlSuportaWebSocket();
  itens.push_back(xoItem("Biblioteca de rede", xoSituacao(comWs),
                         xaVersaoCurl() + (comWs ? "; WebSocket disponível"
                                                 : "; SEM WebSocket (precisa de libcurl >= "
                                                   "7.85 com TLS)")));
  const ResultadoTesteHttps https = xoTestarHttps(fabrica.urlServidor + "/");
  // Any HTTP status is good enough, even a 404, since an answer at all means the TLS connection
  // was made.
  if (https.concluida) {
    std::string detalhe = "conexão TLS verificada (HTTP " + std::to_string(https.status) + ")";
    if (!https.validade.empty()) detalhe += "; certificado válido até " + https.validade;
    itens.push_back(xoItem("HTTPS e certificado", SituacaoItem::OK, detalhe));
  } else {
    itens.push_back(xoItem("HTTPS e certificado", SituacaoItem::FALHA, https.erro));
  }
  // Only an authenticated connection is OK; one still on its way there counts as FALHA, and the
  // detail names the state.
  itens.push_back(xoItem("WebSocket", xoSituacao(estadoWs == EstadoWs::autenticado),
                         xaTextoEstadoWs(estadoWs)));
  if (motor == nullptr) {
    itens.push_back(xoItem("Tela remota (captura + VP8)", SituacaoItem::FALHA, "motor não criado"));
  } else {
    std::string texto;
    const bool ok = motor->xlTestarCaptura(texto);
    itens.push_back(xoItem("Tela remota (captura + VP8)", xoSituacao(ok), texto));
  }
  itens.push_back(xoPastaTemporaria(pastaTemporaria));

  // Restricted to an empty list means that no system here needs a backup, which is expected and so
  // OK. With an empty catalogue the line is left out.
  if (atuais.restrito && atuais.ids.empty() && !local.xoCatalogo().xoSistemas().empty()) {
    itens.push_back(xoItem("Sistemas", SituacaoItem::OK,
                           "este computador usa o sistema pela web (cadastro do cliente): sem "
                           "backup"));
  }
  for (const SistemaContratante& sistema : local.xoCatalogo().xoSistemasDoCliente(atuais)) {
    const std::string nome = "Backup " + sistema.nome;
    std::string detalhe;
    // Systems with modalities are checked through the platform, which can also answer AVISO; the
    // others get a plain access test in the temporary folder.
    if (!sistema.modalidades.empty()) {
      const SituacaoItem situacao =
          xoConferirBackupContratante(plataforma, sistema.id, local, nullptr, detalhe);
      itens.push_back(xoItem(nome, situacao, detalhe));
    } else {
      const bool ok = xlVerificarAcessoSistema(local, sistema.id, pastaTemporaria, detalhe);
      itens.push_back(xoItem(nome, xoSituacao(ok), detalhe));
    }
  }
  // The calls' media elements come after the designed lines, whose order a
  // reader of older reports knows.
  if (motor == nullptr) {
    itens.push_back(xoItem("Chamadas (GStreamer)", SituacaoItem::FALHA, "motor não criado"));
  } else {
    std::string texto;
    const bool midia = motor->xlConferirMidia(texto);
    itens.push_back(xoItem("Chamadas (GStreamer)", xoSituacao(midia), texto));
  }
  return itens;
}

std::string xaTextoDiagnostico(const std::vector<ItemDiagnostico>& itens) {
  std::string texto;
  for (const ItemDiagnostico& item : itens) {
    // The three labels are all seven characters wide, "[OK]" being filled with three blanks, so
    // the names line up. Any value other than OK and AVISO is printed as a failure.
    switch (item.situacao) {
      case SituacaoItem::OK:
        texto += "[OK]   ";
        break;
      case SituacaoItem::AVISO:
        texto += "[AVISO]";
        break;
      default:
        texto += "[FALHA]";
        break;
    }
    texto += " " + item.nome + ": " + item.detalhe + "\n";
  }
  return texto;
}

}  // namespace vantor
