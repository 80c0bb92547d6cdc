#include "base/InicioAutomatico.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/Arquivos.h"
#include "base/Texto.h"
#include "base/Fabrica.h"
#include "base/Sistema.h"
#include "base/Validacao.h"

namespace vantor {

namespace {

namespace fs = std::filesystem;

constexpr unsigned long long kLimiteEntrada = 65536;

// Characters that make an Exec argument need double quotes.
constexpr const char* kReservados = " \t\n\"'\\><~|&;$*?#()`";

// Escapes of a key file's string values: backslash, LF, tab, CR (a leading
// blank too, though an Exec line never starts with one).
std::string xaEscaparValor(const std::string& texto) {
  std::string saida;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const char c = texto[i];
    if (c == '\\') {
      saida += "\\\\";
    } else if (c == '\n') {
      saida += "\\n";
    } else if (c == '\t') {
      saida += "\\t";
    } else if (c == '\r') {
      saida += "\\r";
    } else if (c == ' ' && i == 0) {
      saida += "\\s";
    } else {
      saida += c;
    }
  }
  return saida;
}

bool xlDesescaparValor(const std::string& texto, std::string& saida) {
  saida.clear();
  for (std::size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] != '\\') {
      saida += texto[i];
      continue;
    }
    if (++i == texto.size()) return false;
    switch (texto[i]) {
      case '\\':
        saida += '\\';
        break;
      case 'n':
        saida += '\n';
        break;
      case 't':
        saida += '\t';
        break;
      case 'r':
        saida += '\r';
        break;
      case 's':
        saida += ' ';
        break;
      default:
        return false;
    }
  }
  return true;
}

// Only what a key file can carry: valid UTF-8, and no control bytes but the
// three that have escapes.
bool xlRepresentavel(const std::string& texto) {
  std::vector<std::uint32_t> pontos;
  if (!xlPontosUtf8(texto, pontos)) return false;
  for (std::uint32_t p : pontos) {
    if ((p < 0x20 && p != '\t' && p != '\n' && p != '\r') || p == 0x7F) return false;
  }
  return true;
}

}  // namespace

std::string xaLinhaInicioComWindows(const std::string& caminho) {
  std::string linha;
  if (!caminho.empty() && caminho.find_first_of(kReservados) == std::string::npos) {
    for (char c : caminho) linha += c == '%' ? std::string("%%") : std::string(1, c);
  } else {
    linha = "\"";
    for (char c : caminho) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') {
        linha += '\\';
        linha += c;
      } else if (c == '%') {
        linha += "%%";
      } else {
        linha += c;
      }
    }
    linha += '"';
  }
  return linha + " --bandeja";
}

fs::path xoArquivoInicioAutomatico(std::string& erro) {
  const fs::path configuracao = xoPastaXdg(PastaXdg::Configuracao, erro);
  if (configuracao.empty()) return {};
  return configuracao / "autostart" / (xaIdentificadorApp() + ".desktop");
}

bool xlMontarEntradaInicio(const std::string& caminho, std::string& conteudo, std::string& erro) {
  if (!xlRepresentavel(caminho)) {
    erro = "o caminho do executável não pode ser escrito numa entrada de início automático";
    return false;
  }
  conteudo =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=" +
      xaEscaparValor("Suporte " + xoConfigFabrica().nomeMarca) +
      "\n"
      "Exec=" +
      xaEscaparValor(xaLinhaInicioComWindows(caminho)) +
      "\n"
      "Terminal=false\n";
  return true;
}

std::string xaLinhaDaEntradaInicio(const std::string& conteudo) {
  bool noGrupo = false;
  bool oculto = false;
  bool achou = false;
  std::string exec;
  std::size_t inicio = 0;
  while (inicio < conteudo.size()) {
    std::size_t fim = conteudo.find('\n', inicio);
    if (fim == std::string::npos) fim = conteudo.size();
    std::string linha = conteudo.substr(inicio, fim - inicio);
    inicio = fim + 1;
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    if (linha.empty() || linha[0] == '#') continue;
    if (linha[0] == '[') {
      noGrupo = linha == "[Desktop Entry]";
      continue;
    }
    if (!noGrupo) continue;
    const std::size_t igual = linha.find('=');
    if (igual == std::string::npos) continue;
    std::string chave = linha.substr(0, igual);
    while (!chave.empty() && chave.back() == ' ') chave.pop_back();
    std::size_t valorInicio = igual + 1;
    while (valorInicio < linha.size() && linha[valorInicio] == ' ') ++valorInicio;
    const std::string valor = linha.substr(valorInicio);
    if (chave == "Hidden") {
      oculto = valor == "true";
    } else if (chave == "Exec" && !achou) {
      achou = xlDesescaparValor(valor, exec);
      if (!achou) return {};
    }
  }
  if (!achou || oculto) return {};
  return exec;
}

bool xlDefinirInicioComWindows(bool ligar, std::string& erro) {
  std::string erroPasta;
  const fs::path arquivo = xoArquivoInicioAutomatico(erroPasta);
  if (arquivo.empty()) {
    erro = "não foi possível abrir a pasta de início automático: " + erroPasta;
    return false;
  }
  if (!ligar) {
    std::error_code ec;
    fs::remove(arquivo, ec);  // a link is removed as a link
    if (ec) {
      erro = xaComErro("não foi possível apagar a entrada de início automático", ec.value());
      return false;
    }
    return true;
  }

  const fs::path executavel = xoExecutavelAtual();
  if (executavel.empty()) {
    erro = "não foi possível determinar o caminho do executável";
    return false;
  }
  std::string conteudo;
  if (!xlMontarEntradaInicio(xaTextoCaminho(executavel), conteudo, erro)) return false;
  std::error_code ec;
  fs::create_directories(arquivo.parent_path(), ec);
  if (!ec && !fs::is_directory(arquivo.parent_path(), ec) && !ec) {
    ec = std::make_error_code(std::errc::not_a_directory);
  }
  if (ec) {
    erro = xaComErro("não foi possível abrir a pasta de início automático " +
                         xaTextoCaminho(arquivo.parent_path()),
                     ec.value());
    return false;
  }
  std::string erroGravar;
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
  if (arquivo.empty() || !xlLerArquivo(arquivo, conteudo, kLimiteEntrada)) return {};
  return xaLinhaDaEntradaInicio(conteudo);
}

}  // namespace vantor
