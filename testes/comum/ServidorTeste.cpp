/*
 * Starts a Python test server as a child process and drives it over two pipes, its stdin and
 * stdout, with JSON written one value per line. The constructor checks the certificate files,
 * spawns the server and waits for a first line that gives the port; until that arrives porta_
 * stays 0 and the object counts as inactive. From then on nearly every method builds a command and
 * passes it to xoComando, which writes one line and reads one line back, so replies match commands
 * by order alone. Lines printed by peer processes are fetched in batches and kept per peer name
 * until a caller takes them.
 */
#include "testes/comum/ServidorTeste.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

// POSIX leaves this declaration to the program. Handing it to posix_spawn gives the server the
// test's own environment.
extern char** environ;

namespace vantor::testes {

namespace {

// ms until the server listens: Python with aiohttp starts in a second on an
// idle machine, but has taken over 20 s on a loaded one (as the aiortc peer).
constexpr int kEsperaInicio = 90000;
constexpr int kEsperaComando = 30000;  // ms for one command's reply

int xnHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A pipe may take only part of the text, so the loop goes on from the bytes already written. On
// false, some of the text may already have gone out.
bool xlEscreverTudo(int fd, const std::string& texto) {
  std::size_t feito = 0;
  while (feito < texto.size()) {
    const ssize_t n = write(fd, texto.data() + feito, texto.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    feito += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// A variable that is set but empty counts as unset.
std::string xaPastaTls() {
  const char* pasta = std::getenv("SUPORTE_TESTES_TLS");
  return (pasta != nullptr && *pasta != '\0') ? pasta : "/var/lib/suporte-vantor-testes";
}

std::vector<std::string> xoArgvParAiortc() { return {"/usr/bin/python3", SUPORTE_PAR_AIORTC}; }

// The value wraps after 255: byte 300 is 300 % 256 = 44.
std::string xaCorpoPadrao(std::size_t tamanho) {
  std::string corpo(tamanho, '\0');
  for (std::size_t i = 0; i < tamanho; ++i) corpo[i] = static_cast<char>(i % 256);
  return corpo;
}

// Two digits make one byte: "4a" gives 4 * 16 + 10 = 74. A last digit without a partner is
// dropped, so "4a0" also gives that single byte.
std::string xaDeHex(const std::string& hex) {
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(xnHex(hex[i]) * 16 + xnHex(hex[i + 1])));
  }
  return bytes;
}

// Failures throw nothing here: each one sets erro_ and returns with porta_ still 0, which is what
// xlAtivo tests.
ServidorTeste::ServidorTeste(Certificado certificado, int porta) {
  // A write to a server that died must fail, not kill the test.
  signal(SIGPIPE, SIG_IGN);
  const std::string base =
      xaPastaTls() + "/" + (certificado == Certificado::Confiavel ? "localhost" : "autoassinado");
  const std::string cert = base + ".crt";
  const std::string chave = base + ".key";
  if (access(cert.c_str(), R_OK) != 0 || access(chave.c_str(), R_OK) != 0) {
    erro_ = "sem " + cert + ": rode scripts/testar.sh (ou scripts/ca-testes.sh)";
    return;
  }
  int paraServidor[2];
  int doServidor[2];
  // Close-on-exec keeps these descriptors out of the child, which gets only the copies that dup2
  // puts on 0 and 1. If the server also inherited the write end of its own stdin, it would never
  // see the end of input that the destructor relies on.
  if (pipe2(paraServidor, O_CLOEXEC) != 0) {
    erro_ = "pipe falhou";
    return;
  }
  if (pipe2(doServidor, O_CLOEXEC) != 0) {
    close(paraServidor[0]);
    close(paraServidor[1]);
    erro_ = "pipe falhou";
    return;
  }
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, paraServidor[0], 0);
  posix_spawn_file_actions_adddup2(&acoes, doServidor[1], 1);
  // argv needs pointers to writable characters, so each argument lives in a string of its own that
  // outlasts the spawn call.
  std::string programa = "/usr/bin/python3";
  std::string script = SUPORTE_SERVIDOR_TESTE;
  std::string opcaoCert = "--certificado";
  std::string opcaoChave = "--chave";
  std::string certificadoArg = cert;
  std::string chaveArg = chave;
  std::string opcaoPorta = "--porta";
  std::string portaArg = std::to_string(porta);
  char* argv[] = {programa.data(),       script.data(),     opcaoCert.data(),
                  certificadoArg.data(), opcaoChave.data(), chaveArg.data(),
                  opcaoPorta.data(),     portaArg.data(),   nullptr};
  const int r = posix_spawn(&pid_, programa.c_str(), &acoes, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&acoes);
  // The child's ends are closed here in every case. While this process held a write end of the
  // server's stdout, a read after the server's death would wait instead of reporting the end.
  close(paraServidor[0]);
  close(doServidor[1]);
  entrada_ = paraServidor[1];
  saida_ = doServidor[0];
  // posix_spawn returns its error number directly, and pid_ is unspecified after a failure.
  // Setting it to -1 keeps the destructor from waiting for or killing a process that isn't ours.
  if (r != 0) {
    pid_ = -1;
    erro_ = "não foi possível iniciar " + programa;
    return;
  }
  std::string linha;
  if (!xlLerLinha(linha, kEsperaInicio)) {
    erro_ = "o servidor de teste não começou a escutar";
    return;
  }
  // With the last argument false, bad JSON yields a discarded value instead of an exception, and
  // is_object() is false for it.
  const auto json = nlohmann::json::parse(linha, nullptr, false);
  if (!json.is_object() || !json.contains("porta") || !json["porta"].is_number_integer()) {
    erro_ = "primeira linha inesperada do servidor de teste: " + linha;
    return;
  }
  porta_ = json["porta"].get<int>();
}

ServidorTeste::~ServidorTeste() {
  // End of its stdin ends the server; a server that hangs is killed.
  if (entrada_ >= 0) close(entrada_);
  if (saida_ >= 0) close(saida_);
  if (pid_ <= 0) return;
  // 100 tries 20 ms apart give the server about 2 s to leave by itself. The waitpid after SIGKILL
  // collects it, so no zombie stays behind.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::string ServidorTeste::xaUrl(const std::string& caminho) const {
  return "https://localhost:" + std::to_string(porta_) + caminho;
}

// One read can bring several lines or part of one, so pendente_ keeps what follows the first LF
// for the next call. After reading "a\nb", this call returns "a" and "b" waits for its own LF.
// Stored lines are looked for before the clock, so a complete one is returned even with a limit of
// 0. The deadline is fixed at entry, so a line arriving in pieces doesn't extend it.
bool ServidorTeste::xlLerLinha(std::string& linha, int milissegundos) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(milissegundos);
  for (;;) {
    const std::size_t fim = pendente_.find('\n');
    if (fim != std::string::npos) {
      linha = pendente_.substr(0, fim);
      pendente_.erase(0, fim + 1);
      return true;
    }
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
        limite - std::chrono::steady_clock::now());
    if (resta.count() <= 0) return false;
    pollfd pfd{saida_, POLLIN, 0};
    const int p = poll(&pfd, 1, static_cast<int>(resta.count()));
    if (p < 0 && errno == EINTR) continue;
    if (p <= 0) return false;
    char buffer[65536];
    const ssize_t n = read(saida_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // 0 means the server closed its stdout, so no more lines can come.
    if (n <= 0) return false;
    pendente_.append(buffer, static_cast<std::size_t>(n));
  }
}

// dump() without indentation escapes line breaks inside strings, so the LF added here is the only
// one and ends the command.
nlohmann::json ServidorTeste::xoComando(const nlohmann::json& comando) {
  if (!xlAtivo()) return {{"ok", false}, {"erro", "servidor de teste inativo: " + erro_}};
  if (!xlEscreverTudo(entrada_, comando.dump() + "\n")) {
    return {{"ok", false}, {"erro", "servidor de teste não recebeu o comando"}};
  }
  std::string linha;
  if (!xlLerLinha(linha, kEsperaComando)) {
    return {{"ok", false}, {"erro", "servidor de teste não respondeu"}};
  }
  auto resposta = nlohmann::json::parse(linha, nullptr, false);
  if (!resposta.is_object()) return {{"ok", false}, {"erro", "resposta inválida: " + linha}};
  return resposta;
}

// The rule is taken by value because "cmd" is added to it, replacing one the caller may have set.
bool ServidorTeste::xlResponder(nlohmann::json regra) {
  regra["cmd"] = "responder";
  return xoComando(regra).value("ok", false);
}

// A failed command also gives an empty list, just like a server that has received nothing.
std::vector<nlohmann::json> ServidorTeste::xoRecebidos() {
  const auto resposta = xoComando({{"cmd", "recebidos"}});
  std::vector<nlohmann::json> lista;
  if (resposta.contains("recebidos") && resposta["recebidos"].is_array()) {
    for (const auto& item : resposta["recebidos"]) lista.push_back(item);
  }
  return lista;
}

bool ServidorTeste::xlEnviarAoCliente(const nlohmann::json& mensagem) {
  return xoComando({{"cmd", "ws_enviar"}, {"mensagem", mensagem}}).value("ok", false);
}

std::vector<nlohmann::json> ServidorTeste::xoMensagensCliente(std::size_t desde) {
  const auto resposta = xoComando({{"cmd", "ws_mensagens"}, {"desde", desde}});
  std::vector<nlohmann::json> lista;
  if (resposta.contains("mensagens") && resposta["mensagens"].is_array()) {
    for (const auto& item : resposta["mensagens"]) lista.push_back(item);
  }
  return lista;
}

// The server does the waiting and gets the time in seconds: 1500 ms is sent as 1.5. xoComando
// stops waiting for the reply after kEsperaComando, so that limit bounds this wait too.
nlohmann::json ServidorTeste::xoEsperarMensagemCliente(const std::string& tipo, std::size_t desde,
                                                       int milissegundos) {
  nlohmann::json comando = {
      {"cmd", "ws_esperar"}, {"desde", desde}, {"segundos", milissegundos / 1000.0}};
  if (!tipo.empty()) comando["tipo"] = tipo;
  const auto resposta = xoComando(comando);
  if (!resposta.value("ok", false) || !resposta.contains("mensagem")) return nullptr;
  return resposta["mensagem"];
}

bool ServidorTeste::xlResponderJson(const std::string& caminho, int status,
                                    const nlohmann::json& corpo, double atrasoSegundos, int vezes) {
  nlohmann::json regra = {{"caminho", caminho}, {"status", status}, {"atraso", atrasoSegundos}};
  // A null body and a count of 0 are expressed by leaving their keys out of the rule.
  if (!corpo.is_null()) regra["json"] = corpo;
  if (vezes > 0) regra["vezes"] = vezes;
  return xlResponder(regra);
}

bool ServidorTeste::xlLigarPar(const std::string& nome, const std::vector<std::string>& argv,
                               const std::vector<std::string>& tipos, bool binario,
                               const std::map<std::string, std::string>& ambiente) {
  nlohmann::json comando = {{"cmd", "par_ligar"}, {"nome", nome},       {"argv", argv},
                            {"tipos", tipos},     {"binario", binario}, {"env", ambiente}};
  if (!xoComando(comando).value("ok", false)) return false;
  // A newly started peer is read from its first line, so the position and the stored lines of an
  // earlier peer with this name are dropped. A failed start leaves them as they were.
  saidasPar_[nome] = SaidaPar{};
  return true;
}

bool ServidorTeste::xlEnviarAoPar(const std::string& nome, const nlohmann::json& linha) {
  return xoComando({{"cmd", "par_enviar"}, {"nome", nome}, {"linha", linha}}).value("ok", false);
}

// lidas counts lines fetched, not lines taken, and serves as the position to ask from: with 5
// fetched and 3 new ones in the reply, the next call asks from 8. False means either a failed
// command or no new line in the given time.
bool ServidorTeste::xlBuscarSaidaPar(const std::string& nome, int milissegundos) {
  SaidaPar& saida = saidasPar_[nome];
  const auto resposta = xoComando({{"cmd", "par_saida"},
                                   {"nome", nome},
                                   {"desde", saida.lidas},
                                   {"segundos", milissegundos / 1000.0}});
  if (!resposta.value("ok", false) || !resposta.contains("linhas")) return false;
  for (const auto& linha : resposta["linhas"]) saida.guardadas.push_back(linha);
  saida.lidas += resposta["linhas"].size();
  return !resposta["linhas"].empty();
}

// Stored lines are searched before anything is fetched, so a line that came in during an earlier
// wait is still found. Lines that don't match stay stored, in order, for later calls.
nlohmann::json ServidorTeste::xoEsperarSaidaPar(
    const std::string& nome, const std::function<bool(const nlohmann::json&)>& condicao,
    int milissegundos) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(milissegundos);
  for (;;) {
    auto& guardadas = saidasPar_[nome].guardadas;
    for (auto i = guardadas.begin(); i != guardadas.end(); ++i) {
      if (condicao(*i)) {
        nlohmann::json achada = std::move(*i);
        guardadas.erase(i);
        return achada;
      }
    }
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
        limite - std::chrono::steady_clock::now());
    if (resta.count() <= 0) return nullptr;
    // Lines come in batches; at most a second a wait keeps each command short.
    if (!xlBuscarSaidaPar(nome, static_cast<int>(std::min<long>(resta.count(), 1000))) &&
        !xlAtivo()) {
      return nullptr;
    }
  }
}

// The is_object() test must come first, because value() throws on JSON that isn't an object.
nlohmann::json ServidorTeste::xoEsperarSaidaPar(const std::string& nome, const std::string& ev,
                                                int milissegundos) {
  return xoEsperarSaidaPar(
      nome, [&ev](const nlohmann::json& l) { return l.is_object() && l.value("ev", "") == ev; },
      milissegundos);
}

std::vector<nlohmann::json> ServidorTeste::xoTirarSaidaPar(
    const std::string& nome, const std::function<bool(const nlohmann::json&)>& condicao) {
  // A limit of 0 asks only for what is already there, and the loop repeats until a fetch brings no
  // lines.
  while (xlBuscarSaidaPar(nome, 0)) {
  }
  std::vector<nlohmann::json> tiradas;
  auto& guardadas = saidasPar_[nome].guardadas;
  for (auto i = guardadas.begin(); i != guardadas.end();) {
    if (condicao(*i)) {
      tiradas.push_back(std::move(*i));
      // erase returns the position after the removed line, so only the other branch advances.
      i = guardadas.erase(i);
    } else {
      ++i;
    }
  }
  return tiradas;
}

// Headers are read as [name, value] pairs, and entries of another size are skipped. `presente`
// tells a header with an empty value from one that is absent, as both return "".
std::string xaCabecalho(const nlohmann::json& requisicao, const std::string& nome, bool* presente) {
  const auto minusculas = [](std::string texto) {
    for (char& c : texto) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return texto;
  };
  if (presente != nullptr) *presente = false;
  if (!requisicao.contains("cabecalhos")) return "";
  for (const auto& par : requisicao["cabecalhos"]) {
    if (par.size() == 2 && minusculas(par[0].get<std::string>()) == minusculas(nome)) {
      if (presente != nullptr) *presente = true;
      return par[1].get<std::string>();
    }
  }
  return "";
}

}  // namespace vantor::testes
