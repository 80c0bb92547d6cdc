// The GLib sequence as a queue: its stop runs what was queued, and after it
// a call that would wait for the sequence is refused at once.

#include "midia/linux/SequenciaGlib.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testes/comum/Espera.h"
#include "testes/comum/LogTeste.h"

namespace vantor {
namespace {

TEST(SequenciaGlib, ParadaRodaOQueEstavaNaFilaEDepoisRecusaSemEsperar) {
  SequenciaGlib sequencia;
  std::mutex trava;
  std::vector<int> ordem;
  std::vector<bool> naFila;
  EXPECT_TRUE(sequencia.xlPostar([&] {
    std::lock_guard<std::mutex> t(trava);
    ordem.push_back(1);
    naFila.push_back(sequencia.xlNaFila());
  }));
  EXPECT_TRUE(sequencia.xlPostar([&] {
    std::lock_guard<std::mutex> t(trava);
    ordem.push_back(2);
  }));
  EXPECT_FALSE(sequencia.xlNaFila());
  sequencia.xParar();
  EXPECT_EQ(ordem, (std::vector<int>{1, 2}));
  EXPECT_EQ(naFila, (std::vector<bool>{true}));
  EXPECT_TRUE(sequencia.xlParada());

  testes::MarcaLog marca;
  bool rodou = false;
  sequencia.xExecutar([&] { rodou = true; });
  EXPECT_FALSE(rodou);
  EXPECT_EQ(marca.xnVezes("SequenciaGlib::xExecutar: recusado"), 1u) << marca.xaTexto();
  // What is posted now is refused, and freed.
  auto marcador = std::make_shared<int>(7);
  std::weak_ptr<int> fraco = marcador;
  EXPECT_FALSE(sequencia.xlPostar(
      [m = std::move(marcador)] { ADD_FAILURE() << "postado depois da parada"; }));
  EXPECT_TRUE(fraco.expired());
}

// An operation still open when the sequence stops is cancelled, and the
// stop waits for its callback, however late it comes (an answer that
// crossed the cancellation), before the thread ends; none opens after.
TEST(SequenciaGlib, ParadaCancelaEEsperaAsOperacoesAbertas) {
  SequenciaGlib sequencia;
  GCancellable* cancelavel = g_cancellable_new();
  std::promise<void> cancelada;
  std::future<void> foiCancelada = cancelada.get_future();
  g_cancellable_connect(
      cancelavel,
      G_CALLBACK(+[](GCancellable*, gpointer p) {
        static_cast<std::promise<void>*>(p)->set_value();
      }),
      &cancelada, nullptr);
  bool aberta = false;
  sequencia.xExecutar([&] { aberta = sequencia.xlAbrirOperacao(cancelavel); });
  ASSERT_TRUE(aberta);

  auto parada = std::async(std::launch::async, [&] { sequencia.xParar(); });
  if (foiCancelada.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "a parada não cancelou a operação";
    std::_Exit(1);
  }
  // Its callback, through the context, after the cancellation.
  bool fechada = false;
  EXPECT_TRUE(sequencia.xlPostar([&] {
    sequencia.xFecharOperacao(cancelavel);
    fechada = true;
  }));
  if (parada.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "a parada não terminou depois da operação";
    std::_Exit(1);
  }
  EXPECT_TRUE(fechada);
  EXPECT_FALSE(sequencia.xlAbrirOperacao(cancelavel));
  g_object_unref(cancelavel);
}

// Threads of this process with the name `nome`.
int xnThreads(const std::string& nome) {
  int n = 0;
  std::error_code erro;
  for (const auto& tarefa : std::filesystem::directory_iterator("/proc/self/task", erro)) {
    std::string comm;
    std::getline(std::ifstream(tarefa.path() / "comm"), comm);
    if (comm == nome) ++n;
  }
  return n;
}

// Its last owner let go on its own thread, by one of its calls or by what a
// call held: the thread cannot wait for itself, so it runs what was queued
// and ends alone, touching nothing of the object (the sanitizer would tell)
// and leaving nothing behind (the leak check would).
TEST(SequenciaGlib, DestruidaNaPropriaThreadTerminaSozinha) {
  struct Caso {
    const char* nome;
    bool pelaChamada;  // else by what the call held, freed after it
  };
  for (const Caso& c : {Caso{"pela chamada", true}, Caso{"pelo que a chamada segurava", false}}) {
    SCOPED_TRACE(c.nome);
    ASSERT_EQ(xnThreads("sequencia-glib"), 0);
    auto sequencia = std::make_shared<SequenciaGlib>();
    // The calls below queue behind this one, the last reference too.
    std::promise<void> solta;
    std::shared_future<void> soltar = solta.get_future().share();
    ASSERT_TRUE(sequencia->xlPostar([soltar] { soltar.wait(); }));
    if (c.pelaChamada) {
      ASSERT_TRUE(sequencia->xlPostar([s = sequencia]() mutable { s.reset(); }));
    } else {
      ASSERT_TRUE(sequencia->xlPostar([s = sequencia] {}));
    }
    std::promise<void> depois;
    std::future<void> rodouDepois = depois.get_future();
    ASSERT_TRUE(sequencia->xlPostar([&depois] { depois.set_value(); }));
    sequencia.reset();
    solta.set_value();
    // Queued before the end, it still runs.
    if (rodouDepois.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "o que estava na fila não rodou depois da destruição";
      std::_Exit(1);
    }
    EXPECT_TRUE(testes::xlEsperar([] { return xnThreads("sequencia-glib") == 0; }, 30000))
        << "a thread da sequência não terminou";
  }
}

}  // namespace
}  // namespace vantor
