// The GLib sequence as a queue: its stop runs what was queued, and after it
// a call that would wait for the sequence is refused at once.

#include "midia/linux/SequenciaGlib.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "testes/comum/LogTeste.h"

namespace vantor {
namespace {

TEST(SequenciaGlib, ParadaRodaOQueEstavaNaFilaEDepoisRecusaSemEsperar) {
  SequenciaGlib sequencia;
  std::mutex trava;
  std::vector<int> ordem;
  std::vector<bool> naFila;
  sequencia.xPostar([&] {
    std::lock_guard<std::mutex> t(trava);
    ordem.push_back(1);
    naFila.push_back(sequencia.xlNaFila());
  });
  sequencia.xPostar([&] {
    std::lock_guard<std::mutex> t(trava);
    ordem.push_back(2);
  });
  EXPECT_FALSE(sequencia.xlNaFila());
  sequencia.xParar();
  EXPECT_EQ(ordem, (std::vector<int>{1, 2}));
  EXPECT_EQ(naFila, (std::vector<bool>{true}));

  testes::MarcaLog marca;
  bool rodou = false;
  sequencia.xExecutar([&] { rodou = true; });
  EXPECT_FALSE(rodou);
  EXPECT_EQ(marca.xnVezes("SequenciaGlib::xExecutar: recusado"), 1u) << marca.xaTexto();
  // What is posted now is dropped, and freed.
  auto marcador = std::make_shared<int>(7);
  std::weak_ptr<int> fraco = marcador;
  sequencia.xPostar([m = std::move(marcador)] { ADD_FAILURE() << "postado depois da parada"; });
  EXPECT_TRUE(fraco.expired());
}

}  // namespace
}  // namespace vantor
