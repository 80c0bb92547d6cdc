#include "base/Vida.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "base/FilaTarefas.h"
#include "testes/comum/PostagemTeste.h"

namespace vantor {
namespace {

using testes::PostagemTeste;

// An owner as the program's are: its life is its last member, so it ends
// first; `valor` is what its work touches (ASan sees a touch after the end).
struct Dono {
  std::unique_ptr<int> valor = std::make_unique<int>(0);
  Vida vida;
};

void xEsperarAte(const std::function<bool()>& condicao) {
  while (!condicao()) std::this_thread::yield();
}

TEST(Vida, TarefaNaFilaNaoRodaDepoisDoFimDoDono) {
  FilaTarefas fila;
  std::promise<void> liberar;
  std::shared_future<void> liberado = liberar.get_future().share();
  fila.xAdicionar([liberado] { liberado.wait(); });  // holds the sequence
  std::atomic<int> rodaram{0};
  auto dono = std::make_unique<Dono>();
  fila.xAdicionar(dono->vida.xoFicha().xoTarefa([&rodaram, d = dono.get()] {
    ++*d->valor;
    ++rodaram;
  }));
  EXPECT_TRUE(dono->vida.xlOcupada());
  dono.reset();
  liberar.set_value();
  fila.xParar();
  EXPECT_EQ(rodaram, 0);
}

TEST(Vida, OcupadaAteATarefaRodarOuSerDescartada) {
  Vida vida;
  FilaTarefas fila;
  std::function<void()> tarefa = vida.xoFicha().xoTarefa([] {});
  EXPECT_TRUE(vida.xlOcupada());
  fila.xAdicionar(std::move(tarefa));
  vida.xEsperar();
  EXPECT_FALSE(vida.xlOcupada());

  // A task dropped unrun (a stopped sequence) stops counting too.
  fila.xParar();
  fila.xAdicionar(vida.xoFicha().xoTarefa([] { FAIL(); }));
  EXPECT_FALSE(vida.xlOcupada());
}

TEST(Vida, FimEsperaATarefaEmCursoEDescartaOQueElaPostou) {
  PostagemTeste postagem;
  FilaTarefas fila;
  auto dono = std::make_unique<Dono>();
  std::atomic<bool> comecou{false};
  std::atomic<int> depoisDoFim{0};
  const Ficha ficha = dono->vida.xoFicha();
  fila.xAdicionar(ficha.xoTarefa([&, ficha, d = dono.get()] {
    comecou = true;
    // The end has begun (it cancels first) and must now wait for this task.
    xEsperarAte([&ficha] { return ficha.xlCancelada(); });
    ++*d->valor;
    ficha.xPostar(postagem, [&depoisDoFim] { ++depoisDoFim; });
  }));
  xEsperarAte([&] { return comecou.load(); });
  std::thread fim([&dono] { dono.reset(); });
  fim.join();
  EXPECT_EQ(postagem.xnExecutar(), 1);  // posted, and dropped when run
  EXPECT_EQ(depoisDoFim, 0);
}

TEST(Vida, ChamadaPostadaNaoRodaDepoisDoFim) {
  PostagemTeste postagem;
  std::atomic<int> rodaram{0};
  {
    Dono dono;
    dono.vida.xoFicha().xPostar(postagem, [&rodaram] { ++rodaram; });
    dono.vida.xoFicha().xPostar(postagem, [&rodaram] { ++rodaram; });
    EXPECT_EQ(postagem.xnExecutar(), 2);
    EXPECT_EQ(rodaram, 2);
    dono.vida.xoFicha().xPostar(postagem, [&rodaram] { ++rodaram; });
  }
  postagem.xnExecutar();
  EXPECT_EQ(rodaram, 2);
}

TEST(Vida, ChamadaQueEncerraOProprioDonoNaoSeEspera) {
  auto dono = std::make_unique<Dono>();
  std::function<void()> chamada = dono->vida.xoFicha().xoGuardar([&dono] { dono.reset(); });
  chamada();
  EXPECT_EQ(dono, nullptr);
}

TEST(Vida, CancelamentoEhOSinalQueOsServicosLeem) {
  Vida vida;
  const Ficha ficha = vida.xoFicha();
  const std::atomic<bool>* cancelar = ficha.xoCancelar();
  EXPECT_FALSE(*cancelar);
  vida.xCancelar();
  EXPECT_TRUE(*cancelar);
  EXPECT_FALSE(vida.xlEncerrada());
  vida.xRetomar();
  EXPECT_FALSE(ficha.xlCancelada());
  // A cancelled life still runs what is posted back; an ended one never.
  int rodaram = 0;
  vida.xCancelar();
  ficha.xoGuardar([&rodaram] { ++rodaram; })();
  vida.xEncerrar();
  vida.xRetomar();
  ficha.xoGuardar([&rodaram] { ++rodaram; })();
  EXPECT_TRUE(*cancelar);
  EXPECT_EQ(rodaram, 1);
}

// Owners end at every point of their work's way: queued, running, posting
// back, the posted call running on another thread. No call may touch an
// owner after its end (the flag below, and ASan on `valor`).
TEST(Vida, DonosQueAcabamEmQualquerPontoNuncaRecebemChamadaDepois) {
  PostagemTeste postagem;
  FilaTarefas fila;
  FilaTarefas outraThread;  // where some posted calls run
  std::atomic<int> violacoes{0};
  struct DonoVigiado {
    std::atomic<bool> acabou{false};
    std::unique_ptr<int> valor = std::make_unique<int>(0);
    Vida vida;
    ~DonoVigiado() {
      vida.xEncerrar();
      acabou = true;
    }
  };
  for (int rodada = 0; rodada < 3000; ++rodada) {
    auto dono = std::make_unique<DonoVigiado>();
    DonoVigiado* d = dono.get();
    const Ficha ficha = d->vida.xoFicha();
    auto tocar = [&violacoes, d] {
      if (d->acabou) ++violacoes;
      ++*d->valor;
    };
    for (int i = 0; i < 3; ++i) {
      fila.xAdicionar(ficha.xoTarefa([&, ficha, tocar] {
        tocar();
        ficha.xPostar(postagem, tocar);
        outraThread.xAdicionar(ficha.xoGuardar(tocar));
      }));
    }
    if (rodada % 3 == 1) postagem.xnExecutar();
    if (rodada % 5 == 2) std::this_thread::yield();
    dono.reset();
    postagem.xnExecutar();
  }
  fila.xParar();
  outraThread.xParar();
  postagem.xnExecutar();
  EXPECT_EQ(violacoes, 0);
}

}  // namespace
}  // namespace vantor
