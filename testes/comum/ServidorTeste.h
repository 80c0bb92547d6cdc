#pragma once

// The local support server for tests: a copy of testes/comum/servidor_suporte.py
// started by this object on a free port of localhost and ended with it. Its
// certificate comes from the test CA that scripts/testar.sh installs into the
// system store, so clients verify it the way they verify the real server.

#include <nlohmann/json.hpp>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vantor::testes {

// Folder of the test certificates (SUPORTE_TESTES_TLS, or the fixed default
// that scripts/ca-testes.sh uses).
std::string xaPastaTls();

// What the server sends for "tamanho": n: byte i is i % 256.
std::string xaCorpoPadrao(std::size_t tamanho);
std::string xaDeHex(const std::string& hex);

class ServidorTeste {
 public:
  enum class Certificado { Confiavel, Autoassinado };

  explicit ServidorTeste(Certificado certificado = Certificado::Confiavel);
  ~ServidorTeste();
  ServidorTeste(const ServidorTeste&) = delete;
  ServidorTeste& operator=(const ServidorTeste&) = delete;

  // False when the server did not start; xaErro() says why.
  bool xlAtivo() const { return porta_ > 0; }
  const std::string& xaErro() const { return erro_; }
  int xnPorta() const { return porta_; }
  // "https://localhost:<porta>" followed by the path.
  std::string xaUrl(const std::string& caminho = "") const;

  // Sends one command and returns the server's reply ({"ok": false, ...} on
  // any failure, with "erro").
  nlohmann::json xoComando(const nlohmann::json& comando);
  // Scripts an answer: the keys of a "responder" command (see the script).
  bool xlResponder(nlohmann::json regra);
  // The requests received so far, oldest first.
  std::vector<nlohmann::json> xoRecebidos();

 private:
  bool xlLerLinha(std::string& linha, int milissegundos);

  pid_t pid_ = -1;
  int entrada_ = -1;  // the server's stdin
  int saida_ = -1;    // the server's stdout
  int porta_ = 0;
  std::string erro_;
  std::string pendente_;
};

// Value of the first header of that name (ASCII case ignored) in a received
// request, or "" with `presente` false.
std::string xaCabecalho(const nlohmann::json& requisicao, const std::string& nome,
                        bool* presente = nullptr);

}  // namespace vantor::testes
