#include "base/ArquivoIni.h"

#include <set>
#include <system_error>
#include <utility>

#include "base/Arquivos.h"
#include "base/Catalogo.h"
#include "base/Texto.h"
#include "base/Validacao.h"

namespace vantor {

namespace {

constexpr std::size_t kMaxTexto = 65536;
constexpr std::size_t kMaxNome = 64;
constexpr std::size_t kMaxValor = 4096;

const char* const kArquivoGrande = "arquivo grande demais";
const char kBom[] = "\xEF\xBB\xBF";

// The key a line sets ("chave" of "chave=valor", trimmed), valid or not; ""
// for headers, comments, blank lines and lines without "=".
std::string xaChaveDaLinha(const ArquivoIni::Linha& linha) {
  if (linha.cabecalho) return {};
  const std::string aparada = xaAparar(linha.texto);
  if (aparada.empty() || aparada[0] == ';' || aparada[0] == '#') return {};
  const std::size_t igual = aparada.find('=');
  if (igual == std::string::npos) return {};
  return xaAparar(aparada.substr(0, igual));
}

bool xlNomeValido(const std::string& nome) { return xlTodos(nome, 1, kMaxNome, xlAlfanumerico); }

bool xlValorValido(const std::string& valor) {
  if (valor.size() > kMaxValor) return false;
  for (char c : valor) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

// The section a damaged header most likely meant: its letters (lowered) and
// digits, when they spell a section this program writes; "?" otherwise.
std::string xaSecaoDeCabecalhoDanificado(const std::string& aparada, const Catalogo& catalogo) {
  std::string nome;
  for (char c : aparada) {
    if (xlAlfanumerico(static_cast<unsigned char>(c))) nome += c;
  }
  nome = xaMinusculas(nome);
  if (nome == "ativacao" || nome == "contratante" || nome == "preferencias" ||
      catalogo.xlSistemaValido(nome)) {
    return nome;
  }
  return "?";
}

}  // namespace

bool ArquivoIni::xlCarregarTexto(const std::string& texto, std::string& erro, bool tolerante) {
  linhas.clear();
  erros.clear();
  if (texto.size() > kMaxTexto) {
    erro = kArquivoGrande;
    return false;
  }

  std::string secaoAtual;
  std::set<std::pair<std::string, std::string>> chavesVistas;
  std::size_t inicio = 0;
  int numero = 0;
  while (inicio < texto.size()) {
    std::size_t fim = texto.find('\n', inicio);
    if (fim == std::string::npos) fim = texto.size();
    Linha linha;
    linha.texto = texto.substr(inicio, fim - inicio);
    inicio = fim + 1;
    ++numero;
    if (!linha.texto.empty() && linha.texto.back() == '\r') linha.texto.pop_back();
    // Every byte-order mark at the start goes (editors have been seen to add a
    // second one): the first line is then read like any other.
    while (numero == 1 && xlComecaCom(linha.texto, kBom)) linha.texto.erase(0, 3);
    linha.numero = numero;

    const std::string aparada = xaAparar(linha.texto);
    std::string motivo;
    if (aparada.empty() || aparada[0] == ';' || aparada[0] == '#') {
      // blank line or comment
    } else if (aparada[0] == '[') {
      linha.cabecalho = true;
      if (aparada.size() >= 2 && aparada.back() == ']' &&
          xlNomeValido(aparada.substr(1, aparada.size() - 2))) {
        secaoAtual = aparada.substr(1, aparada.size() - 2);
      } else {
        secaoAtual = xaSecaoDeCabecalhoDanificado(aparada, catalogo);
        motivo = "seção inválida";
      }
    } else {
      const std::size_t igual = aparada.find('=');
      if (igual == std::string::npos) {
        motivo = "esperado chave=valor";
      } else {
        const std::string chave = xaAparar(aparada.substr(0, igual));
        const std::string valor = xaAparar(aparada.substr(igual + 1));
        if (!xlNomeValido(chave) || !xlValorValido(valor)) {
          motivo = "chave ou valor inválido";
        } else if (!chavesVistas.emplace(secaoAtual, chave).second) {
          motivo = "chave repetida (" + chave + ")";
        } else {
          linha.chave = chave;
          linha.valor = valor;
        }
      }
    }
    linha.secao = secaoAtual;
    if (!motivo.empty()) {
      linha.comErro = true;
      erros.push_back(
          ErroIni{numero, secaoAtual, "linha " + std::to_string(numero) + ": " + motivo});
    }
    linhas.push_back(std::move(linha));
  }

  if (tolerante || erros.empty()) return true;
  erro = erros.front().mensagem;
  return false;
}

bool ArquivoIni::xlCarregarArquivo(const std::filesystem::path& caminho, std::string& erro,
                                   bool tolerante) {
  std::error_code ec;
  const std::filesystem::file_status situacao = std::filesystem::status(caminho, ec);
  if (situacao.type() == std::filesystem::file_type::not_found) {
    linhas.clear();
    erros.clear();
    return true;
  }
  // A path whose status cannot be read is not taken for a missing file: the
  // read below fails and says so.
  std::string conteudo;
  if (!xlLerArquivo(caminho, conteudo, kMaxTexto)) {
    erro = "não foi possível ler o arquivo (ou passa de 64 KB)";
    return false;
  }
  return xlCarregarTexto(conteudo, erro, tolerante);
}

std::string ArquivoIni::xaValor(const std::string& secao, const std::string& chave) const {
  for (const Linha& linha : linhas) {
    if (!linha.chave.empty() && linha.secao == secao && linha.chave == chave) return linha.valor;
  }
  return "";
}

bool ArquivoIni::xlExiste(const std::string& secao, const std::string& chave) const {
  for (const Linha& linha : linhas) {
    if (!linha.chave.empty() && linha.secao == secao && linha.chave == chave) return true;
  }
  return false;
}

bool ArquivoIni::xlDefinir(const std::string& secao, const std::string& chave,
                           const std::string& valorDado) {
  if ((!secao.empty() && !xlNomeValido(secao)) || !xlNomeValido(chave) ||
      !xlValorValido(valorDado)) {
    return false;
  }
  // What the next load reads back: blanks at the ends are not part of a value.
  const std::string valor = xaAparar(valorDado);
  for (Linha& linha : linhas) {
    if (!linha.chave.empty() && linha.secao == secao && linha.chave == chave) {
      linha.valor = valor;
      linha.texto = chave + "=" + valor;
      return true;
    }
  }

  Linha nova;
  nova.texto = chave + "=" + valor;
  nova.secao = secao;
  nova.chave = chave;
  nova.valor = valor;

  // After the section's last line that is not blank, so that the blank lines
  // closing it stay after the new key.
  // A section that exists has its header, which is never blank.
  std::size_t ultima = linhas.size();
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    if (linhas[i].secao == secao && !xaAparar(linhas[i].texto).empty()) ultima = i;
  }
  if (ultima < linhas.size()) {
    linhas.insert(linhas.begin() + static_cast<std::ptrdiff_t>(ultima + 1), std::move(nova));
    return true;
  }
  if (secao.empty()) {
    // Nothing written yet before the first header: just before it.
    std::size_t posicao = 0;
    while (posicao < linhas.size() && linhas[posicao].secao.empty()) ++posicao;
    linhas.insert(linhas.begin() + static_cast<std::ptrdiff_t>(posicao), std::move(nova));
    return true;
  }

  // A new section at the end, set off by a blank line.
  if (!linhas.empty() && !xaAparar(linhas.back().texto).empty()) {
    Linha branca;
    branca.secao = linhas.back().secao;
    linhas.push_back(std::move(branca));
  }
  Linha cabecalho;
  cabecalho.texto = "[" + secao + "]";
  cabecalho.secao = secao;
  cabecalho.cabecalho = true;
  linhas.push_back(std::move(cabecalho));
  linhas.push_back(std::move(nova));
  return true;
}

void ArquivoIni::xRemover(const std::string& secao, const std::string& chave) {
  // A key that no valid line can hold removes nothing: the empty one would
  // otherwise match headers, comments and blank lines.
  if (!xlNomeValido(chave)) return;
  // Every line of the key goes, the repeated and the invalid ones too: left
  // behind, the next load would read one of them as the key again.
  std::vector<Linha> mantidas;
  mantidas.reserve(linhas.size());
  for (Linha& linha : linhas) {
    if (linha.secao == secao && xaChaveDaLinha(linha) == chave) {
      if (linha.comErro) {
        std::erase_if(erros, [&](const ErroIni& e) { return e.linha == linha.numero; });
      }
      continue;
    }
    mantidas.push_back(std::move(linha));
  }
  linhas = std::move(mantidas);
}

std::string ArquivoIni::xaErroDaSecao(const std::string& secao) const {
  for (const ErroIni& e : erros) {
    if (e.secao == secao) return e.mensagem;
  }
  return "";
}

void ArquivoIni::xDescartarErrosDaSecao(const std::string& secao) {
  std::vector<Linha> mantidas;
  mantidas.reserve(linhas.size());
  for (Linha& linha : linhas) {
    if (linha.comErro && linha.secao == secao) {
      if (!linha.cabecalho) continue;
      linha.texto = "[" + secao + "]";
      linha.comErro = false;
    }
    mantidas.push_back(std::move(linha));
  }
  linhas = std::move(mantidas);
  std::erase_if(erros, [&](const ErroIni& e) { return e.secao == secao; });
}

std::string ArquivoIni::xaTexto() const {
  std::string texto;
  for (const Linha& linha : linhas) {
    texto += linha.texto;
    texto += "\r\n";
  }
  return texto;
}

bool ArquivoIni::xlSalvarAtomico(const std::filesystem::path& caminho, bool restrito,
                                 std::string& erro) const {
  const std::string texto = xaTexto();
  // Never write what the next load would refuse (CR LF endings make a file
  // read with LF endings longer): the file on disk stays as it was.
  if (texto.size() > kMaxTexto) {
    erro = kArquivoGrande;
    return false;
  }
  return xlGravarArquivoAtomico(caminho, texto, restrito, erro);
}

}  // namespace vantor
