#pragma once

// A stand-in for the machine under the services of the maker's systems: each
// answer is a field the test sets. Announcements are queued datagrams; TCP
// probes answer from a set of "ip:port" texts.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "contratante/Plataforma.h"
#include "testes/comum/RelogioTeste.h"

namespace vantor::testes {

class PlataformaDupla : public contratante::PlataformaContratante {
 public:
  struct Datagrama {
    std::string texto;
    std::string remetente;
  };

  std::vector<contratante::Montagem> montagens;
  std::vector<contratante::ProcessoAtivo> processos;
  std::map<contratante::PastaEspecial, std::filesystem::path> pastas;
  std::set<std::string> ipsLocais{"192.168.0.20"};
  std::map<std::string, std::set<std::string>> nomes;
  std::set<std::string> portasAbertas;  // "ip:port"
  std::deque<Datagrama> anuncios;       // handed out one per receive
  bool portaUdpOcupada = false;
  std::int64_t agora = 1765540800;  // 2025-12-12 12:00:00 UTC
  bool sessenta4 = true;
  std::set<std::filesystem::path> emUso;
  std::map<std::filesystem::path, int> errosEstado;  // lstat errors to give
  std::uint64_t capacidade = 100ULL << 30, livre = 50ULL << 30;
  bool espacoFalha = false;
  // Starts recorded; the function (when set) runs in place of the start and
  // gives its result (0, or an error number).
  std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> iniciados;
  std::vector<std::filesystem::path> pastasIniciados;  // working folder of each start
  std::function<int(const std::filesystem::path&)> aoIniciar;
  int sondagens = 0;
  int abrirNaSondagem = 0;  // when set, every probe from this one on answers
  // Moves only while a listen waits with nothing queued (one wait each).
  RelogioTeste relogio;
  // Where the version swaps register while they run.
  EtapasInadiaveis etapas;
  // Called (without the lock) before each receive; lets a test act mid-listen.
  std::function<void()> aoReceber;

  std::vector<contratante::Montagem> xoMontagens() override { return montagens; }
  std::vector<contratante::ProcessoAtivo> xoProcessos() override { return processos; }
  std::filesystem::path xoPastaEspecial(contratante::PastaEspecial p) override {
    auto it = pastas.find(p);
    return it == pastas.end() ? std::filesystem::path() : it->second;
  }
  int xnIniciarSolto(const std::filesystem::path& programa,
                     const std::vector<std::string>& argumentos,
                     const std::filesystem::path& pastaTrabalho) override {
    iniciados.emplace_back(programa, argumentos);
    pastasIniciados.push_back(pastaTrabalho);
    return aoIniciar ? aoIniciar(programa) : 0;
  }
  bool xlEspacoDisco(const std::filesystem::path&, std::uint64_t& c, std::uint64_t& l) override {
    c = capacidade;
    l = livre;
    return !espacoFalha;
  }
  std::set<std::string> xoIpsLocais() override { return ipsLocais; }
  std::set<std::string> xoResolverNome(const std::string& nome) override {
    auto it = nomes.find(nome);
    return it == nomes.end() ? std::set<std::string>() : it->second;
  }
  int xnPortaAnuncios() const override { return 9037; }
  int xnPortaServidor() const override { return 9034; }
  std::unique_ptr<contratante::CanalAnuncios> xoAbrirAnuncios() override {
    if (portaUdpOcupada) return nullptr;
    return std::make_unique<Canal>(*this);
  }
  bool xlConectarTcp(const std::string& ip, int porta, int) override {
    std::lock_guard<std::mutex> trava(mutex);
    ++sondagens;
    if (abrirNaSondagem > 0 && sondagens >= abrirNaSondagem) return true;
    return portasAbertas.count(ip + ":" + std::to_string(porta)) > 0;
  }
  bool xlArquivoEmUso(const std::filesystem::path& arquivo) override {
    return emUso.count(arquivo) > 0;
  }
  int xnErroEstado(const std::filesystem::path& caminho) override {
    const auto it = errosEstado.find(caminho);
    return it != errosEstado.end() ? it->second : PlataformaContratante::xnErroEstado(caminho);
  }
  std::int64_t xnAgoraParedeSegundos() override { return agora; }
  Relogio& xoRelogio() override { return relogio; }
  EtapasInadiaveis& xoEtapasInadiaveis() override { return etapas; }
  bool xl64Bits() override { return sessenta4; }

  std::mutex mutex;

 private:
  class Canal : public contratante::CanalAnuncios {
   public:
    explicit Canal(PlataformaDupla& dona) : dona_(dona) {}
    Recebido xoReceber(int ms, std::string& texto, std::string& ip) override {
      if (dona_.aoReceber) dona_.aoReceber();
      std::unique_lock<std::mutex> trava(dona_.mutex);
      if (dona_.anuncios.empty()) {
        trava.unlock();
        static const std::atomic<bool> nunca{false};
        dona_.relogio.xEsperar(ms, nunca);
        return Recebido::nada;
      }
      texto = dona_.anuncios.front().texto;
      ip = dona_.anuncios.front().remetente;
      dona_.anuncios.pop_front();
      return Recebido::datagrama;
    }

   private:
    PlataformaDupla& dona_;
  };
};

}  // namespace vantor::testes
