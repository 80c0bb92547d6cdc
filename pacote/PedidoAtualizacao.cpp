/*
 * Turns the argument list into a checked request, or into a refusal text, before a value is used.
 * xlLerPedidoAtualizacao settles count, keys and order first, then tests version, hash and size in
 * turn, so the first failing value picks the message. The version goes through
 * xlVersaoPacoteDebian, which cuts the text at its markers and lets small character-set helpers
 * judge the pieces. No state is kept between calls.
 */
#include "pacote/PedidoAtualizacao.h"

#include <array>

namespace vantor {

namespace {

constexpr std::int64_t kMenorPacote = 1024;
constexpr std::int64_t kMaiorPacote = 209715200;
constexpr std::size_t kMaiorVersao = 40;

bool xlSoDe(const std::string& texto, const char* permitidos) {
  return !texto.empty() && texto.find_first_not_of(permitidos) == std::string::npos;
}

// Plain decimal without leading zeros: "0" and "13" pass, "013" and "" do not. xlSoDe refuses an
// empty text first, which makes reading texto[0] valid.
bool xlDigitos(const std::string& texto, std::size_t maximo) {
  return texto.size() <= maximo && xlSoDe(texto, "0123456789") && (texto == "0" || texto[0] != '0');
}

// "a.b.c", each of 1 to 4 digits.
bool xlVersaoPublicada(const std::string& versao) {
  std::size_t inicio = 0;
  for (int parte = 0; parte < 3; ++parte) {
    const std::size_t fim = parte < 2 ? versao.find('.', inicio) : versao.size();
    if (fim == std::string::npos) return false;
    const std::string numero = versao.substr(inicio, fim - inicio);
    if (numero.size() > 4 || !xlSoDe(numero, "0123456789")) return false;
    inicio = fim + 1;
  }
  return true;
}

}  // namespace

bool xlVersaoPacoteDebian(const std::string& versao, std::string& publicada, std::string& debian) {
  if (versao.size() > kMaiorVersao) return false;
  const std::size_t hifen = versao.find('-');
  const std::size_t til = versao.rfind("~deb");
  // In "1.2.2-1~deb13+b2" the hyphen is at 5 and "~deb" at 7, which gives "1.2.2", "1" and "13".
  // At least one character must stand between the two marks, since revisao[0] is read below.
  if (hifen == std::string::npos || til == std::string::npos || til <= hifen + 1) return false;
  publicada = versao.substr(0, hifen);
  const std::string revisao = versao.substr(hifen + 1, til - hifen - 1);
  std::string resto = versao.substr(til + 4);
  if (const std::size_t mais = resto.find("+b"); mais != std::string::npos) {
    if (!xlDigitos(resto.substr(mais + 2), 4)) return false;
    resto = resto.substr(0, mais);
  }
  // Both outputs are written before the final checks, so they mean something only when the result
  // is true.
  debian = resto;
  return xlVersaoPublicada(publicada) && revisao[0] >= '0' && revisao[0] <= '9' &&
         xlSoDe(revisao, "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.+") &&
         xlDigitos(debian, 3) && debian != "0";
}

std::string xaNomeArquivoPacote(const std::string& versao, const std::string& arquitetura) {
  return "suporte-vantor_" + versao + "_" + arquitetura + ".deb";
}

bool xlLerPedidoAtualizacao(const std::vector<std::string>& argumentos, PedidoAtualizacao& pedido,
                            std::string& erro) {
  // Reset first and filled only after the last check, so a refusal leaves the defaults.
  pedido = PedidoAtualizacao{};
  static const std::array<const char*, 3> kChaves = {"--versao=", "--sha256=", "--tamanho="};
  static const char kUso[] =
      "o pedido de instalação não tem a forma do Suporte (--versao=<versão do pacote> "
      "--sha256=<SHA-256> --tamanho=<bytes>, nessa ordem e nada mais) e foi recusado";
  if (argumentos.size() != kChaves.size()) {
    erro = kUso;
    return false;
  }
  std::array<std::string, 3> valores;
  for (std::size_t i = 0; i < kChaves.size(); ++i) {
    const std::string chave = kChaves[i];
    if (argumentos[i].compare(0, chave.size(), chave) != 0) {
      erro = kUso;
      return false;
    }
    valores[i] = argumentos[i].substr(chave.size());
  }
  std::string publicada;
  std::string debian;
  if (!xlVersaoPacoteDebian(valores[0], publicada, debian)) {
    erro = "o pedido de instalação foi recusado: a versão não é a de um pacote do Suporte";
    return false;
  }
  if (valores[1].size() != 64 || !xlSoDe(valores[1], "0123456789abcdef")) {
    erro = "o pedido de instalação foi recusado: o SHA-256 não tem 64 dígitos hexadecimais "
           "minúsculos";
    return false;
  }
  // The nine-digit cap, just enough for kMaiorPacote, is tested before std::stoll runs, so the
  // conversion can neither throw nor overflow.
  if (!xlDigitos(valores[2], 9) || std::stoll(valores[2]) < kMenorPacote ||
      std::stoll(valores[2]) > kMaiorPacote) {
    erro = "o pedido de instalação foi recusado: o tamanho não é o de um pacote do Suporte (de " +
           std::to_string(kMenorPacote) + " a " + std::to_string(kMaiorPacote) + " bytes)";
    return false;
  }
  pedido.versao = valores[0];
  pedido.sha256 = valores[1];
  pedido.tamanho = std::stoll(valores[2]);
  return true;
}

}  // namespace vantor
