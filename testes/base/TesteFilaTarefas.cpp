#include "base/FilaTarefas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Vida.h"

namespace vantor {
namespace {

// Run order of the tasks, written by the tasks themselves.
struct Registro {
  std::mutex mutex;
  std::vector<int> ordem;
  void x(int n) {
    std::lock_guard<std::mutex> trava(mutex);
    ordem.push_back(n);
  }
};

TEST(FilaTarefas, VariasThreadsRodamUmaDeCadaVezNaOrdemDosAcrescimos) {
  Registro registro;
  std::atomic<int> rodando{0};
  std::atomic<bool> sobreposicao{false};
  std::mutex mutexBilhete;
  int proximo = 0;
  constexpr int kThreads = 4, kPorThread = 250;
  {
    FilaTarefas fila;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < kPorThread; ++i) {
          // The ticket and the add happen under one lock, so ticket order is
          // the order of the xAdicionar calls.
          std::lock_guard<std::mutex> trava(mutexBilhete);
          const int bilhete = proximo++;
          fila.xAdicionar([&, bilhete] {
            if (rodando.fetch_add(1) != 0) sobreposicao = true;
            if (bilhete % 50 == 0) std::this_thread::yield();
            registro.x(bilhete);
            rodando.fetch_sub(1);
          });
        }
      });
    }
    for (auto& t : threads) t.join();
  }
  EXPECT_FALSE(sobreposicao);
  ASSERT_EQ(registro.ordem.size(), static_cast<std::size_t>(kThreads * kPorThread));
  for (int i = 0; i < kThreads * kPorThread; ++i) ASSERT_EQ(registro.ordem[i], i);
}

TEST(FilaTarefas, TarefaAcrescentadaPorTarefaRodaDepoisDasJaNaFila) {
  Registro registro;
  std::promise<void> liberar, quartaRodou;
  std::shared_future<void> liberado = liberar.get_future().share();
  {
    FilaTarefas fila;
    fila.xAdicionar([&] {
      liberado.wait();
      registro.x(1);
      fila.xAdicionar([&] {
        registro.x(4);
        quartaRodou.set_value();
      });
    });
    fila.xAdicionar([&] { registro.x(2); });
    fila.xAdicionar([&] { registro.x(3); });
    liberar.set_value();
    quartaRodou.get_future().wait();  // before the destructor stops the queue
  }
  EXPECT_EQ(registro.ordem, (std::vector<int>{1, 2, 3, 4}));
}

TEST(FilaTarefas, DestruicaoRodaAsTarefasNaFilaEAguardaATerceira) {
  Registro registro;
  std::promise<void> liberar;
  std::shared_future<void> liberado = liberar.get_future().share();
  std::atomic<bool> terceiraTerminou{false};
  bool terminouAntesDoRetorno = false;
  auto fila = std::make_unique<FilaTarefas>();
  fila->xAdicionar([&] { liberado.wait(); });
  fila->xAdicionar([&] { registro.x(1); });
  fila->xAdicionar([&] { registro.x(2); });
  fila->xAdicionar([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    registro.x(3);
    terceiraTerminou = true;
  });
  std::thread destruidor([&] {
    fila.reset();
    terminouAntesDoRetorno = terceiraTerminou;
  });
  liberar.set_value();
  destruidor.join();
  EXPECT_TRUE(terminouAntesDoRetorno);
  EXPECT_EQ(registro.ordem, (std::vector<int>{1, 2, 3}));
}

TEST(FilaTarefas, TarefaAcrescentadaDepoisDaParadaNuncaRoda) {
  Registro registro;
  {
    FilaTarefas fila;
    // The first task stops the queue only once the second is in it.
    std::promise<void> segundaNaFila;
    std::shared_future<void> espera = segundaNaFila.get_future().share();
    fila.xAdicionar([&, espera] {
      espera.wait();
      registro.x(1);
      fila.xParar();  // from its own task: refuses new tasks, keeps draining
      fila.xAdicionar([&] { registro.x(99); });
    });
    fila.xAdicionar([&] {
      registro.x(2);
      fila.xAdicionar([&] { registro.x(98); });  // added during the drain
    });
    segundaNaFila.set_value();
  }
  EXPECT_EQ(registro.ordem, (std::vector<int>{1, 2}));
}

TEST(FilaTarefas, ParadaPeloDonoEDestruicaoDepois) {
  Registro registro;
  auto fila = std::make_unique<FilaTarefas>();
  fila->xAdicionar([&] { registro.x(1); });
  fila->xParar();
  EXPECT_EQ(registro.ordem, (std::vector<int>{1}));  // drained before returning
  fila->xAdicionar([&] { registro.x(2); });
  fila->xParar();  // a second stop finds the worker joined
  const auto inicio = std::chrono::steady_clock::now();
  fila.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(1));
  EXPECT_EQ(registro.ordem, (std::vector<int>{1}));
}

TEST(FilaTarefas, TarefaDescartadaEDestruidaSemRodar) {
  // The refused task is destroyed with the argument: what it captured is freed.
  auto marcador = std::make_shared<int>(7);
  std::weak_ptr<int> fraco = marcador;
  FilaTarefas fila;
  fila.xParar();
  fila.xAdicionar([m = std::move(marcador)] { FAIL() << "tarefa recusada rodou"; });
  EXPECT_TRUE(fraco.expired());
}

TEST(FilaTarefas, SabeQuandoQuemChamaEstaNaSuaThread) {
  FilaTarefas fila, outra;
  EXPECT_FALSE(fila.xlNaFila());
  std::promise<std::pair<bool, bool>> visto;
  fila.xAdicionar([&] { visto.set_value({fila.xlNaFila(), outra.xlNaFila()}); });
  EXPECT_EQ(visto.get_future().get(), std::make_pair(true, false));
}

// Its owner went with one of its tasks (the last reference to the owner was
// released there): the queue cannot wait for its own worker. What was queued
// before still runs, in order, after that task; the worker then ends alone.
TEST(FilaTarefas, DestruidaPorUmaDasSuasTarefasRodaORestoETerminaSozinha) {
  Registro registro;
  std::promise<void> restoNaFila;
  std::shared_future<void> espera = restoNaFila.get_future().share();
  auto terceiraRodou = std::make_shared<std::promise<void>>();
  std::future<void> fim = terceiraRodou->get_future();
  auto* fila = new FilaTarefas;
  fila->xAdicionar([&registro, fila, espera] {
    espera.wait();
    delete fila;
    registro.x(1);
  });
  fila->xAdicionar([&registro] { registro.x(2); });
  fila->xAdicionar([&registro, terceiraRodou] {
    registro.x(3);
    terceiraRodou->set_value();
  });
  restoNaFila.set_value();
  fim.wait();
  EXPECT_EQ(registro.ordem, (std::vector<int>{1, 2, 3}));
}

// An owner of the engines' shape: its queue is a member, every task it posts
// holds its address and goes through its life, its last member. `valor` is
// what the tasks touch: a task run after the owner is gone is a
// use-after-free that the sanitizer reports.
class MotorDeTeste {
 public:
  explicit MotorDeTeste(std::atomic<int>& rodadas) : rodadas(rodadas) {}
  ~MotorDeTeste() { fila->xParar(); }

  void xPostar(std::function<void()> depois = nullptr) {
    fila->xAdicionar(vida.xoFicha().xoTarefa([this, depois] {
      ++*valor;
      ++rodadas;
      if (depois) depois();
    }));
  }

  std::unique_ptr<FilaTarefas> fila = std::make_unique<FilaTarefas>();

 private:
  std::atomic<int>& rodadas;
  std::unique_ptr<int> valor = std::make_unique<int>(0);
  Vida vida;
};

// The host lets go of the engine from a call that runs on the engine's own
// queue: the engine's tasks still queued never run, anyone else's still do.
TEST(FilaTarefas, TarefaDeUmDonoQueSeFoiNaoRodaADeOutroSim) {
  std::atomic<int> rodadas{0};
  std::promise<void> restoNaFila;
  std::shared_future<void> espera = restoNaFila.get_future().share();
  auto outraRodou = std::make_shared<std::promise<void>>();
  std::future<void> fim = outraRodou->get_future();
  auto motor = std::make_unique<MotorDeTeste>(rodadas);
  FilaTarefas& fila = *motor->fila;
  motor->xPostar([&motor, espera] {
    espera.wait();
    motor.reset();
  });
  motor->xPostar();
  motor->xPostar();
  fila.xAdicionar([outraRodou] { outraRodou->set_value(); });
  restoNaFila.set_value();
  fim.wait();
  EXPECT_EQ(rodadas, 1);
}

}  // namespace
}  // namespace vantor
