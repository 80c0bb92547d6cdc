#pragma once

// A support session built for a test with no window and no toolkit: the
// WebSocket connection on the test transport (its own clock standing still),
// the session's clock moved by the test through an AgendaTeste, posting run
// by the test, an engine, parts and a view that record what reaches them in
// one shared list, in order.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/sessao/ComplementosJanela.h"
#include "app/sessao/SessaoSuporte.h"
#include "app/sessao/VistaSessao.h"
#include "base/Configuracao.h"
#include "testes/comum/AgendaTeste.h"
#include "testes/comum/PastaTeste.h"
#include "testes/comum/PostagemTeste.h"
#include "testes/comum/RelogioTeste.h"
#include "testes/servidor/TransporteWsTeste.h"

namespace vantor::testes {

// What reached the engine, the parts and the view, in order, one line each
// ("motor iniciar 501 2", "partes aceito 501 Ana", "vista mudou"...).
using Registro = std::vector<std::string>;

class MotorTelaRegistrado final : public MotorTela {
 public:
  MotorTelaRegistrado(Registro& registro, MotorTela::Eventos& eventos, MotorTela::Eventos dados)
      : registro(registro) {
    eventos = std::move(dados);
  }
  void xIniciarSessao(std::int64_t chamadoId, const std::vector<ServidorIce>& servidores) override {
    registro.push_back("motor iniciar " + std::to_string(chamadoId) + " " +
                       std::to_string(servidores.size()));
  }
  void xAoSinal(std::int64_t chamadoId, const DadosSinal& dados) override {
    registro.push_back("motor sinal " + std::to_string(chamadoId) + " " + dados.tipo);
  }
  void xAoEntradaRetransmitida(std::int64_t chamadoId, const std::string&) override {
    registro.push_back("motor entrada " + std::to_string(chamadoId));
  }
  void xEnviarAoPainel(const std::string&) override {}
  void xEncerrarSessao() override { registro.push_back("motor encerrar"); }
  void xFinalizar() override { registro.push_back("motor finalizar"); }
  bool xlTransmitindo() const override { return false; }
  std::string xaDescricao() const override { return "motor de teste"; }
  bool xlTestarCaptura(std::string& texto) override {
    texto = "teste";
    return true;
  }
  bool xlConferirMidia(std::string& texto) override {
    texto = "mídia de teste";
    return true;
  }

 private:
  Registro& registro;
};

class PartesRegistradas final : public ComplementosJanela {
 public:
  explicit PartesRegistradas(Registro& registro) : registro(registro) {}
  void xAoAutenticar() override { registro.push_back("partes autenticou"); }
  void xAoAceitarChamado(std::int64_t id, const std::string& nome, bool transferido) override {
    registro.push_back("partes aceito " + std::to_string(id) + " " + nome +
                       (transferido ? " transferido" : ""));
  }
  void xAoEncerrarSessao(const std::string& motivo, std::int64_t) override {
    registro.push_back("partes encerrar (" + motivo + ")");
  }
  void xAoFimAtendimento(std::int64_t id, const std::string& nome, std::int64_t) override {
    registro.push_back("partes fim " + std::to_string(id) + " " + nome);
  }
  void xEmAtendimento() override { registro.push_back("partes em atendimento"); }
  void xTique(std::int64_t, bool aninhado) override {
    if (aninhado) registro.push_back("partes tique aninhado");
    ++tiques;
    if (aoTique) aoTique();
  }
  void xAoIniciarEncerramento(std::int64_t) override { registro.push_back("partes encerramento"); }
  bool xlOcupado() override { return ocupado; }
  void xFinalizar(EtapaFinal etapa) override {
    registro.push_back("partes finalizar " + std::to_string(static_cast<int>(etapa)));
  }

  int tiques = 0;
  bool ocupado = false;
  std::function<void()> aoTique;

 private:
  Registro& registro;
};

class VistaRegistrada final : public VistaSessao {
 public:
  explicit VistaRegistrada(Registro& registro) : registro(registro) {}
  void xAoMudar(const MudancaSessao& m) override {
    registro.push_back(std::string("vista mudou") + (m.atencao ? " atenção" : "") +
                       (m.limparDesenho ? " limpar" : ""));
  }
  void xAoDesenho(const ComandoEntrada&, const RegiaoCaptura&) override {
    registro.push_back("vista desenho");
  }
  void xAoTiqueEncerramento() override {
    ++tiquesEncerramento;
    if (aoTiqueEncerramento) aoTiqueEncerramento();
  }

  int tiquesEncerramento = 0;
  std::function<void()> aoTiqueEncerramento;

 private:
  Registro& registro;
};

class SessaoTeste : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds and starts the session; the first connection authenticates.
  void xIniciar();
  // Plans one server message (JSON) and waits until the session handled it.
  void xReceber(const std::string& json);
  // Runs what was posted until `condicao` holds (false after 10 s).
  template <typename F>
  bool xlAte(F condicao);
  // The client's texts of that "tipo" so far.
  std::vector<std::string> xoEnviados(const std::string& tipo);
  // The lines of the record with this beginning, in order.
  std::vector<std::string> xoRegistro(const std::string& inicio) const;
  // Ana listed, clicked and accepted: call 501 in service (ICE servers given).
  void xEmAtendimentoComAna(const std::string& iceServers = "[]");

  PastaTemporaria pasta{"sessao"};
  std::unique_ptr<ConfiguracaoLocal> config;
  RelogioTeste relogio;
  AgendaTeste agenda{relogio};
  RelogioTeste relogioWs;
  std::shared_ptr<TransporteWsTeste::Plano> plano;
  std::shared_ptr<CanalWsTeste> canal;
  PostagemTeste* postagem = nullptr;
  Registro registro;
  MotorTela::Eventos eventosMotor;
  PartesRegistradas* partes = nullptr;
  VistaRegistrada vista{registro};
  DependenciasSessao dependencias;
  int saidasForcadas = 0;
  std::unique_ptr<SessaoSuporte> sessao;
};

template <typename F>
bool SessaoTeste::xlAte(F condicao) {
  for (int volta = 0; volta < 2000; ++volta) {
    postagem->xnExecutar();
    if (condicao()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace vantor::testes
