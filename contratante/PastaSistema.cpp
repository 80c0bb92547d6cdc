/*
 * Finds the folder that holds "nodra" together with "pirel" or "ferlo", and remembers it in the
 * local configuration. xlPastaSistema is the way in: it tries the stored folder and otherwise runs
 * xlDescobrirPastaSistema. That search gathers candidates from the announced quorvane, then from
 * running programs, shortcuts and mounted units, each with a text saying where it came from.
 * Candidates are tested in the order they were added, so the order of the sources is their
 * priority. Names of subfolders match without regard to case.
 */
#include "contratante/PastaSistema.h"

#include <set>
#include <system_error>
#include <vector>

#include "base/Arquivos.h"
#include "base/Log.h"
#include "base/Texto.h"
#include "contratante/AtalhoDesktop.h"
#include "contratante/Montagens.h"
#include "contratante/Quorvane.h"

namespace vantor::contratante {

namespace fs = std::filesystem;

namespace {

constexpr int kEsperaAnuncio = 5000;
// The limits count entries read, files included, and so bound the time spent on very large
// folders.
constexpr int kEntradasPorPasta = 500;
constexpr int kEntradasPorPastaEspecial = 2000;
constexpr std::uintmax_t kTamanhoMaximoAtalho = 65536;

// Written in lower case and with a slash on both sides, so that they match whole path components:
// "/pirel2/" does not match.
const char* const kMarcadores[] = {"/pirel/", "/ferlo/", "/nodra/", "/quiso/", "/melvo/"};

const std::string kNaoEncontrada =
    "Não encontrei a pasta do sistema (com nodra e pirel/ferlo) neste computador. Na aba "
    "Sistemas, use \"Escolher a pasta do sistema\".";

bool xlEPasta(const fs::path& caminho) {
  std::error_code ec;
  return fs::is_directory(caminho, ec);
}

// Empty text stays empty; adding the slash would turn an unknown path into the root folder.
std::string xaComBarra(std::string texto) {
  if (!texto.empty() && texto.back() != '/') texto += '/';
  return texto;
}

// Folders that the one-level search never looks into.
bool xlPularPasta(const std::string& nome) {
  const std::string minusculo = xaMinusculas(nome);
  return minusculo == "windows" || xlComecaCom(minusculo, "program") || minusculo == "users" ||
         xlComecaCom(minusculo, "$") || minusculo == "system volume information" ||
         minusculo == "recovery" || minusculo == "perflogs" || minusculo == "proc" ||
         minusculo == "sys" || minusculo == "dev" || minusculo == "run";
}

// The folder when it is a system folder, else its direct subfolders that are.
void xProcurarEm(const std::string& pastaTexto, const std::string& origem,
                 std::vector<PastaAchada>& candidatas, const std::atomic<bool>* cancelar) {
  const std::string pasta = xaComBarra(pastaTexto);
  if (pasta.empty()) return;
  // When the folder itself qualifies, its subfolders are not looked at.
  if (xlPastaSistemaValida(xoCaminho(pasta))) {
    candidatas.push_back({xoCaminho(pasta), origem});
    return;
  }
  std::error_code ec;
  fs::directory_iterator it(xoCaminho(pasta), fs::directory_options::skip_permission_denied, ec);
  int lidas = 0;
  for (; !ec && it != fs::directory_iterator() && lidas < kEntradasPorPasta; it.increment(ec)) {
    ++lidas;
    if (cancelar != nullptr && cancelar->load()) return;
    std::error_code ecEntrada;
    // is_directory follows links, so links are excluded first; the search stays within the folder
    // given.
    if (it->is_symlink(ecEntrada) || !it->is_directory(ecEntrada)) continue;
    const std::string nome = xaTextoCaminho(it->path().filename());
    if (xlPularPasta(nome)) continue;
    if (xlPastaSistemaValida(it->path())) {
      candidatas.push_back({xoCaminho(pasta + nome + "/"), origem});
    }
  }
}

// Paths without a marker add nothing. A root found here is only derived from text and is validated
// later by xlDescobrirPastaSistema.
void xAcrescentarRaiz(const std::string& caminho, const std::string& origem,
                      std::vector<PastaAchada>& candidatas) {
  const std::string raiz = xaRaizDoCaminho(caminho);
  if (!raiz.empty()) candidatas.push_back({xoCaminho(raiz), origem});
}

// Only the first server heard is used. If it runs on this computer, its processes and the fixed
// disks are searched; otherwise the network mounts that come from its address are. The two cases
// exclude each other.
void xPorQuorvane(PlataformaContratante& plataforma, ConfiguracaoLocal& local,
                  std::vector<PastaAchada>& candidatas, const std::atomic<bool>* cancelar) {
  const std::vector<ServidorAchado> servidores =
      xoEscutarQuorvanes(plataforma, kEsperaAnuncio, false, cancelar);
  if (servidores.empty()) {
    xLogInfo(
        "pasta do sistema: o quorvane não anunciou; procurando nos programas, atalhos e "
        "unidades");
    return;
  }
  const std::string ip = servidores.front().ip;
  std::string erro;
  // The address is stored even if no folder is found later, and a failed write does not stop the
  // search.
  local.xlGravarValorContratante(kChaveUltimoIp, ip, erro);
  xLogInfo("pasta do sistema: quorvane em " + ip);
  const std::vector<Montagem> montagens = plataforma.xoMontagens();
  if (xlIpDesteComputador(plataforma, ip)) {
    for (const ProcessoAtivo& processo : plataforma.xoProcessos()) {
      if (!xlComecaCom(xaMinusculas(processo.nome), "quorvane")) continue;
      const std::string caminho = xaTextoCaminho(processo.executavel);
      // The path of the running program goes in before the disk search, so its folder is preferred
      // when both yield a valid one.
      xAcrescentarRaiz(caminho, "quorvane neste computador: " + caminho, candidatas);
    }
    for (const Montagem& m : montagens) {
      if (!m.disco) continue;
      const std::string ponto = xaTextoCaminho(m.ponto);
      xProcurarEm(ponto, "quorvane neste computador, disco " + ponto, candidatas, cancelar);
    }
    return;
  }
  for (const Montagem& m : montagens) {
    if (!m.rede) continue;
    const std::string host = xaHostDaFonte(m.fonte);
    if (host.empty()) continue;
    // The direct comparison comes first so that a mount already given by address needs no name
    // lookup. A mount by name passes when one of the name's addresses is the server's.
    if (host != ip && xoIpsDe(plataforma, host).count(ip) == 0) continue;
    const std::string ponto = xaTextoCaminho(m.ponto);
    xProcurarEm(ponto, "quorvane " + ip + ", unidade " + ponto + " = " + m.fonte, candidatas,
                cancelar);
  }
  // The list arrives empty from xlDescobrirPastaSistema, so being empty here means that no mounted
  // share matched or held a system folder.
  if (candidatas.empty()) {
    xLogInfo("pasta do sistema: compartilhamentos de " + ip +
             " que não estão montados neste computador não são procurados");
  }
}

void xPorProgramas(PlataformaContratante& plataforma, std::vector<PastaAchada>& candidatas) {
  for (const ProcessoAtivo& processo : plataforma.xoProcessos()) {
    const std::string caminho = xaTextoCaminho(processo.executavel);
    xAcrescentarRaiz(caminho, "programa aberto: " + caminho, candidatas);
  }
}

// Both the program and the working folder of a shortcut are tried, since either may lie inside the
// system folder.
void xPorAtalhos(PlataformaContratante& plataforma, std::vector<PastaAchada>& candidatas,
                 const std::atomic<bool>* cancelar) {
  for (PastaEspecial especial : {PastaEspecial::AreaTrabalho, PastaEspecial::AplicativosUsuario,
                                 PastaEspecial::AplicativosSistema}) {
    const fs::path pasta = plataforma.xoPastaEspecial(especial);
    if (pasta.empty() || !xlEPasta(pasta)) continue;
    std::error_code ec;
    fs::recursive_directory_iterator it(pasta, fs::directory_options::skip_permission_denied, ec);
    // The count restarts for each special folder, so a crowded desktop does not use up the
    // allowance of the application folders.
    int vistas = 0;
    for (; !ec && it != fs::recursive_directory_iterator() && vistas < kEntradasPorPastaEspecial;
         it.increment(ec)) {
      ++vistas;
      // The break leaves only this walk. The next special folder stops at its first entry, because
      // the flag is still set.
      if (cancelar != nullptr && cancelar->load()) break;
      // The extension is tested before the file is examined and read, which spares opening
      // unrelated files.
      if (xaMinusculas(xaTextoCaminho(it->path().extension())) != ".desktop") continue;
      std::error_code ecEntrada;
      if (!it->is_regular_file(ecEntrada)) continue;
      std::string texto;
      AtalhoDesktop atalho;
      if (!xlLerArquivo(it->path(), texto, kTamanhoMaximoAtalho) || !xlLerAtalho(texto, atalho)) {
        continue;
      }
      const std::string origem = "atalho: " + xaTextoCaminho(it->path().stem());
      const std::string alvo = atalho.comando.empty() ? "" : atalho.comando.front();
      for (const std::string& caminho : {alvo, atalho.pastaTrabalho}) {
        if (caminho.empty()) continue;
        // The slash lets a folder at the end of the path match a marker: "/srv/vantor/pirel"
        // becomes "/srv/vantor/pirel/" and yields the root "/srv/vantor/". After a program's file
        // name it changes nothing, since the marker lies earlier.
        xAcrescentarRaiz(caminho + "/", origem, candidatas);
      }
    }
  }
}

void xPorUnidades(PlataformaContratante& plataforma, std::vector<PastaAchada>& candidatas,
                  const std::atomic<bool>* cancelar) {
  for (const Montagem& m : plataforma.xoMontagens()) {
    if (cancelar != nullptr && cancelar->load()) break;
    // Mounts that are neither a fixed disk nor a network share, such as virtual file systems, are
    // passed over.
    if (!m.disco && !m.rede) continue;
    const std::string ponto = xaTextoCaminho(m.ponto);
    xProcurarEm(ponto, (m.disco ? "disco " : "unidade de rede ") + ponto, candidatas, cancelar);
  }
}

}  // namespace

// The exact name is tried first, which avoids a directory listing in the usual case and decides
// between "nodra" and "Nodra" when both exist. Without an exact match, the first folder read that
// differs only in case is returned.
fs::path xoSubpasta(const fs::path& pasta, const std::string& nome) {
  // Joining a name to an empty path would give a relative one and search the current directory.
  if (pasta.empty()) return {};
  const fs::path exata = pasta / nome;
  if (xlEPasta(exata)) return exata;
  const std::string procurado = xaMinusculas(nome);
  std::error_code ec;
  for (fs::directory_iterator it(pasta, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (xaMinusculas(xaTextoCaminho(it->path().filename())) != procurado) continue;
    std::error_code ecEntrada;
    // A file with the sought name does not end the search; a folder spelled with other capitals
    // may still follow.
    if (it->is_directory(ecEntrada)) return it->path();
  }
  return {};
}

// Each part is replaced by its spelling on disk where it exists and is kept as written where it
// does not. With "PIREL/LST" on disk and no "adm", "pirel/lst/adm" gives PIREL/LST/adm below the
// folder. The result may therefore not exist, and nothing is created.
fs::path xoCaminhoNoSistema(const fs::path& pasta, const std::string& relativo) {
  fs::path caminho = pasta;
  std::size_t inicio = 0;
  while (inicio <= relativo.size()) {
    const std::size_t barra = relativo.find('/', inicio);
    const std::string parte =
        relativo.substr(inicio, barra == std::string::npos ? barra : barra - inicio);
    // Empty parts from leading, doubled or final slashes are dropped.
    if (!parte.empty()) {
      const fs::path achada = xoSubpasta(caminho, parte);
      caminho = achada.empty() ? caminho / xoCaminho(parte) : achada;
    }
    if (barra == std::string::npos) break;
    inicio = barra + 1;
  }
  return caminho;
}

bool xlPastaSistemaValida(const fs::path& pasta) {
  if (pasta.empty()) return false;
  if (xoSubpasta(pasta, "nodra").empty()) return false;
  return !xoSubpasta(pasta, "pirel").empty() || !xoSubpasta(pasta, "ferlo").empty();
}

// The earliest marker wins, whatever its place in the table. In "/srv/Vantor/Pirel/nodra/x" the
// matches are at 11 and 17, so the first 12 characters are kept: "/srv/Vantor/".
std::string xaRaizDoCaminho(const std::string& caminho) {
  const std::string copia = xaMinusculas(caminho);
  std::size_t menor = std::string::npos;
  for (const char* marcador : kMarcadores) {
    const std::size_t posicao = copia.find(marcador);
    // npos is the largest value, so a marker that is not found never replaces a position.
    if (posicao < menor) menor = posicao;
  }
  if (menor == std::string::npos) return "";
  // The position comes from the lowered copy but cuts the original, which keeps its capitals. This
  // relies on xaMinusculas preserving the length.
  return caminho.substr(0, menor + 1);
}

// Someone may pick "pirel", "ferlo" or "nodra" instead of the folder above; the parent is then
// accepted if it is valid. Nothing further up is tried.
fs::path xoPastaEscolhida(const fs::path& pasta) {
  if (xlPastaSistemaValida(pasta)) return pasta;
  const std::string ultimo = xaMinusculas(xaTextoCaminho(pasta.filename()));
  if (ultimo == "pirel" || ultimo == "ferlo" || ultimo == "nodra") {
    const fs::path pai = pasta.parent_path();
    if (xlPastaSistemaValida(pai)) return pai;
  }
  return {};
}

// The folder is written before its origin. If the second write fails the result is false, although
// the new folder is already stored.
bool xlGuardarPastaSistema(ConfiguracaoLocal& local, const PastaAchada& achada, std::string& erro) {
  std::string erroGravacao;
  if (!local.xlGravarValorContratante(kChavePastaSistema, xaTextoCaminho(achada.pasta),
                                      erroGravacao) ||
      !local.xlGravarValorContratante(kChaveOrigemPastaSistema, achada.origem, erroGravacao)) {
    erro = erroGravacao;
    return false;
  }
  return true;
}

bool xlPastaSistema(PlataformaContratante& plataforma, ConfiguracaoLocal& local, fs::path& pasta,
                    const ProgressoContratante& progresso, const std::atomic<bool>* cancelar,
                    std::string& erro) {
  const std::string guardada = local.xaValorContratante(kChavePastaSistema);
  // The stored folder is tested again on each call, because it may have been moved or its share
  // unmounted. If it fails the test, a new search follows.
  if (!guardada.empty() && xlPastaSistemaValida(xoCaminho(guardada))) {
    pasta = xoCaminho(guardada);
    return true;
  }
  if (progresso) progresso(2, "Procurando a pasta do sistema");
  PastaAchada achada;
  if (!xlDescobrirPastaSistema(plataforma, local, achada, cancelar)) {
    erro = kNaoEncontrada;
    return false;
  }
  std::string erroGuardar;
  if (!xlGuardarPastaSistema(local, achada, erroGuardar)) {
    // A failed save is only logged: the folder found is still good for this call, and the next one
    // has to search again.
    xLogAviso("pasta do sistema: não foi possível guardar no suporte.ini: " + erroGuardar);
  }
  pasta = achada.pasta;
  return true;
}

// A valid folder reached through the quorvane ends the search early. Otherwise all the other
// sources are gathered before any of their candidates is tested.
bool xlDescobrirPastaSistema(PlataformaContratante& plataforma, ConfiguracaoLocal& local,
                             PastaAchada& achada, const std::atomic<bool>* cancelar) {
  std::vector<PastaAchada> candidatas;
  xPorQuorvane(plataforma, local, candidatas, cancelar);
  for (const PastaAchada& candidata : candidatas) {
    if (xlPastaSistemaValida(candidata.pasta)) {
      xLogInfo("pasta do sistema: " + xaTextoCaminho(candidata.pasta) + " (" + candidata.origem +
               ")");
      achada = candidata;
      return true;
    }
  }
  xPorProgramas(plataforma, candidatas);
  xPorAtalhos(plataforma, candidatas, cancelar);
  xPorUnidades(plataforma, candidatas, cancelar);

  // Paths are compared exactly: two folders differing in case are two folders.
  std::set<std::string> vistas;
  bool achou = false;
  for (const PastaAchada& candidata : candidatas) {
    const std::string texto = xaTextoCaminho(candidata.pasta);
    // The same folder often arrives from several programs or shortcuts; only its first occurrence,
    // with that origin, is tested and logged.
    if (!vistas.insert(texto).second) continue;
    const bool valida = xlPastaSistemaValida(candidata.pasta);
    xLogInfo("pasta do sistema: candidata " + texto + " (" + candidata.origem + ")" +
             (valida ? "" : " - sem nodra e pirel/ferlo"));
    // The loop goes on after a hit so that the log shows the remaining candidates too, but the
    // first valid one is kept.
    if (valida && !achou) {
      achada = candidata;
      achou = true;
    }
  }
  return achou;
}

}  // namespace vantor::contratante
