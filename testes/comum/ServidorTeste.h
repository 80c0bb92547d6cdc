#pragma once

// The local support server for tests: a copy of testes/comum/servidor_suporte.py
// started by this object on a free port of localhost and ended with it. Its
// certificate comes from the test CA that scripts/testar.sh installs into the
// system store, so clients verify it the way they verify the real server.

#include <sys/types.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vantor::testes {

// Folder of the test certificates (SUPORTE_TESTES_TLS, or the fixed default
// that scripts/ca-testes.sh uses).
std::string xaPastaTls();

// The command line of the aiortc attendant (testes/midia/rtc/par_aiortc.py run
// by /usr/bin/python3), for xlLigarPar.
std::vector<std::string> xoArgvParAiortc();

// What the server sends for "tamanho": n: byte i is i % 256.
std::string xaCorpoPadrao(std::size_t tamanho);
std::string xaDeHex(const std::string& hex);

class ServidorTeste {
 public:
  enum class Certificado { Confiavel, Autoassinado };

  // porta 0: a free port; otherwise that port (the whole program is built
  // against a fixed URL).
  explicit ServidorTeste(Certificado certificado = Certificado::Confiavel, int porta = 0);
  ~ServidorTeste();
  ServidorTeste(const ServidorTeste&) = delete;
  ServidorTeste& operator=(const ServidorTeste&) = delete;

  // False when the server did not start; xaErro() says why.
  bool xlAtivo() const { return porta_ > 0; }
  const std::string& xaErro() const { return erro_; }
  int xnPorta() const { return porta_; }
  // The server's process (a benchmark reads its processor time).
  pid_t xnPid() const { return pid_; }
  // "https://localhost:<porta>" followed by the path.
  std::string xaUrl(const std::string& caminho = "") const;

  // Sends one command and returns the server's reply ({"ok": false, ...} on
  // any failure, with "erro").
  nlohmann::json xoComando(const nlohmann::json& comando);
  // Scripts an answer: the keys of a "responder" command (see the script).
  bool xlResponder(nlohmann::json regra);
  // The requests received so far, oldest first.
  std::vector<nlohmann::json> xoRecebidos();

  // The attendant's side of the WebSocket. Sends one server message (any
  // JSON value, written compactly) on the newest open connection.
  bool xlEnviarAoCliente(const nlohmann::json& mensagem);
  // The client's texts parsed as JSON (null for a text that is not JSON),
  // over every connection in arrival order, from the `desde`-th on.
  std::vector<nlohmann::json> xoMensagensCliente(std::size_t desde = 0);
  // Blocks up to `milissegundos` for the client's text number >= `desde`
  // whose "tipo" is `tipo` (any text when empty); null when none came.
  // Blocks this thread: a test whose client needs the UI thread to run waits
  // with xoEsperarMensagemGui (testes/comum/gui/EsperaGui.h) instead.
  nlohmann::json xoEsperarMensagemCliente(const std::string& tipo, std::size_t desde = 0,
                                          int milissegundos = 10000);
  // Scripts the answer of an HTTP API path: status, a JSON body (null: none)
  // and a delay in seconds before it is sent; `vezes` 0 = every request.
  bool xlResponderJson(const std::string& caminho, int status, const nlohmann::json& corpo,
                       double atrasoSegundos = 0, int vezes = 0);

  // The relay to a peer process playing the attendant (e.g. the aiortc peer,
  // xoArgvParAiortc()). Starts `argv` under the name `nome`; from then on
  // each client text whose "tipo" is in `tipos` reaches the peer's stdin as
  // {"cmd":"ws","mensagem":<text>} (and with `binario` each binary message
  // as {"cmd":"ws_binario","b64":...}); each line the peer prints as
  // {"ws":<message>} goes to the client over the WebSocket; its other lines
  // are read with xoEsperarSaidaPar / xoTirarSaidaPar. The peer ends with the
  // server. Not thread-safe, like every command of this object.
  bool xlLigarPar(const std::string& nome, const std::vector<std::string>& argv,
                  const std::vector<std::string>& tipos, bool binario = false,
                  const std::map<std::string, std::string>& ambiente = {});
  // Writes one line (compact JSON) to the peer's stdin.
  bool xlEnviarAoPar(const std::string& nome, const nlohmann::json& linha);
  // Waits up to `milissegundos` for the first line of the peer not yet taken
  // that satisfies `condicao`, takes it out and returns it; null when none.
  nlohmann::json xoEsperarSaidaPar(const std::string& nome,
                                   const std::function<bool(const nlohmann::json&)>& condicao,
                                   int milissegundos = 10000);
  // The same for the first line whose "ev" is `ev`.
  nlohmann::json xoEsperarSaidaPar(const std::string& nome, const std::string& ev,
                                   int milissegundos = 10000);
  // Every line printed so far (fetched now) that satisfies `condicao`, taken out.
  std::vector<nlohmann::json> xoTirarSaidaPar(
      const std::string& nome, const std::function<bool(const nlohmann::json&)>& condicao);

 private:
  struct SaidaPar {
    std::size_t lidas = 0;                  // lines fetched from the server so far
    std::vector<nlohmann::json> guardadas;  // fetched, not yet taken
  };
  // Fetches the peer's new lines, waiting up to `milissegundos` for one.
  bool xlBuscarSaidaPar(const std::string& nome, int milissegundos);
  std::map<std::string, SaidaPar> saidasPar_;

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
