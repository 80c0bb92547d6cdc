#pragma once

// A main window built for a test: the local support server as the attendant,
// an enrolled suporte.ini in a folder of its own, a clock the test moves, a
// remote-screen engine double and the parts that plug in recorded.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop/MontagemPrincipal.h"
#include "app/janelas/AnfitriaoVistas.h"
#include "app/janelas/DependenciasJanela.h"
#include "app/janelas/JanelaPrincipal.h"
#include "app/janelas/PaginaSistemas.h"
#include "base/Catalogo.h"
#include "base/Configuracao.h"
#include "tela/MotorTela.h"
#include "testes/app/janelas/IconeBandejaTeste.h"
#include "testes/comum/RelogioTeste.h"
#include "testes/comum/ServidorTeste.h"
#include "testes/tela/SuperficieDesenhoFalsa.h"

namespace vantor::testes {

struct RegistroMotor {
  std::vector<std::string> chamadas;  // "iniciar 5 2" (chamado, ICE servers), "encerrar", ...
  MotorTela::Eventos eventos;         // the window's callbacks, for the test to fire
  std::string faltaMidia;             // what xlConferirMidia reports missing ("" none)
};

class MotorTelaFalso : public MotorTela {
 public:
  explicit MotorTelaFalso(std::shared_ptr<RegistroMotor> registro)
      : registro(std::move(registro)) {}
  void xIniciarSessao(std::int64_t chamadoId, const std::vector<ServidorIce>& servidores) override {
    registro->chamadas.push_back("iniciar " + std::to_string(chamadoId) + " " +
                                 std::to_string(servidores.size()));
  }
  void xAoSinal(std::int64_t chamadoId, const DadosSinal& dados) override {
    registro->chamadas.push_back("sinal " + std::to_string(chamadoId) + " " + dados.tipo);
  }
  void xAoEntradaRetransmitida(std::int64_t chamadoId, const std::string&) override {
    registro->chamadas.push_back("entrada " + std::to_string(chamadoId));
  }
  void xEnviarAoPainel(const std::string& json) override {
    registro->chamadas.push_back("painel " + json);
  }
  void xEncerrarSessao() override { registro->chamadas.push_back("encerrar"); }
  void xFinalizar() override { registro->chamadas.push_back("finalizar"); }
  bool xlTransmitindo() const override { return false; }
  std::string xaDescricao() const override { return "motor de teste"; }
  bool xlTestarCaptura(std::string& texto) override {
    texto = "teste";
    return true;
  }
  bool xlConferirMidia(std::string& texto) override {
    texto = registro->faltaMidia.empty() ? "mídia de teste" : registro->faltaMidia;
    return registro->faltaMidia.empty();
  }

 private:
  std::shared_ptr<RegistroMotor> registro;
};

struct RegistroComplementos {
  std::vector<std::string> chamadas;
  int tiques = 0;
  int ofertas = 0;  // ticks that may ask a question (not nested)
  std::function<void()> aoPerguntarAtualizacao;
};

class ComplementosFalsos : public ComplementosJanela {
 public:
  explicit ComplementosFalsos(std::shared_ptr<RegistroComplementos> registro)
      : registro(std::move(registro)) {}
  void xAoFimAtendimento(std::int64_t chamadoId, const std::string& nome, std::int64_t) override {
    registro->chamadas.push_back("avaliar " + std::to_string(chamadoId) + " " + nome);
  }
  void xAoEncerrarSessao(const std::string& motivo, std::int64_t) override {
    registro->chamadas.push_back("voz encerrada (" + motivo + ")");
  }
  void xTique(std::int64_t, bool aninhado) override {
    ++registro->tiques;
    if (aninhado) return;
    ++registro->ofertas;
    if (registro->aoPerguntarAtualizacao) registro->aoPerguntarAtualizacao();
  }
  void xFinalizar(EtapaFinal etapa) override {
    const char* nomes[] = {"chat", "avisos de áudio", "voz", "trabalhadores"};
    registro->chamadas.push_back(std::string("finalizar ") + nomes[static_cast<int>(etapa)]);
  }

 private:
  std::shared_ptr<RegistroComplementos> registro;
};

class JanelaTeste : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the window (not shown unless asked) against the server. The
  // session's tick runs on the test's clock, every `periodoMs` of it (by
  // default never within a test: the tests tick by hand).
  void xCriarJanela(bool comMotor = true, int periodoMs = std::numeric_limits<int>::max());
  // Waits until the window's connection is authenticated.
  void xEsperarAutenticado();
  // Sends one server message and waits until the window handled it.
  void xEnviar(const nlohmann::json& mensagem);
  // The client's next message of that type (the test fails without it).
  nlohmann::json xoProxima(const std::string& tipo);
  // The client's texts after the login, by "tipo".
  std::vector<std::string> xoTiposRecebidos();
  std::string xaTitulo() const;
  std::string xaDetalhe() const;
  // The attendant buttons' labels and enabled state ("rótulo" or "rótulo [x]" when disabled).
  std::vector<std::string> xoBotoesAtendentes() const;
  void xAvancar(std::int64_t ms) { relogio.xAvancar(ms); }
  std::int64_t xnAgora() { return relogio.xnAgoraMs(); }
  // Ana listed as free and her button clicked ("chamarAtendente" sent).
  void xChamarAna();
  // Then the server accepts: the call 501 in service with Ana (these ICE
  // servers). Check with ASSERT_NO_FATAL_FAILURE.
  void xEmAtendimentoComAna(const nlohmann::json& iceServers = nlohmann::json::array());
  // The client's messages of that "tipo" so far, oldest first.
  std::vector<nlohmann::json> xoDoTipo(const std::string& tipo);
  // The "andamentoAtualizacao" sent so far, each as "etapa percentual mensagem".
  std::vector<std::string> xoAndamentos();

  std::unique_ptr<ServidorTeste> servidor;
  std::filesystem::path pasta;
  // The catalogue `config` carries; a fixture may set another before SetUp.
  Catalogo catalogo = xoCatalogoCompilado();
  std::unique_ptr<ConfiguracaoLocal> config;
  std::shared_ptr<RegistroMotor> motor = std::make_shared<RegistroMotor>();
  std::shared_ptr<RegistroSuperficie> superficie = std::make_shared<RegistroSuperficie>();
  std::shared_ptr<RegistroComplementos> complementos = std::make_shared<RegistroComplementos>();
  // The icon next to the clock (a session with a notification area unless
  // the test says otherwise).
  std::shared_ptr<RegistroBandeja> bandeja = std::make_shared<RegistroBandeja>();
  RelogioTeste relogio;
  // The parts to plug in instead of the recording doubles (set before
  // xCriarJanela).
  CriarComplementos criarComplementos;
  // The "Sistemas" page of the window, for parts that show their progress
  // there: built once per window by xoPaginaSistemas.
  std::shared_ptr<PaginaSistemas> xoPaginaSistemas(SessaoComplementos& s, AnfitriaoVistas& v) {
    if (!paginaSistemas) paginaSistemas = std::make_shared<PaginaSistemas>(s, v);
    return paginaSistemas;
  }
  std::shared_ptr<PaginaSistemas> paginaSistemas;
  // The window with its session and parts, as the program builds them.
  std::unique_ptr<MontagemPrincipal> montagem;
  JanelaPrincipal* janela = nullptr;
  std::size_t lidas = 0;  // the client's messages already read
  // Applied to the window's dependencies by xCriarJanela (when set).
  std::function<void(DependenciasJanela&)> ajustarDependencias;
};

}  // namespace vantor::testes
