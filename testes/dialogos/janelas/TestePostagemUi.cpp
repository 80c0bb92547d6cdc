// Posting back to the UI thread: what a PostagemUi runs, where and in which
// order, and that nothing runs once its target's owner ended it, whichever
// thread posts; and the UI-thread check, which ends a test process.

#include <gtest/gtest.h>
#include <wx/event.h>
#include <wx/thread.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dialogos/ThreadUi.h"
#include "testes/comum/gui/EsperaGui.h"

namespace vantor {
namespace {

// A target of its own (deleted by the test) and what its calls did.
struct Alvo {
  std::unique_ptr<wxEvtHandler> fila = std::make_unique<wxEvtHandler>();
  PostagemUi postagem{fila.get()};
  std::mutex trava;
  std::vector<int> rodadas;
  std::atomic<int> foraDaThreadUi{0};

  std::function<void()> xoAcao(int numero) {
    return [this, numero] {
      if (!wxIsMainThread()) ++foraDaThreadUi;
      std::lock_guard<std::mutex> guarda(trava);
      rodadas.push_back(numero);
    };
  }
  std::size_t xnRodadas() {
    std::lock_guard<std::mutex> guarda(trava);
    return rodadas.size();
  }
  // The owner's end: the posting first, then the target.
  void xDestruir() {
    postagem.xEncerrar();
    fila.reset();
  }
};

TEST(PostagemUi, OrdemDeUmaThreadDeTrabalhoMantidaERodadaNaThreadUi) {
  Alvo alvo;
  constexpr int kQuantas = 200;
  std::thread trabalho([&alvo] {
    for (int i = 0; i < kQuantas; ++i) alvo.postagem.xPostar(alvo.xoAcao(i));
  });
  trabalho.join();
  ASSERT_TRUE(testes::xlEsperarAte([&alvo] { return alvo.xnRodadas() == kQuantas; }));
  std::vector<int> esperadas;
  for (int i = 0; i < kQuantas; ++i) esperadas.push_back(i);
  EXPECT_EQ(alvo.rodadas, esperadas);
  EXPECT_EQ(alvo.foraDaThreadUi.load(), 0);
  alvo.xDestruir();
}

// Posted from the UI thread itself or from a worker, before or after the
// end, to a queue that goes with the target or to one that stays (the
// application's, for a target that is no window): nothing runs once the
// owner ended the posting.
TEST(PostagemUi, NadaRodaDepoisDoFimDoAlvo) {
  for (const bool deTrabalho : {false, true}) {
    for (const bool depoisDoFim : {false, true}) {
      for (const bool filaFica : {false, true}) {
        SCOPED_TRACE(
            std::string(deTrabalho ? "de uma thread de trabalho" : "da thread da interface") +
            (depoisDoFim ? ", depois do fim" : ", antes do fim") +
            (filaFica ? ", a fila fica" : ", a fila vai com o alvo"));
        Alvo alvo;
        PostagemUi copia = alvo.postagem;  // copies share the target
        const auto postar = [&] {
          if (!deTrabalho) {
            copia.xPostar(alvo.xoAcao(1));
            return;
          }
          std::thread([&] { copia.xPostar(alvo.xoAcao(1)); }).join();
        };
        if (!depoisDoFim) postar();
        std::unique_ptr<wxEvtHandler> filaQueFica;
        if (filaFica) filaQueFica = std::move(alvo.fila);
        alvo.xDestruir();
        if (depoisDoFim) postar();
        EXPECT_FALSE(copia.xlAtiva());
        // A later post of a live target runs: the queue was pumped past the
        // dropped one.
        Alvo marco;
        marco.postagem.xPostar(marco.xoAcao(2));
        ASSERT_TRUE(testes::xlEsperarAte([&marco] { return marco.xnRodadas() == 1; }));
        EXPECT_EQ(alvo.xnRodadas(), 0u);
        marco.xDestruir();
      }
    }
  }
}

// A worker posts without pause while the owner ends the posting and deletes
// the target, round after round: no call runs after the end, and none
// reaches the deleted target's queue (a post that does hangs or crashes).
TEST(PostagemUi, TrabalhoQuePostaDuranteOFimNaoAlcancaOAlvo) {
  for (int rodada = 0; rodada < 20; ++rodada) {
    SCOPED_TRACE("rodada " + std::to_string(rodada));
    Alvo alvo;
    std::atomic<bool> parar{false};
    std::atomic<int> postadas{0};
    std::atomic<int> rodaram{0};
    std::atomic<bool> encerrada{false};
    std::atomic<int> depoisDoFim{0};
    PostagemUi copia = alvo.postagem;
    std::thread trabalho([&] {
      while (!parar) {
        // At most 100 calls waiting: a worker that outruns the UI thread
        // keeps its queue from ever emptying, and the UI thread from ever
        // coming back to the test (on a busy machine).
        if (!encerrada && postadas - rodaram > 100) {
          std::this_thread::yield();
          continue;
        }
        copia.xPostar([&] {
          ++rodaram;
          if (encerrada) ++depoisDoFim;
        });
        ++postadas;
      }
    });
    ASSERT_TRUE(testes::xlEsperarAte([&postadas] { return postadas > 200; }));
    alvo.postagem.xEncerrar();
    encerrada = true;
    alvo.fila.reset();
    const int noFim = postadas;
    ASSERT_TRUE(testes::xlEsperarAte([&] { return postadas > noFim + 200; }));
    parar = true;
    trabalho.join();
    testes::xBombearEventos();
    EXPECT_EQ(depoisDoFim.load(), 0);
  }
}

TEST(ExigirThreadUi, ChamadaForaDaThreadDaInterfaceEncerraOProcessoDeTeste) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::thread([] { xExigirThreadUi("TesteExigir"); }).join(),
              testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
}  // namespace vantor
