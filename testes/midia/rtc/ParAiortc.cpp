#include "ParAiortc.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace vantor::testes {

ParAiortc::ParAiortc() {
  int paraFilho[2], doFilho[2];
  if (pipe2(paraFilho, O_CLOEXEC) != 0) return;
  if (pipe2(doFilho, O_CLOEXEC) != 0) {
    close(paraFilho[0]);
    close(paraFilho[1]);
    return;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(paraFilho[0], 0);
    dup2(doFilho[1], 1);
    const char* argv[] = {"/usr/bin/python3", SUPORTE_PAR_AIORTC, nullptr};
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  close(paraFilho[0]);
  close(doFilho[1]);
  if (pid < 0) {
    close(paraFilho[1]);
    close(doFilho[0]);
    return;
  }
  pid_ = pid;
  entrada_ = paraFilho[1];
  saida_ = doFilho[0];
  leitor_ = std::thread([this] { xLer(); });
  // Python with aiortc, numpy and PyAV takes a while to start on a busy machine.
  if (xoAguardarEvento("pronto", 90000).is_null()) xMatar();
}

ParAiortc::~ParAiortc() {
  if (entrada_ >= 0) close(entrada_);
  entrada_ = -1;
  if (pid_ > 0) {
    // Closing stdin ends the script; a stuck one is killed.
    for (int i = 0; i < 50; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      usleep(20000);
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (leitor_.joinable()) leitor_.join();
  if (saida_ >= 0) close(saida_);
}

void ParAiortc::xSuspender() {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void ParAiortc::xRetomar() {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

void ParAiortc::xMatar() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  // Later commands go nowhere instead of raising SIGPIPE.
  std::lock_guard<std::mutex> trava(mutexEscrita_);
  if (entrada_ >= 0) close(entrada_);
  entrada_ = -1;
}

void ParAiortc::xEnviar(const nlohmann::json& comando) {
  const std::string linha = comando.dump() + "\n";
  std::lock_guard<std::mutex> trava(mutexEscrita_);
  std::size_t feito = 0;
  while (entrada_ >= 0 && feito < linha.size()) {
    const ssize_t n = write(entrada_, linha.data() + feito, linha.size() - feito);
    if (n <= 0) break;
    feito += static_cast<std::size_t>(n);
  }
}

void ParAiortc::xLer() {
  std::string pendente;
  char bloco[65536];
  for (;;) {
    const ssize_t n = read(saida_, bloco, sizeof bloco);
    if (n <= 0) break;
    pendente.append(bloco, static_cast<std::size_t>(n));
    std::size_t fim;
    while ((fim = pendente.find('\n')) != std::string::npos) {
      nlohmann::json evento = nlohmann::json::parse(pendente.substr(0, fim), nullptr, false);
      pendente.erase(0, fim + 1);
      if (evento.is_discarded()) continue;
      {
        std::lock_guard<std::mutex> trava(mutex_);
        eventos_.push_back(std::move(evento));
      }
      cv_.notify_all();
    }
  }
}

nlohmann::json ParAiortc::xoAguardar(const std::function<bool(const nlohmann::json&)>& condicao,
                                     int milissegundos) {
  std::unique_lock<std::mutex> trava(mutex_);
  nlohmann::json achado;
  cv_.wait_for(trava, std::chrono::milliseconds(milissegundos), [&] {
    for (auto i = eventos_.begin(); i != eventos_.end(); ++i) {
      if (condicao(*i)) {
        achado = std::move(*i);
        eventos_.erase(i);
        return true;
      }
    }
    return false;
  });
  return achado;
}

nlohmann::json ParAiortc::xoAguardarEvento(const std::string& ev, int milissegundos) {
  return xoAguardar([&](const nlohmann::json& e) { return e.value("ev", "") == ev; },
                    milissegundos);
}

std::vector<nlohmann::json> ParAiortc::xoTirar(
    const std::function<bool(const nlohmann::json&)>& condicao) {
  std::lock_guard<std::mutex> trava(mutex_);
  std::vector<nlohmann::json> tirados;
  for (auto i = eventos_.begin(); i != eventos_.end();) {
    if (condicao(*i)) {
      tirados.push_back(std::move(*i));
      i = eventos_.erase(i);
    } else {
      ++i;
    }
  }
  return tirados;
}

}  // namespace vantor::testes
