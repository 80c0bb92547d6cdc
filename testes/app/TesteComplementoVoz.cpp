// The voice part's logic on the session's and the window's doubles, with the
// voice engine's, the sound devices', the ring tone's and its own windows'
// doubles: which "sinalVoz" it takes, what goes to the server and to the
// engine, what the panel would show, the engine's reports handed over from
// its threads, the attendant's camera and its one-frame mailbox, the
// recording question and indicator, and the shut-down's steps. What the user
// sees of it in the real window is in janelas/TesteVoz.cpp.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <thread>

#include "app/partes/ComplementoVoz.h"
#include "base/Catalogo.h"
#include "midia/Vp8.h"
#include "servidor/ValidacaoMensagens.h"
#include "testes/app/AnfitriaoComplementosDuplo.h"
#include "testes/app/SessaoComplementosDupla.h"
#include "testes/app/VistaVozDupla.h"
#include "testes/comum/LogTeste.h"
#include "testes/voz/DispositivosAudioFalsos.h"
#include "testes/voz/MotorVozFalso.h"
#include "testes/voz/TocadorToqueFalso.h"

namespace vantor::testes {
namespace {

using json = nlohmann::json;
using Textos = std::vector<std::string>;

class VozLogica : public ::testing::Test {
 protected:
  // Ana's support call 501 is in service, with one relay server; a
  // microphone and a speaker are present and their notices registered.
  VozLogica() {
    sessao.chamado.estado = EstadoChamado::EmAtendimento;
    sessao.chamado.chamadoId = 501;
    sessao.chamado.nomeAtendente = "Ana";
    sessao.servidoresIce = {ServidorIce{{"stun:127.0.0.1:3478"}, "", ""}};
    audio->e->temMicrofoneESaida = true;
    audio->e->avisar = true;
  }

  void xCriar() {
    DependenciasVoz d;
    d.criarMotor = [registro = motor](MotorVoz::Eventos e, MotorVoz::Opcoes o) {
      return std::make_unique<MotorVozFalso>(registro, std::move(e), o);
    };
    d.dispositivos = audio;
    d.tocador = std::make_unique<TocadorFalso>(som);
    voz = std::make_unique<ComplementoVoz>(sessao, janela, std::move(d),
                                           std::make_unique<VistaVozDupla>(janelas));
  }

  // A server text, through the strict reader and the router; when the part
  // asks the window for a refresh, the window refreshes every part.
  void xEntregar(const json& texto) {
    const ResultadoValidacao r = xoValidarMensagemServidor(texto.dump(), xoCatalogoCompilado());
    ASSERT_TRUE(r.valida) << r.erro << ": " << texto.dump();
    const int antes = janela.atualizacoes;
    ASSERT_TRUE(sessao.roteador.xlEntregar(r.mensagem)) << texto.dump();
    if (janela.atualizacoes != antes) voz->xAtualizar(TextosStatus{});
  }
  void xSinal(json dados, std::int64_t chamadoId = 501) {
    xEntregar({{"tipo", "sinalVoz"}, {"chamadoId", chamadoId}, {"dados", std::move(dados)}});
  }
  void xPedido(std::int64_t chamadoId) {
    xEntregar({{"tipo", "pedidoGravacao"},
               {"chamadoId", chamadoId},
               {"atendenteNome", "Ana"},
               {"segundos", 60}});
  }
  void xSituacao(std::int64_t chamadoId, const std::string& situacao, json extra = json::object()) {
    json texto = {{"tipo", "situacaoGravacao"}, {"chamadoId", chamadoId}, {"situacao", situacao}};
    texto.update(extra);
    xEntregar(texto);
  }
  // Ana calls and the customer answers.
  void xEmChamada() {
    xCriar();
    xSinal({{"tipo", "chamar"}});
    voz->xAoBotao(BotaoVoz::atender);
    ASSERT_EQ(voz->xoMaquina().estado, EstadoVoz::VozEmChamada);
    xoNovosEnviados();
    xoNovasDoMotor();
    janelas->xoNovas();
  }

  // What went to the server, and to the engine, since the last look.
  std::vector<json> xoNovosEnviados() {
    const Textos todos = sessao.xoEnviados();
    std::vector<json> novos;
    for (std::size_t i = vistosEnviados; i < todos.size(); ++i) novos.push_back(json::parse(todos[i]));
    vistosEnviados = todos.size();
    return novos;
  }
  Textos xoNovasDoMotor() {
    const Textos todas = motor->xoChamadas();
    Textos novas(todas.begin() + static_cast<std::ptrdiff_t>(vistasMotor), todas.end());
    vistasMotor = todas.size();
    return novas;
  }
  static json xoSinalVoz(json dados, std::int64_t chamadoId = 501) {
    return {{"tipo", "sinalVoz"}, {"chamadoId", chamadoId}, {"dados", std::move(dados)}};
  }

  // The panel as the user would see it (as the view last got it): title |
  // text | shown buttons (disabled ones with " x") and the recording
  // indicator.
  std::string xaPainel() const {
    const VistaPainelVoz& v = janelas->painel;
    std::string s = v.titulo + " | " + v.texto + " |";
    const auto botao = [&](bool visivel, const std::string& rotulo, bool ativo) {
      if (visivel) s += " [" + rotulo + (ativo ? "]" : " x]");
    };
    botao(v.gravando, v.rotuloPararGravacao, v.pararGravacaoAtivo);
    botao(v.ligar, "Ligar para a atendente", true);
    botao(v.atender, "Atender", true);
    botao(v.recusar, "Recusar", true);
    botao(v.minhaCamera, v.rotuloMinhaCamera, v.minhaCameraAtiva);
    botao(v.verCamera, "Ver câmera da atendente", true);
    botao(v.mudo, v.rotuloMudo, v.mudoAtivo);
    botao(v.desligar, v.rotuloDesligar, true);
    if (v.gravando) s += " ● Gravando";
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
  }

  MarcaLog marcaLog;
  SessaoComplementosDupla sessao;
  AnfitriaoComplementosDuplo janela;
  std::shared_ptr<RegistroMotorVoz> motor = std::make_shared<RegistroMotorVoz>();
  std::shared_ptr<EstadoSom> som = std::make_shared<EstadoSom>();
  std::shared_ptr<DispositivosAudioFalsos> audio = std::make_shared<DispositivosAudioFalsos>();
  std::shared_ptr<RegistroVistaVoz> janelas = std::make_shared<RegistroVistaVoz>();
  std::unique_ptr<ComplementoVoz> voz;
  std::size_t vistosEnviados = 0;
  std::size_t vistasMotor = 0;
};

TEST_F(VozLogica, AtendenteLigaAtendeMudoEDesliga) {
  xCriar();
  EXPECT_EQ(motor->opcoes.kbps, 32);
  EXPECT_EQ(xaPainel(), " |  | [Ligar para a atendente]");

  xSinal({{"tipo", "chamar"}});
  EXPECT_EQ(xaPainel(),
            "Ana quer falar com você por voz | Clique em Atender para conversar (o microfone só é "
            "ligado depois disso). | [Atender] [Recusar]");
  EXPECT_TRUE(voz->xoVistaPainel().tituloChamando);
  EXPECT_TRUE(som->tocando);
  EXPECT_EQ(janelas->atencoes, 1);
  EXPECT_TRUE(xoNovosEnviados().empty());

  // The click on the view's "Atender".
  ASSERT_TRUE(janelas->aoBotao);
  janelas->aoBotao(BotaoVoz::atender);
  EXPECT_EQ(xoNovosEnviados(), std::vector<json>{xoSinalVoz({{"tipo", "atender"}})});
  EXPECT_FALSE(som->tocando);
  EXPECT_EQ(xoNovasDoMotor(), Textos{"iniciar 501 1"});
  EXPECT_EQ(xaPainel(),
            "Em chamada de voz com Ana — 0:00 | Conectando o áudio... | [Ligar minha câmera] "
            "[Mudo] [Desligar]");

  // The engine reports from its own threads; nothing happens before the UI
  // thread runs what they posted, and a report of another call is dropped.
  std::thread([&] {
    motor->eventos.aoSinalVoz(501, DadosVoz{"oferta", "v=0\r\n", "", "", false, ""});
    motor->eventos.aoConexaoAudio(501, true);
    motor->eventos.aoConexaoAudio(777, false);
  }).join();
  EXPECT_TRUE(xoNovosEnviados().empty());
  sessao.xRodarPostados();
  EXPECT_EQ(xoNovosEnviados(),
            std::vector<json>{xoSinalVoz({{"tipo", "oferta"}, {"sdp", "v=0\r\n"}})});
  sessao.relogio.xAvancar(65000);
  voz->xTique(sessao.xnAgora(), false);
  EXPECT_EQ(xaPainel(),
            "Em chamada de voz com Ana — 1:05 |  | [Ligar minha câmera] [Mudo] [Desligar]");

  // The attendant's answer goes to the engine; her mute only to the panel.
  xSinal({{"tipo", "resposta"}, {"sdp", "v=0\r\n"}});
  EXPECT_EQ(xoNovasDoMotor(), Textos{"sinal 501 resposta"});
  xSinal({{"tipo", "mudo"}, {"ativo", true}});
  EXPECT_TRUE(xoNovasDoMotor().empty());

  voz->xAoBotao(BotaoVoz::mudo);
  EXPECT_EQ(xoNovasDoMotor(), Textos{"mudo 1"});
  EXPECT_EQ(xoNovosEnviados(), std::vector<json>{xoSinalVoz({{"tipo", "mudo"}, {"ativo", true}})});
  EXPECT_EQ(xaPainel(),
            "Em chamada de voz com Ana — 1:05 | Seu microfone está no mudo. A atendente está no "
            "mudo. | [Ligar minha câmera] [Tirar do mudo] [Desligar]");

  voz->xAoBotao(BotaoVoz::desligar);
  EXPECT_EQ(xoNovosEnviados().at(0)["dados"]["tipo"], "desligar");
  EXPECT_EQ(xoNovasDoMotor(), Textos{"encerrar"});
  EXPECT_EQ(xaPainel(), "Chamada de voz encerrada (1:05). |  | [Ligar para a atendente]");
}

// "sinalVoz" counts only for the call in service while authenticated; any
// other is logged and changes nothing.
TEST_F(VozLogica, SinalForaDoChamadoEmAtendimentoIgnorado) {
  struct Caso {
    const char* nome;
    std::function<void(SessaoComplementosDupla&)> preparar;
    std::int64_t chamadoId;
  };
  const std::vector<Caso> casos = {
      {"outro chamado", [](SessaoComplementosDupla&) {}, 502},
      {"chamado na fila",
       [](SessaoComplementosDupla& s) { s.chamado.estado = EstadoChamado::EmFila; }, 501},
      {"sem atendimento", [](SessaoComplementosDupla& s) { s.chamado = MaquinaChamado{}; }, 501},
      {"sem autenticação", [](SessaoComplementosDupla& s) { s.xDefinirConexao(false); }, 501},
  };
  xCriar();
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    sessao.chamado.estado = EstadoChamado::EmAtendimento;
    sessao.chamado.chamadoId = 501;
    sessao.xDefinirConexao(true);
    caso.preparar(sessao);
    marcaLog.xMarcar();
    xSinal({{"tipo", "chamar"}}, caso.chamadoId);
    xSinal({{"tipo", "resposta"}, {"sdp", "v=0\r\n"}}, caso.chamadoId);
    EXPECT_EQ(voz->xoMaquina().estado, EstadoVoz::VozLivre);
    EXPECT_EQ(som->toques.load(), 0);
    EXPECT_TRUE(xoNovasDoMotor().empty());
    EXPECT_EQ(marcaLog.xnVezes("sinalVoz 'chamar' do chamado " + std::to_string(caso.chamadoId) +
                               " ignorado (não é o chamado em atendimento)"),
              1u);
  }
}

TEST_F(VozLogica, LigarSoAutenticadoEmAtendimentoEORecusoDoServidor) {
  audio->e->temMicrofoneESaida = false;
  xCriar();
  EXPECT_EQ(xaPainel(), " |  |");  // no microphone or speaker
  // A device is plugged in: the notice comes on the sound server's thread.
  audio->e->temMicrofoneESaida = true;
  std::thread([&] { audio->e->aviso(); }).join();
  EXPECT_EQ(xaPainel(), " |  |");
  sessao.xRodarPostados();
  EXPECT_EQ(xaPainel(), " |  | [Ligar para a atendente]");

  // Not while the link is down (the button hides), nor outside the call in service.
  sessao.xDefinirConexao(false);
  voz->xAtualizar(TextosStatus{});
  EXPECT_EQ(xaPainel(), " |  |");
  voz->xAoBotao(BotaoVoz::ligar);
  sessao.xDefinirConexao(true);
  sessao.chamado.estado = EstadoChamado::EmFila;
  voz->xAoBotao(BotaoVoz::ligar);
  EXPECT_EQ(voz->xoMaquina().estado, EstadoVoz::VozLivre);
  EXPECT_TRUE(xoNovosEnviados().empty());

  sessao.chamado.estado = EstadoChamado::EmAtendimento;
  voz->xAoBotao(BotaoVoz::ligar);
  EXPECT_EQ(xoNovosEnviados(), std::vector<json>{xoSinalVoz({{"tipo", "chamar"}})});
  EXPECT_EQ(xaPainel(), "Chamando Ana… | O microfone liga quando a atendente atender. | [Cancelar]");
  EXPECT_EQ(som->toques.load(), 0);  // the customer's own call does not ring

  // The server refuses the call: the panel says so and offers the button again.
  xEntregar({{"tipo", "erro"},
             {"codigo", "sinalVozInvalido"},
             {"mensagem", "atendente indisponível"},
             {"chamadoId", 501}});
  EXPECT_EQ(xaPainel(),
            "Não foi possível ligar agora — a atendente está indisponível. |  | [Ligar para a "
            "atendente]");
}

// Once the shut-down began no button acts, whatever the panel showed.
TEST_F(VozLogica, NenhumBotaoAgeNoEncerramento) {
  xEmChamada();
  xPedido(501);
  xSituacao(501, "gravando", {{"gravacaoId", 9}});
  motor->eventos.aoCameraAtendente(501, true, 640, 360);
  sessao.xRodarPostados();
  janelas->xoNovas();
  const MaquinaVoz antes = voz->xoMaquina();
  sessao.encerrando = true;
  for (const BotaoVoz botao :
       {BotaoVoz::pararGravacao, BotaoVoz::ligar, BotaoVoz::atender, BotaoVoz::recusar,
        BotaoVoz::minhaCamera, BotaoVoz::verCamera, BotaoVoz::mudo, BotaoVoz::desligar}) {
    voz->xAoBotao(botao);
  }
  EXPECT_TRUE(xoNovosEnviados().empty());
  EXPECT_TRUE(xoNovasDoMotor().empty());
  EXPECT_TRUE(janelas->xoNovas().empty());
  EXPECT_EQ(voz->xoMaquina().estado, antes.estado);
  EXPECT_EQ(voz->xoMaquina().mudo, antes.mudo);
}

TEST_F(VozLogica, CamerasDaChamada) {
  xEmChamada();
  // The customer's camera: the button waits for the engine; a second click
  // meanwhile asks nothing; the engine's error is shown.
  voz->xAoBotao(BotaoVoz::minhaCamera);
  voz->xAoBotao(BotaoVoz::minhaCamera);
  EXPECT_EQ(xoNovasDoMotor(), Textos{"camera 1"});
  EXPECT_FALSE(voz->xoVistaPainel().minhaCameraAtiva);
  std::thread([&] { motor->eventos.aoCameraPropria(501, false, "nenhuma câmera encontrada"); })
      .join();
  sessao.xRodarPostados();
  EXPECT_EQ(xaPainel(),
            "Em chamada de voz com Ana — 0:00 | Conectando o áudio... Câmera: nenhuma câmera "
            "encontrada | [Ligar minha câmera] [Mudo] [Desligar]");
  voz->xAoBotao(BotaoVoz::minhaCamera);
  motor->eventos.aoCameraPropria(501, true, "");
  sessao.xRodarPostados();
  EXPECT_EQ(xaPainel(),
            "Em chamada de voz com Ana — 0:00 | Conectando o áudio... Sua câmera está ligada: a "
            "atendente está vendo você. | [Desligar minha câmera] [Mudo] [Desligar]");

  // The attendant's camera; two frames before the UI thread runs: one
  // display, of the newer frame. Another call's camera is dropped.
  std::thread([&] {
    motor->eventos.aoCameraAtendente(777, true, 640, 360);
    motor->eventos.aoCameraAtendente(501, true, 640, 360);
    for (const auto& [l, a] : {std::pair{320, 240}, std::pair{640, 360}}) {
      auto quadro = std::make_shared<ImagemRgb>();
      quadro->largura = l;
      quadro->altura = a;
      motor->eventos.aoQuadroCamera(501, quadro);
    }
  }).join();
  const int antes = voz->xnExibicoesQuadro();
  sessao.xRodarPostados();
  EXPECT_EQ(voz->xnExibicoesQuadro(), antes + 1);
  EXPECT_EQ(janelas->xoNovas(), (Textos{"camera Câmera de Ana", "quadro 640x360"}));
  EXPECT_TRUE(voz->xoVistaPainel().verCamera);
  voz->xAoBotao(BotaoVoz::verCamera);
  EXPECT_EQ(janelas->xoNovas(), Textos{"camera Câmera de Ana"});

  // The attendant hangs up: her camera's window goes, a late frame shows
  // nowhere, and the camera texts are gone.
  xSinal({{"tipo", "desligar"}});
  EXPECT_EQ(janelas->xoNovas(), Textos{"fechar camera"});
  motor->eventos.aoQuadroCamera(501, std::make_shared<ImagemRgb>());
  motor->eventos.aoCameraPropria(501, true, "");
  sessao.xRodarPostados();
  EXPECT_TRUE(janelas->xoNovas().empty());
  EXPECT_EQ(xaPainel().find("Câmera"), std::string::npos) << xaPainel();
  EXPECT_FALSE(voz->xoVistaPainel().verCamera);
}

TEST_F(VozLogica, PedidoDeGravacaoRespostaIndicadorEParada) {
  xEmChamada();
  xPedido(501);
  EXPECT_EQ(janelas->xoNovas(), Textos{"pedido 501 Ana 60"});
  EXPECT_EQ(janelas->marcaPedido, sessao.fabrica.nomeMarca);
  // The same request again brings the same question forward.
  xPedido(501);
  EXPECT_EQ(janelas->xoNovas(), Textos{"atencao pedido"});
  EXPECT_EQ(marcaLog.xnVezes("a atendente Ana pediu para gravar a chamada 501"), 1u);

  // An answer with the link down is not taken: the question stays.
  sessao.xDefinirConexao(false);
  EXPECT_FALSE(janelas->xlResponder(true));
  EXPECT_EQ(janelas->pedidoAberto, 501);
  sessao.xDefinirConexao(true);
  ASSERT_TRUE(janelas->xlResponder(true));
  const json resposta = {{"tipo", "respostaGravacao"}, {"chamadoId", 501}, {"autorizado", true}};
  EXPECT_EQ(xoNovosEnviados(), std::vector<json>{resposta});

  xSituacao(501, "gravando", {{"gravacaoId", 9}});
  EXPECT_EQ(marcaLog.xnVezes("gravação da chamada 501 iniciada (gravação 9)"), 1u);
  EXPECT_EQ(xaPainel(),
            "Em chamada de voz com Ana — 0:00 | Conectando o áudio... | [Parar a gravação] [Ligar "
            "minha câmera] [Mudo] [Desligar] ● Gravando");

  // "Parar": not while the link is down; once sent, not again until the
  // server answers.
  sessao.xDefinirConexao(false);
  voz->xAoBotao(BotaoVoz::pararGravacao);
  EXPECT_TRUE(voz->xoVistaPainel().pararGravacaoAtivo);
  sessao.xDefinirConexao(true);
  voz->xAoBotao(BotaoVoz::pararGravacao);
  voz->xAoBotao(BotaoVoz::pararGravacao);
  const json parar = {{"tipo", "pararGravacao"}, {"chamadoId", 501}};
  EXPECT_EQ(xoNovosEnviados(), std::vector<json>{parar});
  EXPECT_NE(xaPainel().find("[Parando... x]"), std::string::npos) << xaPainel();
  xSituacao(501, "gravando", {{"gravacaoId", 9}});
  EXPECT_NE(xaPainel().find("[Parar a gravação]"), std::string::npos) << xaPainel();

  // Another call's situation changes nothing; this one's refusal ends it.
  xSituacao(502, "encerrada");
  EXPECT_TRUE(voz->xoVistaPainel().gravando);
  EXPECT_EQ(marcaLog.xnVezes("gravação da chamada 502"), 0u);
  xSituacao(501, "recusada", {{"motivo", "semEspaco"}});
  EXPECT_EQ(marcaLog.xnVezes("gravação da chamada 501 recusada (semEspaco)"), 1u);
  EXPECT_FALSE(voz->xoVistaPainel().gravando);
  EXPECT_EQ(voz->xnChamadoGravando(), 0);
}

TEST_F(VozLogica, GravacaoEPerguntaAcabamComAChamada) {
  xEmChamada();
  // A request for another call closes the open question without an answer.
  xPedido(501);
  xPedido(600);
  EXPECT_EQ(janelas->xoNovas(), (Textos{"pedido 501 Ana 60", "fechar pedido", "pedido 600 Ana 60"}));
  // Its situation closes it too.
  xSituacao(600, "encerrada");
  EXPECT_EQ(janelas->xoNovas(), Textos{"fechar pedido"});

  xPedido(501);
  xSituacao(501, "gravando", {{"gravacaoId", 3}});
  EXPECT_TRUE(voz->xoVistaPainel().gravando);
  xPedido(600);
  janelas->xoNovas();
  // The attendant hangs up: the indicator and the question go without a
  // word from the server, whose late "encerrada" is then not logged.
  xSinal({{"tipo", "desligar"}});
  EXPECT_EQ(janelas->xoNovas(), Textos{"fechar pedido"});
  EXPECT_FALSE(voz->xoVistaPainel().gravando);
  EXPECT_EQ(voz->xnChamadoGravando(), 0);
  xSituacao(501, "encerrada");
  EXPECT_EQ(marcaLog.xnVezes("gravação da chamada 501 encerrada"), 0u);
  // With no voice call the question opens and closes at once.
  xPedido(501);
  EXPECT_EQ(janelas->xoNovas(), (Textos{"pedido 501 Ana 60", "fechar pedido"}));
  EXPECT_TRUE(xoNovosEnviados().empty());
}

// A refresh shows the voice panel as things are and changes nothing,
// however often it comes: what the end of the call in service takes along
// (the recording and its question) goes when the session says it changed.
TEST_F(VozLogica, RefrescoSoMostraSemMudarNada) {
  xEmChamada();
  xSituacao(501, "gravando", {{"gravacaoId", 3}});
  xPedido(501);
  motor->eventos.aoCameraAtendente(501, true, 640, 360);
  sessao.xRodarPostados();
  ASSERT_TRUE(janelas->cameraAberta);
  ASSERT_EQ(janelas->pedidoAberto, 501);
  janelas->xoNovas();
  xoNovosEnviados();
  xoNovasDoMotor();

  sessao.chamado.estado = EstadoChamado::Livre;
  for (int vez = 0; vez < 3; ++vez) voz->xAtualizar(TextosStatus{});
  EXPECT_TRUE(janelas->xoNovas().empty());
  EXPECT_TRUE(janelas->cameraAberta);
  EXPECT_EQ(janelas->pedidoAberto, 501);
  EXPECT_EQ(voz->xnChamadoGravando(), 501);
  EXPECT_EQ(voz->xoMaquina().estado, EstadoVoz::VozEmChamada);
  EXPECT_TRUE(xoNovosEnviados().empty());
  EXPECT_TRUE(xoNovasDoMotor().empty());
  // What it shows is the call as it is now.
  EXPECT_FALSE(janelas->painel.gravando);

  // The change ends the recording and its question; the camera stays with
  // the voice call.
  voz->xAoMudarSessao(TextosStatus{});
  EXPECT_EQ(janelas->xoNovas(), Textos{"fechar pedido"});
  EXPECT_TRUE(janelas->cameraAberta);
  EXPECT_EQ(voz->xnChamadoGravando(), 0);
}

TEST_F(VozLogica, SessaoEncerradaTerminaAChamadaSemAviso) {
  xEmChamada();
  voz->xAoEncerrarSessao("queda", sessao.xnAgora());
  EXPECT_TRUE(xoNovosEnviados().empty());
  EXPECT_EQ(xoNovasDoMotor(), Textos{"encerrar"});
  EXPECT_EQ(voz->xoMaquina().estado, EstadoVoz::VozLivre);
  // A late report of the ended call changes nothing.
  motor->eventos.aoConexaoAudio(501, true);
  sessao.xRodarPostados();
  EXPECT_EQ(voz->xoMaquina().estado, EstadoVoz::VozLivre);
}

TEST_F(VozLogica, InicioDoEncerramentoParaOToque) {
  xCriar();
  xSinal({{"tipo", "chamar"}});
  ASSERT_TRUE(som->tocando);
  sessao.encerrando = true;
  voz->xAoIniciarEncerramento(sessao.xnAgora());
  EXPECT_FALSE(som->tocando);
}

TEST_F(VozLogica, EncerramentoFechaAPerguntaEFinalizaOMotorUmaVez) {
  xEmChamada();
  xPedido(501);
  janelas->xoNovas();
  sessao.encerrando = true;
  voz->xAoIniciarEncerramento(sessao.xnAgora());
  EXPECT_EQ(janelas->xoNovas(), Textos{"fechar pedido"});
  // Reports and requests that arrive meanwhile are dropped.
  motor->eventos.aoConexaoAudio(501, true);
  motor->eventos.aoCameraAtendente(501, true, 640, 360);
  sessao.xRodarPostados();
  EXPECT_FALSE(voz->xoMaquina().conectado);
  xPedido(502);
  EXPECT_TRUE(janelas->xoNovas().empty());

  for (const EtapaFinal etapa : {EtapaFinal::janelas, EtapaFinal::avisosDispositivos,
                                 EtapaFinal::trabalhadores}) {
    voz->xFinalizar(etapa);
  }
  EXPECT_TRUE(xoNovasDoMotor().empty());  // none is the engine's step
  voz->xFinalizar(EtapaFinal::motores);
  voz->xFinalizar(EtapaFinal::motores);
  EXPECT_EQ(xoNovasDoMotor(), Textos{"finalizar"});
  voz.reset();
  EXPECT_TRUE(xoNovasDoMotor().empty());
  EXPECT_TRUE(xoNovosEnviados().empty());
}

// The window closes with a call running: nothing goes to the attendant, the
// engine finishes, the ring stops and the part's windows close.
TEST_F(VozLogica, FimDaParteEmChamadaFechaTudoSemAviso) {
  xEmChamada();
  motor->eventos.aoCameraAtendente(501, true, 640, 360);
  sessao.xRodarPostados();
  xPedido(501);
  janelas->xoNovas();
  voz.reset();
  EXPECT_TRUE(xoNovosEnviados().empty());
  EXPECT_EQ(xoNovasDoMotor(), Textos{"finalizar"});
  EXPECT_EQ(janelas->xoNovas(), (Textos{"fechar pedido", "fechar camera"}));
}

// The engine's and the devices' reports, whether posted before the part went
// or arriving after it, on another thread, never reach it: nothing is sent,
// shown or asked of the engine.
TEST_F(VozLogica, RelatosDoMotorDepoisDoFimDaParteNaoAAlcancam) {
  const std::function<void()> relatos[] = {
      [&] { motor->eventos.aoSinalVoz(501, DadosVoz{"oferta", "v=0\r\n", "", "", false, ""}); },
      [&] { motor->eventos.aoConexaoAudio(501, true); },
      [&] { motor->eventos.aoSemMicrofone(501); },
      [&] { motor->eventos.aoCameraAtendente(501, true, 640, 360); },
      [&] { motor->eventos.aoQuadroCamera(501, std::make_shared<ImagemRgb>()); },
      [&] { motor->eventos.aoCameraPropria(501, true, ""); },
      [&] { audio->e->aviso(); },
  };
  xEmChamada();
  ASSERT_TRUE(audio->e->aviso);
  for (const auto& relato : relatos) relato();
  voz.reset();
  xoNovasDoMotor();
  janelas->xoNovas();
  std::thread([&] {
    for (const auto& relato : relatos) relato();
  }).join();
  sessao.xRodarPostados();
  EXPECT_TRUE(xoNovosEnviados().empty());
  EXPECT_TRUE(xoNovasDoMotor().empty());
  EXPECT_TRUE(janelas->xoNovas().empty());
}

}  // namespace
}  // namespace vantor::testes
