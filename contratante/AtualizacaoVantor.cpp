/*
 * Checks what a new version of a component may contain and keeps verified copies of the files it
 * would replace. A package list is accepted whole or refused, and its file names and destinations
 * must fit narrow forms before they can become paths. Copies go into dated folders under the
 * system folder, each with a text manifest written last, so that a folder without a complete
 * manifest counts as unfinished. Writer and reader share the manifest's keys and the
 * "component\file" path form, so they must change together. The search for today's copy relies on
 * both the folder numbering and the manifest's final state line.
 */
#include "contratante/AtualizacaoVantor.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "base/Arquivos.h"
#include "base/Cripto.h"
#include "base/LeitorJson.h"
#include "base/Log.h"
#include "base/Tempo.h"
#include "base/Texto.h"
#include "base/Validacao.h"

namespace vantor::contratante {

namespace {

using json = nlohmann::json;

// One row of the component table: `id` is what is compared and used as a folder name, `nome` is
// what people see, and `quorvaneParado` says that quorvane must be stopped.
struct Componente {
  const char* id;
  const char* nome;
  bool quorvaneParado;
};

// This table decides which components exist: an id missing here fails xlComponenteValido, and with
// it the destination and relative path checks.
constexpr Componente kComponentes[] = {
    {"pirel", "Pirel", false},
    {"ferlo", "Ferlo", false},
    {"quiso", "Quiso", false},
    {"nodra", "Nodra", true},
};

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed; null means an unknown id.
const Componente* xoComponente(const std::string& id) {
  for (const auto& c : kComponentes) {
    if (id == c.id) return &c;
  }
  return nullptr;
}

// One to 40 characters, lower-case ASCII letters, digits and hyphens. The ranges are spelled out
// so that the locale has no say.
bool xlIdArquivoValido(const std::string& id) {
  if (id.empty() || id.size() > 40) return false;
  return std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Reads an optional string key: absent gives "", another JSON type gives false.
bool xlTextoOpcional(const json& objeto, const char* chave, std::string& valor) {
  // Cleared first, so an absent key cannot leave an earlier value behind. Since absence counts as
  // success, required keys must be tested for content by the caller.
  valor.clear();
  const auto it = objeto.find(chave);
  if (it == objeto.end()) return true;
  if (!it->is_string()) return false;
  valor = it->get<std::string>();
  return true;
}

}  // namespace

bool xlComponenteValido(const std::string& componente) {
  return xoComponente(componente) != nullptr;
}

// An unknown id comes back as given, so a message still has something to show.
std::string xaNomeComponente(const std::string& componente) {
  const Componente* c = xoComponente(componente);
  return c ? c->nome : componente;
}

// An unknown component gives false, the same answer as one that needs no stop; validate the id
// first where the difference matters.
bool xlPrecisaQuorvaneParado(const std::string& componente) {
  const Componente* c = xoComponente(componente);
  return c && c->quorvaneParado;
}

// A file may go only to the folder of the component being updated: for "pirel" the destination
// "ferlo" is refused although it is a known component.
bool xlDestinoValido(const std::string& componente, const std::string& destino) {
  return xlComponenteValido(componente) && destino == componente;
}

// A hyphen or dot may not come first and two dots in a row are refused anywhere, so the name
// cannot be hidden, look like an option or climb out of its folder. "nodra-1.2.zip" passes;
// ".nodra", "-nodra" and "a..b" do not.
bool xlNomeArquivoVersaoValido(const std::string& nome) {
  if (nome.empty() || nome.size() > 100) return false;
  for (std::size_t i = 0; i < nome.size(); ++i) {
    const auto c = static_cast<unsigned char>(nome[i]);
    if (xlAlfanumerico(c) || c == '_') continue;
    if (i > 0 && (c == '-' || c == '.')) continue;
    return false;
  }
  return nome.find("..") == std::string::npos;
}

// Resets `pacote` and fills it while reading, so after a false return it may hold part of the list
// and must not be used.
bool xlLerPacote(const std::string& texto, const std::string& componente, PacoteVersao& pacote,
                 std::string& erro) {
  pacote = PacoteVersao{};
  const std::string kInvalida = "lista de arquivos da versão inválida";

  json raiz;
  if (!xlLerJson(texto, raiz) || !raiz.is_object()) {
    erro = kInvalida;
    return false;
  }
  const auto lista = raiz.find("arquivos");
  std::string sistema, versao;
  // `sistema` is required in effect: when absent it reads as "" and differs from the component. A
  // list made for another component is refused here, before any file is looked at.
  if (lista == raiz.end() || !lista->is_array() || !xlTextoOpcional(raiz, "sistema", sistema) ||
      sistema != componente || !xlTextoOpcional(raiz, "versao", versao)) {
    erro = kInvalida;
    return false;
  }
  pacote.sistema = componente;
  // Cut to 200 before the check, so an overlong version is shortened instead of refused. An absent
  // version is accepted as empty.
  pacote.versao = xaCortarUtf8(versao, 200);
  // The version is shown to people and written as one manifest line.
  if (!pacote.versao.empty() && !xlTextoExibivelValido(pacote.versao, 200)) {
    erro = kInvalida;
    return false;
  }

  // Ids seen so far; a repeated id makes the whole list invalid.
  std::set<std::string> ids;
  std::uint64_t total = 0;
  for (const json& elemento : *lista) {
    if (!elemento.is_object()) {
      erro = kInvalida;
      return false;
    }
    const auto tamanho = elemento.find("tamanho");
    // Only a JSON number written without sign, fraction or exponent that fits
    // 64 bits unsigned is parsed as an unsigned integer.
    if (tamanho == elemento.end() || !tamanho->is_number_unsigned()) {
      erro = kInvalida;
      return false;
    }

    ArquivoPacote arquivo;
    arquivo.tamanho = tamanho->get<std::uint64_t>();
    // Kept apart from the other type checks because the error message may quote the name only when
    // it really was a string.
    const bool nomeTexto = xlTextoOpcional(elemento, "nome", arquivo.nome);
    bool tiposCertos = nomeTexto && xlTextoOpcional(elemento, "id", arquivo.id) &&
                       xlTextoOpcional(elemento, "destino", arquivo.destino) &&
                       xlTextoOpcional(elemento, "sha256", arquivo.sha256);
    const auto zip = elemento.find("zip");
    // `zip` is optional and keeps the struct's default when absent; any value but true or false,
    // such as 1 or "true", refuses the list.
    if (zip != elemento.end()) {
      if (zip->is_boolean()) {
        arquivo.zip = zip->get<bool>();
      } else {
        tiposCertos = false;
      }
    }

    // Absent string keys arrive here as "" and fail: an empty id or name is refused by its check,
    // and an empty destination differs from the component. A size of 0 is refused as well.
    const bool valido = tiposCertos && xlIdArquivoValido(arquivo.id) && !ids.count(arquivo.id) &&
                        xlDestinoValido(componente, arquivo.destino) &&
                        xlNomeArquivoVersaoValido(arquivo.nome) && xlSha256Valido(arquivo.sha256) &&
                        arquivo.tamanho != 0;
    if (!valido) {
      erro = kInvalida + " (" + (nomeTexto ? arquivo.nome : std::string()) + ")";
      return false;
    }
    ids.insert(arquivo.id);
    // Saturating sum: once above the limit it stays above it.
    total = arquivo.tamanho > kMaximoBytesPacote - std::min(total, kMaximoBytesPacote)
                ? kMaximoBytesPacote + 1
                : total + arquivo.tamanho;
    pacote.arquivos.push_back(std::move(arquivo));
  }

  if (pacote.arquivos.empty()) {
    erro = "a versão nova veio sem arquivos";
    return false;
  }
  // Tested after the loop, which the saturating sum allows. With a limit of 100, a total of 90 and
  // a file of 20, 20 > 100 - 90 sets the total to 101; the next file is compared with 100 - 100 =
  // 0 and, being at least 1, keeps it at 101.
  if (total > kMaximoBytesPacote) {
    erro = "versão nova grande demais";
    return false;
  }
  return true;
}

// ---- Saved copies of a component ----

namespace {

namespace fs = std::filesystem;

const char kPastaVersoes[] = "VersoesAntigas";
// Written by xlGuardarCopia and read by xlLerManifesto; renaming it would make existing copies
// unreadable.
const char kManifesto[] = "copia.txt";

// Something is at the path (a file, a folder, a link); a state that cannot be
// read counts as nothing.
bool xlExiste(const fs::path& caminho) {
  // symlink_status does not follow links, so a link whose target is gone still counts as occupying
  // the name.
  std::error_code ec;
  const fs::file_status estado = fs::symlink_status(caminho, ec);
  return !ec && estado.type() != fs::file_type::not_found && estado.type() != fs::file_type::none;
}

// Every field goes into one manifest line: no line breaks, and paths in the
// one form that the reader accepts.
bool xlDadosCopiaValidos(const std::string& sistema, const std::string& tipo,
                         const std::string& versaoNova, const std::vector<std::string>& arquivos,
                         const std::vector<std::string>& novos) {
  // Bytes are compared as unsigned, so accented UTF-8 text passes while line breaks, which could
  // forge extra manifest lines, do not.
  const auto semControle = [](const std::string& t) {
    return std::none_of(t.begin(), t.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
  };
  if (!xlComponenteValido(sistema) || (tipo != "antes_atualizacao" && tipo != "antes_voltar") ||
      !semControle(versaoNova)) {
    return false;
  }
  return std::all_of(arquivos.begin(), arquivos.end(), xlCaminhoRelValido) &&
         std::all_of(novos.begin(), novos.end(), xlCaminhoRelValido);
}

// Unsigned decimal that fits 64 bits; digits only.
bool xlLerTamanho(const std::string& texto, std::uint64_t& valor) {
  if (texto.empty()) return false;
  valor = 0;
  for (const unsigned char c : texto) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digito = c - '0';
    // Tests before multiplying, since unsigned arithmetic would wrap silently. For
    // 18446744073709551615 the last step compares 1844674407370955161 with (UINT64_MAX - 5) / 10,
    // which is equal, and passes; with a final 6 the bound drops by one and the number is refused.
    if (valor > (UINT64_MAX - digito) / 10) return false;
    valor = valor * 10 + digito;
  }
  return true;
}

}  // namespace

fs::path xoPastaVersoes(const fs::path& pastaSistema) { return pastaSistema / kPastaVersoes; }

// Relative paths use a backslash, which Linux does not treat as a separator, so the split is done
// by hand: "pirel\dados.bin" becomes base/pirel/dados.bin. Only the first backslash splits;
// callers that need the strict form check it with xlCaminhoRelValido.
fs::path xoCaminhoRel(const fs::path& base, const std::string& relativo) {
  const auto barra = relativo.find('\\');
  if (barra == std::string::npos) return base / xoCaminho(relativo);
  return base / xoCaminho(relativo.substr(0, barra)) / xoCaminho(relativo.substr(barra + 1));
}

// Exactly one component and one file name. A bare name has no backslash and fails; a second
// backslash fails as part of the file name.
bool xlCaminhoRelValido(const std::string& relativo) {
  const auto barra = relativo.find('\\');
  return barra != std::string::npos && xlComponenteValido(relativo.substr(0, barra)) &&
         xlNomeArquivoVersaoValido(relativo.substr(barra + 1));
}

// Follows links but accepts only a regular file. A digest that is not 64 characters long counts as
// a failed read. On failure the outputs may already have changed, so use them only after true.
bool xlHash(const fs::path& arquivo, std::string& sha256, std::uint64_t& tamanho) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::status(arquivo, ec)) || ec) return false;
  tamanho = fs::file_size(arquivo, ec);
  if (ec) return false;
  sha256 = xaSha256Arquivo(arquivo);
  return sha256.size() == 64;
}

// Copies the listed files into a fresh dated folder, verifies each one, syncs the folders and
// writes the manifest last. `novos` are names recorded without copying anything. Progress runs
// from pctInicio towards pctFim, and an empty `progresso` is allowed.
bool xlGuardarCopia(const fs::path& pastaSistema, const std::string& sistema,
                    const std::string& tipo, const std::string& versaoNova,
                    const std::vector<std::string>& arquivos, const std::vector<std::string>& novos,
                    const std::string& hoje, std::string& nomeCopia, Manifesto& manifesto,
                    const ProgressoVersao& progresso, int pctInicio, int pctFim,
                    std::string& erro) {
  if (!xlDadosCopiaValidos(sistema, tipo, versaoNova, arquivos, novos)) {
    erro = "dados inválidos para a cópia da versão";
    return false;
  }
  const fs::path pastaVersoes = xoPastaVersoes(pastaSistema);
  if (!xlCriarPastasComPais(pastaVersoes, 0777)) {
    erro = "não consegui criar " + xaTextoCaminho(pastaVersoes) +
           " (permissão de gravação na pasta do sistema?)";
    return false;
  }

  // The first copy of the day bears the bare date; the next ones _2 to _999.
  std::string nome = hoje;
  for (int numero = 1; xlExiste(pastaVersoes / nome); nome = hoje + "_" + std::to_string(numero)) {
    if (++numero >= 1000) {
      erro = "pastas demais em VersoesAntigas hoje";
      return false;
    }
  }
  const fs::path pastaCopia = pastaVersoes / nome;
  std::error_code ec;
  // create_directory returns false for a folder that already exists. If another process took the
  // name since the check above, this fails instead of mixing two copies, and that other folder is
  // not deleted.
  if (!fs::create_directory(pastaCopia, ec) || ec) {
    erro = "não consegui criar " + xaTextoCaminho(pastaCopia);
    return false;
  }
  nomeCopia = nome;

  // Filled here with what was copied; `estado` and `entradas` are not set by this function but by
  // xlLerManifesto when the file is read back.
  manifesto = Manifesto{};
  manifesto.sistema = sistema;
  manifesto.tipo = tipo;
  manifesto.versaoNova = versaoNova;
  manifesto.novos = novos;

  // From here on the folder is this call's own, so every failure deletes it whole. `nomeCopia` and
  // `manifesto` may still hold values afterwards and mean nothing after a false return.
  const auto xlFalhar = [&](std::string texto) {
    erro = std::move(texto);
    xlApagarPasta(pastaCopia);
    return false;
  };

  // Parent folders of the copies, as a set so that files sharing a folder cause one sync of it at
  // the end.
  std::set<fs::path> pastasCopiadas;
  const std::size_t n = arquivos.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& relativo = arquivos[i];
    if (progresso) {
      // Reported before each file: with 4 files from 10 to 50 the values are 10, 20, 30 and 40,
      // and pctFim itself is not reported here. The product is computed in long long so that it
      // cannot overflow an int.
      const long long passo =
          static_cast<long long>(i) * (pctFim - pctInicio) / static_cast<long long>(n);
      progresso(pctInicio + static_cast<int>(passo),
                "Guardando a versão atual em VersoesAntigas/" + nome);
    }
    const fs::path destino = xoCaminhoRel(pastaCopia, relativo);
    if (!xlCriarPastasComPais(destino.parent_path(), 0777))
      return xlFalhar("não consegui criar " + xaTextoCaminho(destino.parent_path()));

    const fs::path origem = xoCaminhoRel(pastaSistema, relativo);
    EntradaCopia entrada{relativo, {}, 0};
    // The original is hashed before it is copied, so a file that changes in between shows up as a
    // mismatch in the check below.
    if (!xlHash(origem, entrada.sha256, entrada.tamanho))
      return xlFalhar("não consegui ler " + xaTextoCaminho(origem));
    // Synced one by one: after a power cut the manifest must not vouch for
    // copies that never reached the disk.
    std::string erroCopia;
    if (!xlCopiarArquivo(origem, destino, erroCopia)) {
      return xlFalhar("não consegui copiar " + xaTextoCaminho(origem) + ": " + erroCopia);
    }
    pastasCopiadas.insert(destino.parent_path());

    std::string hashCopia;
    std::uint64_t tamanhoCopia = 0;
    // Reads the copy back from its destination instead of relying on the copy call's success; the
    // hash recorded in the manifest is then true of both files.
    if (!xlHash(destino, hashCopia, tamanhoCopia) || hashCopia != entrada.sha256 ||
        tamanhoCopia != entrada.tamanho) {
      return xlFalhar("a cópia de " + xaTextoCaminho(origem) + " não confere com o original");
    }
    manifesto.arquivos.push_back(std::move(entrada));
  }

  // The heading has no equals sign, so xlLerManifesto passes over it. The reader also ignores the
  // `data` key, which serves people who open the file.
  std::string texto = "Lumisto - copia da versao do sistema\n";
  texto += "sistema=" + sistema + "\n";
  texto += "tipo=" + tipo + "\n";
  texto += "data=" + xaDataHoraAgora() + "\n";
  if (!versaoNova.empty()) texto += "versao_nova=" + versaoNova + "\n";
  for (const auto& e : manifesto.arquivos) {
    texto += "arquivo=" + e.caminho + "|" + e.sha256 + "|" + std::to_string(e.tamanho) + "\n";
  }
  for (const auto& novo : novos) texto += "novo=" + novo + "\n";
  // Last on purpose: a manifest cut short lacks this line, and xaCopiaDeHoje accepts a copy only
  // with it.
  texto += "estado=completa\n";

  // The names of the copies, then the copy folder's own name, before the
  // manifest (whose own write syncs the copy folder once more).
  pastasCopiadas.insert(pastaVersoes);
  for (const fs::path& pasta : pastasCopiadas) {
    std::string erroPasta;
    if (!xlSincronizarPasta(pasta, erroPasta)) return xlFalhar(erroPasta);
  }

  const fs::path arquivoManifesto = pastaCopia / kManifesto;
  std::string erroGravacao;
  if (!xlGravarArquivoAtomico(arquivoManifesto, texto, false, erroGravacao)) {
    return xlFalhar("não consegui gravar " + xaTextoCaminho(arquivoManifesto) + ": " +
                    erroGravacao);
  }

  xLogInfo("versão: cópia " + tipo + " em " + xaTextoCaminho(pastaCopia) + " (" +
           std::to_string(manifesto.arquivos.size()) + " arquivos)");
  return true;
}

// Adds to `manifesto` without clearing it, so pass a fresh one. True means only that the file
// could be opened; the caller must still check system, type and state.
bool xlLerManifesto(const fs::path& pastaCopia, Manifesto& manifesto) {
  std::ifstream arquivo(pastaCopia / kManifesto, std::ios::binary);
  if (!arquivo) return false;
  std::string linha;
  while (std::getline(arquivo, linha)) {
    // Accepts lines ending in CR LF, as an editor on another system may leave them.
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    // Splits at the first equals sign, so a value may contain others. Lines without one are
    // skipped.
    const auto igual = linha.find('=');
    if (igual == std::string::npos) continue;
    const std::string chave = linha.substr(0, igual);
    std::string valor = linha.substr(igual + 1);
    if (chave == "sistema") {
      manifesto.sistema = std::move(valor);
    } else if (chave == "tipo") {
      manifesto.tipo = std::move(valor);
    } else if (chave == "estado") {
      manifesto.estado = std::move(valor);
    } else if (chave == "versao_nova") {
      manifesto.versaoNova = std::move(valor);
    } else if (chave == "novo") {
      // Paths become files written by a roll-back: only the component form.
      if (xlCaminhoRelValido(valor)) manifesto.novos.push_back(std::move(valor));
    } else if (chave == "arquivo") {
      const auto barra1 = valor.find('|');
      // Passes npos on when the first bar is missing, so the one test of barra2 covers both. A
      // line with too few bars or an unreadable size is skipped, not treated as an error.
      const auto barra2 = barra1 == std::string::npos ? barra1 : valor.find('|', barra1 + 1);
      EntradaCopia entrada;
      if (barra2 == std::string::npos || !xlLerTamanho(valor.substr(barra2 + 1), entrada.tamanho))
        continue;
      entrada.caminho = valor.substr(0, barra1);
      entrada.sha256 = valor.substr(barra1 + 1, barra2 - barra1 - 1);
      // `entradas` receives every line that could be parsed, `arquivos` only those with an
      // acceptable path, so the two can differ in length. The copy must come before the move,
      // which empties `entrada`.
      manifesto.entradas.push_back(entrada);
      if (xlCaminhoRelValido(entrada.caminho)) manifesto.arquivos.push_back(std::move(entrada));
    }
  }
  return true;
}

// Gives the name of the day's earliest complete copy made before an update of this component, or
// "" when there is none or the folder cannot be read.
std::string xaCopiaDeHoje(const fs::path& pastaSistema, const std::string& componente,
                          const std::string& hoje) {
  std::error_code ec;
  fs::directory_iterator it(xoPastaVersoes(pastaSistema), ec);
  if (ec) return {};
  std::vector<std::pair<int, std::string>> candidatas;
  for (const fs::directory_iterator fim; it != fim; it.increment(ec)) {
    if (ec) break;
    const std::string nome = xaTextoCaminho(it->path().filename());
    int numero = 0;
    if (nome == hoje) {
      numero = 1;
    } else if (xlComecaCom(nome, hoje + "_")) {
      const std::string digitos = nome.substr(hoje.size() + 1);
      // At most three digits, all checked, so stoi below can neither throw nor overflow.
      if (digitos.empty() || digitos.size() > 3 ||
          !std::all_of(digitos.begin(), digitos.end(),
                       [](unsigned char c) { return c >= '0' && c <= '9'; })) {
        continue;
      }
      numero = std::stoi(digitos);
      if (numero < 2 || numero > 999) continue;
    } else {
      continue;
    }
    // Has its own error code, so an entry whose type cannot be read is left out without ending the
    // loop. Links to folders are not accepted as copies.
    std::error_code ecTipo;
    if (it->is_directory(ecTipo) && !it->is_symlink(ecTipo)) candidatas.emplace_back(numero, nome);
  }
  // Sorts by number, not by name: as text "_10" would come before "_2", and a later copy could be
  // taken for the first.
  std::sort(candidatas.begin(), candidatas.end());
  for (const auto& [numero, nome] : candidatas) {
    Manifesto manifesto;
    // The day's folders are shared by all components and both types of copy, so each manifest is
    // checked for system, type and completeness; copies made before a roll-back are passed over.
    if (xlLerManifesto(xoPastaVersoes(pastaSistema) / nome, manifesto) &&
        manifesto.sistema == componente && manifesto.tipo == "antes_atualizacao" &&
        manifesto.estado == "completa") {
      return nome;
    }
  }
  return {};
}

}  // namespace vantor::contratante
