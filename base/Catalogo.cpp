/*
 * Turns compact text into the lists of systems and modalities the program works with, and answers
 * questions about them. Compiled rows go through the modality parser when a Catalogo is built, and
 * the result sits behind a shared pointer to const data. Lookups are linear searches by exact id,
 * and the check of backup file names rests on them too. The customer's selection is a separate
 * value with its own text form, combined with the catalogue when asked.
 */
#include "base/Catalogo.h"

#include <algorithm>

#include "base/Texto.h"
#include "base/Validacao.h"

namespace vantor {

namespace {

constexpr std::size_t kMaxModalidades = 8;
constexpr std::size_t kMaxRotulo = 120;
constexpr std::size_t kMaxSistemasCliente = 20;
// 1 + 8 + 1 + 6 + 4 = 20 bytes. The minimum below leaves one byte for the system id, so a name's
// size minus the tail is at least 1.
constexpr std::size_t kTamanhoCauda = 20;  // "-YYYYMMDD-HHMMSS.zip"
constexpr std::size_t kMinNomeBackup = 21;
constexpr std::size_t kMaxNomeBackup = 80;

// Empty pieces are kept: "a||b" gives "a", "" and "b", a trailing separator adds a last empty
// piece, and an empty text gives one empty piece. The parsers below therefore judge a stray
// separator as an item.
std::vector<std::string> xoPartes(const std::string& texto, char separador) {
  std::vector<std::string> partes;
  std::size_t inicio = 0;
  for (;;) {
    const std::size_t fim = texto.find(separador, inicio);
    if (fim == std::string::npos) {
      partes.push_back(texto.substr(inicio));
      return partes;
    }
    partes.push_back(texto.substr(inicio, fim - inicio));
    inicio = fim + 1;
  }
}

bool xlRotuloValido(const std::string& rotulo) {
  if (rotulo.empty() || rotulo.size() > kMaxRotulo) return false;
  for (char c : rotulo) {
    // Where char is signed, a UTF-8 byte above 0x7F would be negative and fail the test for
    // control characters; the cast lets accented labels through.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return false;
    if (c == ':' || c == '|' || c == '<' || c == '>' || c == '"' || c == '\\') return false;
  }
  return true;
}

std::vector<SistemaContratante> xoMontarCatalogo(const fabrica::LinhaSistema* linhas,
                                                 std::size_t quantidade) {
  std::vector<SistemaContratante> catalogo;
  catalogo.reserve(quantidade);
  for (std::size_t i = 0; i < quantidade; ++i) {
    SistemaContratante sistema;
    sistema.id = linhas[i].id;
    sistema.nome = linhas[i].nome;
    // A bad modality text leaves the system without modalities.
    xlLerModalidades(linhas[i].modalidades, sistema.modalidades);
    catalogo.push_back(std::move(sistema));
  }
  return catalogo;
}

const ModalidadeBackup* xoModalidade(const SistemaContratante& sistema, const std::string& id) {
  for (const ModalidadeBackup& m : sistema.modalidades) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

}  // namespace

bool xlLerModalidades(const std::string& texto, std::vector<ModalidadeBackup>& modalidades) {
  modalidades.clear();
  if (texto.empty()) return true;
  for (const std::string& item : xoPartes(texto, '|')) {
    const std::size_t doisPontos = item.find(':');
    bool valido = doisPontos != std::string::npos;
    ModalidadeBackup modalidade;
    if (valido) {
      modalidade.id = item.substr(0, doisPontos);
      modalidade.rotulo = xaAparar(item.substr(doisPontos + 1));
      // The label starts after the first ':', so "a:b:c" gives the label "b:c", which the ban on
      // ':' refuses. The size is tested before the insertion: a ninth item finds 8 stored and
      // fails.
      valido = xlIdSistemaValido(modalidade.id) && xlRotuloValido(modalidade.rotulo) &&
               std::none_of(modalidades.begin(), modalidades.end(),
                            [&](const ModalidadeBackup& m) { return m.id == modalidade.id; }) &&
               modalidades.size() < kMaxModalidades;
    }
    if (!valido) {
      // One bad item discards those already read, so a caller gets the whole list or nothing.
      modalidades.clear();
      return false;
    }
    modalidades.push_back(std::move(modalidade));
  }
  return true;
}

Catalogo::Catalogo(const std::vector<fabrica::LinhaSistema>& linhas)
    : sistemas(std::make_shared<const std::vector<SistemaContratante>>(
          xoMontarCatalogo(linhas.data(), linhas.size()))) {}

Catalogo xoCatalogoCompilado() {
  return Catalogo({fabrica::Sistemas.begin(), fabrica::Sistemas.end()});
}

// The pointer leads into the shared rows and stays good while some copy of this catalogue lives.
const SistemaContratante* Catalogo::xoSistema(const std::string& id) const {
  for (const SistemaContratante& sistema : *sistemas) {
    if (sistema.id == id) return &sistema;
  }
  return nullptr;
}

std::string Catalogo::xaNomeSistema(const std::string& id) const {
  const SistemaContratante* sistema = xoSistema(id);
  return sistema != nullptr ? sistema->nome : id;
}

std::string Catalogo::xaRotuloModalidade(const std::string& sistema,
                                         const std::string& modalidade) const {
  const SistemaContratante* entrada = xoSistema(sistema);
  const ModalidadeBackup* m = entrada != nullptr ? xoModalidade(*entrada, modalidade) : nullptr;
  return m != nullptr ? m->rotulo : modalidade;
}

bool Catalogo::xlModalidadeValida(const std::string& sistema, const std::string& modalidade) const {
  const SistemaContratante* entrada = xoSistema(sistema);
  if (entrada == nullptr) return false;
  if (entrada->modalidades.empty()) return modalidade.empty();
  return xoModalidade(*entrada, modalidade) != nullptr;
}

bool Catalogo::xlSistemaValido(const std::string& id) const { return xoSistema(id) != nullptr; }

bool Catalogo::xlNomeArquivoBackupValido(const std::string& nome) const {
  if (nome.size() < kMinNomeBackup || nome.size() > kMaxNomeBackup) return false;
  // For "pirel-img-20240102-030405.zip", 29 bytes, cauda is 9: the digits start at 10 and 19, the
  // second "-" is at 18 and ".zip" at 25. Measuring from the end works whether or not the head
  // holds a modality.
  const std::size_t cauda = nome.size() - kTamanhoCauda;
  // "-" 8 digits "-" 6 digits ".zip"
  if (nome[cauda] != '-' || !xlDigitosEm(nome, cauda + 1, 8) || nome[cauda + 9] != '-' ||
      !xlDigitosEm(nome, cauda + 10, 6) || nome.compare(cauda + 16, 4, ".zip") != 0) {
    return false;
  }
  const std::string cabeca = nome.substr(0, cauda);
  const std::size_t traco = cabeca.find('-');
  // With no "-" in the head traco is npos, and substr then takes the whole head as the system.
  const std::string sistema = cabeca.substr(0, traco);
  if (!xlSistemaValido(sistema)) return false;
  if (traco == std::string::npos) return xlModalidadeValida(sistema, "");
  const std::string modalidade = cabeca.substr(traco + 1);
  // A "-" with nothing after it names no modality, even for a system without any.
  if (modalidade.empty()) return false;
  return xlModalidadeValida(sistema, modalidade);
}

bool xlLerSistemasCliente(const std::string& texto, SistemasCliente& sistemas) {
  sistemas = SistemasCliente{};
  if (texto.empty() || texto == "*") return true;
  // From here the value is a restriction even without ids: "-" selects nothing, while the default
  // value selects everything.
  sistemas.restrito = true;
  if (texto == "-") return true;
  for (const std::string& item : xoPartes(texto, ',')) {
    // The limit is tested before the repetition, so with 20 ids held a further item fails even
    // when it repeats one.
    if (!xlIdSistemaValido(item) || sistemas.ids.size() >= kMaxSistemasCliente) {
      sistemas = SistemasCliente{};
      return false;
    }
    if (std::find(sistemas.ids.begin(), sistemas.ids.end(), item) == sistemas.ids.end()) {
      sistemas.ids.push_back(item);
    }
  }
  return true;
}

std::string xaTextoSistemasCliente(const SistemasCliente& sistemas) {
  if (!sistemas.restrito) return "*";
  // An empty text would be read back as every system, so an empty restriction has to be written as
  // "-".
  if (sistemas.ids.empty()) return "-";
  std::string texto;
  for (const std::string& id : sistemas.ids) {
    if (!texto.empty()) texto += ',';
    texto += id;
  }
  return texto;
}

std::vector<SistemaContratante> Catalogo::xoSistemasDoCliente(const SistemasCliente& atuais) const {
  std::vector<SistemaContratante> filtrados;
  for (const SistemaContratante& sistema : *sistemas) {
    if (!atuais.restrito ||
        std::find(atuais.ids.begin(), atuais.ids.end(), sistema.id) != atuais.ids.end()) {
      filtrados.push_back(sistema);
    }
  }
  return filtrados;
}

bool Catalogo::xlSistemaNoCliente(const SistemasCliente& cliente, const std::string& id) const {
  // Goes through the filtered list, so an id the customer has but this catalogue lacks gives
  // false.
  for (const SistemaContratante& sistema : xoSistemasDoCliente(cliente)) {
    if (sistema.id == id) return true;
  }
  return false;
}

}  // namespace vantor
