/*
 * Writes, removes and reads back the desktop entry that starts this program with the session.
 * Switching on finds the executable's path, builds the entry's text, prepares the folder, stores
 * the icons and writes the entry last, stopping at the first step that fails. Switching off
 * deletes the entry and then the icons. Reading back parses the stored text to its Exec line, in
 * the form that xaLinhaInicioComWindows produces.
 */
#include "base/InicioAutomatico.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/Arquivos.h"
#include "base/EntradaDesktop.h"
#include "base/Fabrica.h"
#include "base/InstalacaoPrograma.h"
#include "base/Sistema.h"
#include "base/Texto.h"
#include "base/Validacao.h"

namespace vantor {

namespace {

namespace fs = std::filesystem;

constexpr unsigned long long kLimiteEntrada = 65536;

// Only what a key file can carry: valid UTF-8, and no control bytes but the
// three that have escapes.
bool xlRepresentavel(const std::string& texto) {
  std::vector<std::uint32_t> pontos;
  if (!xlPontosUtf8(texto, pontos)) return false;
  for (std::uint32_t p : pontos) {
    // DEL (0x7F) lies outside the range below 0x20 and needs its own test.
    if ((p < 0x20 && p != '\t' && p != '\n' && p != '\r') || p == 0x7F) return false;
  }
  return true;
}

}  // namespace

// Quotes for the command line only. The key-file escapes are a second layer, added in
// xlMontarEntradaInicio and undone in xaLinhaDaEntradaInicio, so a line read back can be compared
// with this one.
std::string xaLinhaInicioComWindows(const std::string& caminho) {
  return xaArgumentoExec(caminho) + " --bandeja";
}

fs::path xoArquivoInicioAutomatico(std::string& erro) {
  const fs::path configuracao = xoPastaXdg(PastaXdg::Configuracao, erro);
  if (configuracao.empty()) return {};
  return configuracao / "autostart" / (xaIdentificadorApp() + ".desktop");
}

std::string xaNomeIconeApp() { return xaIdentificadorApp(); }

fs::path xoArquivoIconeApp(int lado, std::string& erro) {
  const fs::path dados = xoPastaXdg(PastaXdg::Dados, erro);
  if (dados.empty()) return {};
  // A side of 48 gives the folder 48x48.
  const std::string tamanho = std::to_string(lado) + "x" + std::to_string(lado);
  return dados / "icons" / "hicolor" / tamanho / "apps" / (xaNomeIconeApp() + ".png");
}

bool xlMontarEntradaInicio(const std::string& caminho, std::string& conteudo, std::string& erro,
                           const std::string& icone) {
  // Tested before `conteudo` is touched, so a refused path leaves the caller's text as it was.
  if (!xlRepresentavel(caminho)) {
    erro = "o caminho do executável não pode ser escrito numa entrada de início automático";
    return false;
  }
  // Exec passes through two layers, command-line quoting and then key-file escaping. TryExec is a
  // plain path and not a command line, so it gets the key-file escaping alone.
  conteudo =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=" +
      xaEscaparValorDesktop("Suporte " + xoConfigFabrica().nomeMarca) +
      "\n"
      "Exec=" +
      xaEscaparValorDesktop(xaLinhaInicioComWindows(caminho)) +
      "\n"
      "TryExec=" +
      xaEscaparValorDesktop(caminho) +
      "\n"
      "Terminal=false\n";
  if (!icone.empty()) conteudo += "Icon=" + xaEscaparValorDesktop(icone) + "\n";
  return true;
}

// Among repeated keys the first Exec and the last Hidden count. An Exec value whose escapes cannot
// be undone gives an empty result at once, without trying a later one.
std::string xaLinhaDaEntradaInicio(const std::string& conteudo) {
  bool temGrupo = false;
  bool oculto = false;
  bool achou = false;
  std::string exec;
  for (const auto& [chave, valor] : xoChavesEntradaDesktop(conteudo, temGrupo)) {
    if (chave == "Hidden") {
      oculto = valor == "true";
    } else if (chave == "Exec" && !achou) {
      achou = xlDesescaparValorDesktop(valor, exec);
      if (!achou) return {};
    }
  }
  // Hidden is judged only after the loop because it may stand after Exec in the file.
  if (!achou || oculto) return {};
  return exec;
}

namespace {

// Puts each picture into the icon theme (a file already there is replaced).
bool xlInstalarIcones(const std::vector<ImagemIconeApp>& icones, std::string& erro) {
  // Stops at the first failure; pictures stored before it stay in the theme.
  for (const ImagemIconeApp& icone : icones) {
    std::string erroPasta;
    const fs::path arquivo = xoArquivoIconeApp(icone.lado, erroPasta);
    if (arquivo.empty()) {
      erro = "não foi possível gravar o ícone: " + erroPasta;
      return false;
    }
    if (!xlCriarPastasComPais(arquivo.parent_path(), 0755)) {
      erro = "não foi possível criar a pasta do ícone " + xaTextoCaminho(arquivo.parent_path());
      return false;
    }
    std::string erroGravar;
    if (!xlGravarArquivoAtomico(arquivo, icone.png, false, erroGravar)) {
      erro = "não foi possível gravar o ícone: " + erroGravar;
      return false;
    }
  }
  return true;
}

bool xlRemoverIcones(const std::vector<ImagemIconeApp>& icones, std::string& erro) {
  for (const ImagemIconeApp& icone : icones) {
    std::string erroPasta;
    const fs::path arquivo = xoArquivoIconeApp(icone.lado, erroPasta);
    if (arquivo.empty()) continue;  // nothing could have been written
    std::error_code ec;
    // Removing a file that is not there sets no error, so `ec` reports real failures only and
    // switching off twice succeeds.
    fs::remove(arquivo, ec);
    if (ec) {
      erro = xaComErro("não foi possível apagar o ícone " + xaTextoCaminho(arquivo), ec.value());
      return false;
    }
  }
  return true;
}

}  // namespace

bool xlDefinirInicioComWindows(bool ligar, std::string& erro) {
  return xlDefinirInicioComWindows(ligar, {}, erro);
}

bool xlDefinirInicioComWindows(bool ligar, const std::vector<ImagemIconeApp>& icones,
                               std::string& erro) {
  // Without pictures the package lookup is skipped and the icon counts as not installed, so the
  // entry then gets no Icon line, even in a packaged install.
  return xlDefinirInicioComWindows(ligar, icones, !icones.empty() && xlInstaladoPorPacote(), erro);
}

bool xlDefinirInicioComWindows(bool ligar, const std::vector<ImagemIconeApp>& icones,
                               bool iconeInstalado, std::string& erro) {
  std::string erroPasta;
  const fs::path arquivo = xoArquivoInicioAutomatico(erroPasta);
  if (arquivo.empty()) {
    erro = "não foi possível abrir a pasta de início automático: " + erroPasta;
    return false;
  }
  // Handled before the executable is looked up, so the entry can still be switched off when the
  // program's own path can no longer be determined.
  if (!ligar) {
    std::error_code ec;
    fs::remove(arquivo, ec);  // a link is removed as a link
    if (ec) {
      erro = xaComErro("não foi possível apagar a entrada de início automático", ec.value());
      return false;
    }
    // `iconeInstalado` plays no part here: the pictures' files in the user's data folder are
    // removed even when the system's theme has the icon.
    return xlRemoverIcones(icones, erro);
  }

  const fs::path executavel = xoExecutavelParaIniciar(erro);
  if (executavel.empty()) return false;
  std::string conteudo;
  // The icon is named when pictures were given or it is installed already. The text is built
  // before anything is written, so a path that cannot be represented leaves the disk unchanged.
  if (!xlMontarEntradaInicio(xaTextoCaminho(executavel), conteudo, erro,
                             icones.empty() && !iconeInstalado ? std::string()
                                                               : xaNomeIconeApp())) {
    return false;
  }
  std::error_code ec;
  fs::create_directories(arquivo.parent_path(), ec);
  // Gives a path that exists but is no folder an error code to report. The last test keeps the
  // code is_directory itself may have set, instead of overwriting it.
  if (!ec && !fs::is_directory(arquivo.parent_path(), ec) && !ec) {
    ec = std::make_error_code(std::errc::not_a_directory);
  }
  if (ec) {
    erro = xaComErro("não foi possível abrir a pasta de início automático " +
                         xaTextoCaminho(arquivo.parent_path()),
                     ec.value());
    return false;
  }
  // The icon first: the entry never names one that is not there.
  if (!iconeInstalado && !xlInstalarIcones(icones, erro)) return false;
  std::string erroGravar;
  // Writing the entry is the last step, so a failure in an earlier one leaves a previously stored
  // entry in place.
  if (!xlGravarArquivoAtomico(arquivo, conteudo, false, erroGravar)) {
    erro = "não foi possível gravar a entrada de início automático: " + erroGravar;
    return false;
  }
  return true;
}

std::string xaInicioComWindowsGravado() {
  std::string erro;
  const fs::path arquivo = xoArquivoInicioAutomatico(erro);
  std::string conteudo;
  // An unknown folder and an unreadable file both end as an empty string; the reason in `erro` is
  // dropped.
  if (arquivo.empty() || !xlLerArquivo(arquivo, conteudo, kLimiteEntrada)) return {};
  return xaLinhaDaEntradaInicio(conteudo);
}

}  // namespace vantor
