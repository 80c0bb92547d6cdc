// The voice call in the main window with a voice-engine double: the voice
// panel at each step, the ring, the signals the server receives, the
// attendant's camera mailbox, and the recording of the call (consent dialog,
// indicator, stop button).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <algorithm>
#include <thread>

#include "app/janelas/Cor.h"
#include "app/janelas/VistaVozJanela.h"
#include "app/partes/ComplementoVoz.h"
#include "midia/Vp8.h"
#include "testes/app/janelas/JanelaTeste.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/gui/CapturaTela.h"
#include "testes/comum/gui/DisposicaoJanela.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/RespostasPerguntas.h"
#include "testes/voz/DispositivosAudioFalsos.h"
#include "testes/voz/MotorVozFalso.h"
#include "testes/voz/TocadorToqueFalso.h"
#include "voz/janela/JanelaCamera.h"
#include "voz/janela/JanelaPedidoGravacao.h"

namespace vantor::testes {
namespace {

using json = nlohmann::json;

class Voz : public JanelaTeste {
 protected:
  void SetUp() override {
    JanelaTeste::SetUp();
    marcaLog.xMarcar();
    const auto registro = motorVoz;
    const auto estado = som;
    // A microphone and a speaker present (the engine double never opens
    // them), and the device notices registered.
    audio->e->temMicrofoneESaida = true;
    audio->e->avisar = true;
    audio->e->abreComEco = audio->e->abreSemEco = audio->e->abreAltoFalante = false;
    const auto dispositivos = audio;
    criarComplementos = [this, registro, estado, dispositivos](
                            SessaoComplementos& s, AnfitriaoComplementos& j, AnfitriaoVistas& v) {
      DependenciasVoz d;
      d.criarMotor = [registro](MotorVoz::Eventos e, MotorVoz::Opcoes o) {
        return std::make_unique<MotorVozFalso>(registro, std::move(e), o);
      };
      d.dispositivos = dispositivos;
      d.tocador = std::make_unique<TocadorFalso>(estado);
      auto propria = std::make_unique<VistaVozJanela>(s, v);
      vistaVoz = propria.get();
      auto parte = std::make_unique<ComplementoVoz>(s, j, std::move(d), std::move(propria));
      voz = parte.get();
      return parte;
    };
  }

  // A support call in service with Ana (call 501).
  void xEmAtendimento() {
    xCriarJanela();
    janela->Show();
    xEsperarAutenticado();
    xEmAtendimentoComAna({{{"urls", {"stun:127.0.0.1:3478"}}}});
  }
  void xSinal(json dados, std::int64_t chamadoId = 501) {
    xEnviar({{"tipo", "sinalVoz"}, {"chamadoId", chamadoId}, {"dados", std::move(dados)}});
  }
  // Ana calls and the customer answers.
  void xEmChamada() {
    xEmAtendimento();
    xSinal({{"tipo", "chamar"}});
    ASSERT_TRUE(xlClicar(xoBotaoVoz("Atender")));
    xBombearEventos();
    EXPECT_EQ(xoProxima("sinalVoz")["dados"], (json{{"tipo", "atender"}}));
  }

  wxButton* xoBotaoVoz(const char* rotulo) const {
    return dynamic_cast<wxButton*>(xoAcharPorRotulo(janela, wxString::FromUTF8(rotulo)));
  }
  // The voice panel as the user sees it: title | text | shown buttons
  // (disabled ones with " [x]").
  std::string xaPainel() const {
    const PainelVoz p = vistaVoz->xoPainel();
    std::string s = (p.titulo->IsShown() ? p.titulo->GetLabel().utf8_string() : "") + " | " +
                    (p.texto->IsShown() ? p.texto->GetLabel().utf8_string() : "") + " |";
    for (wxButton* b : {p.pararGravacao, p.ligar, p.atender, p.recusar, p.minhaCamera, p.verCamera,
                        p.mudo, p.desligar}) {
      if (b->IsShown()) s += " [" + b->GetLabel().utf8_string() + (b->IsEnabled() ? "]" : " x]");
    }
    if (p.gravando->IsShown()) s += " " + p.gravando->GetLabel().utf8_string();
    // Line feeds (the lines of a call and the toolkit's wrapping) read as blanks.
    for (char& c : s) {
      if (c == '\n') c = ' ';
    }
    return s;
  }
  std::string xaLog() const { return marcaLog.xaTexto(); }
  std::size_t xnVezesNoLog(const std::string& linha) const { return marcaLog.xnVezes(linha); }

  MarcaLog marcaLog;
  std::shared_ptr<RegistroMotorVoz> motorVoz = std::make_shared<RegistroMotorVoz>();
  std::shared_ptr<EstadoSom> som = std::make_shared<EstadoSom>();
  std::shared_ptr<DispositivosAudioFalsos> audio = std::make_shared<DispositivosAudioFalsos>();
  ComplementoVoz* voz = nullptr;
  VistaVozJanela* vistaVoz = nullptr;
};

TEST_F(Voz, AtendenteLigaTocaAtendeEDesliga) {
  xEmAtendimento();
  EXPECT_EQ(xaPainel(), " |  | [Ligar para a atendente]");
  EXPECT_NE(xaLog().find("motor de voz: voz de teste"), std::string::npos);

  xSinal({{"tipo", "chamar"}});
  EXPECT_EQ(xaPainel(),
            "Ana quer falar com você por voz | Clique em Atender para conversar (o microfone só é "
            "ligado depois disso). | [Atender] [Recusar]");
  EXPECT_TRUE(som->tocando);
  EXPECT_TRUE(voz->xlTocando());
  // The title takes the header's colour while ringing.
  EXPECT_EQ(vistaVoz->xoPainel().titulo->GetForegroundColour(),
            xoCor(janela->xoSessao().xoFabrica().corPrimaria, wxColour(0, 70, 140)));

  ASSERT_TRUE(xlClicar(xoBotaoVoz("Atender")));
  xBombearEventos();
  EXPECT_EQ(xoProxima("sinalVoz"),
            (json{{"tipo", "sinalVoz"}, {"chamadoId", 501}, {"dados", {{"tipo", "atender"}}}}));
  EXPECT_FALSE(som->tocando);
  EXPECT_EQ(motorVoz->xoChamadas(), std::vector<std::string>{"iniciar 501 1"});
  EXPECT_EQ(xaPainel(),
            "Em chamada de voz com Ana — 0:00 | Conectando o áudio... | [Ligar minha câmera] "
            "[Mudo] [Desligar]");

  // The engine's reports come from its own threads.
  std::thread([&] {
    motorVoz->eventos.aoSinalVoz(501, DadosVoz{"oferta", "v=0\r\n", "", "", false, ""});
    motorVoz->eventos.aoConexaoAudio(501, true);
    motorVoz->eventos.aoConexaoAudio(777, false);  // another call: ignored
  }).join();
  xBombearEventos();
  EXPECT_EQ(xoProxima("sinalVoz")["dados"], (json{{"tipo", "oferta"}, {"sdp", "v=0\r\n"}}));
  xAvancar(65000);
  janela->xTique();
  EXPECT_EQ(xaPainel(),
            "Em chamada de voz com Ana — 1:05 |  | [Ligar minha câmera] [Mudo] [Desligar]");

  // The attendant's answer and candidates go to the engine.
  xSinal({{"tipo", "resposta"}, {"sdp", "v=0\r\n"}});
  EXPECT_EQ(motorVoz->xoChamadas().back(), "sinal 501 resposta");

  ASSERT_TRUE(xlClicar(xoBotaoVoz("Mudo")));
  xBombearEventos();
  EXPECT_EQ(motorVoz->xoChamadas().back(), "mudo 1");
  EXPECT_EQ(xoProxima("sinalVoz")["dados"], (json{{"tipo", "mudo"}, {"ativo", true}}));
  EXPECT_EQ(xaPainel(),
            "Em chamada de voz com Ana — 1:05 | Seu microfone está no mudo. | [Ligar minha "
            "câmera] [Tirar do mudo] [Desligar]");

  ASSERT_TRUE(xlClicar(xoBotaoVoz("Desligar")));
  xBombearEventos();
  EXPECT_EQ(xoProxima("sinalVoz")["dados"]["tipo"], "desligar");
  EXPECT_EQ(motorVoz->xoChamadas().back(), "encerrar");
  EXPECT_EQ(xaPainel(), "Chamada de voz encerrada (1:05). |  | [Ligar para a atendente]");
}

TEST_F(Voz, EncerramentoParaOToqueEFinalizaOMotorUmaVez) {
  xEmAtendimento();
  xSinal({{"tipo", "chamar"}});
  ASSERT_TRUE(som->tocando);
  const auto finalizacoes = [&] {
    const std::vector<std::string> chamadas = motorVoz->xoChamadas();
    return std::count(chamadas.begin(), chamadas.end(), "finalizar");
  };
  voz->xAoIniciarEncerramento(0);
  EXPECT_FALSE(som->tocando);
  voz->xFinalizar(EtapaFinal::janelas);  // not the voice's step
  EXPECT_EQ(finalizacoes(), 0);
  voz->xFinalizar(EtapaFinal::motores);
  voz->xFinalizar(EtapaFinal::motores);
  EXPECT_EQ(finalizacoes(), 1);
}

// Closing the window in service: the voice engine's final step is logged in
// its place among the others.
TEST_F(Voz, FimDaJanelaRegistraAVozEntreAsEtapasFinais) {
  xEmAtendimento();
  RespostasPerguntas respostas;
  respostas.xResponder(true);  // "Fechar"
  const wxWeakRef<JanelaPrincipal> viva(janela);
  janela->Close();
  ASSERT_TRUE(xlEsperarAte([&] { return !viva; }));
  janela = nullptr;
  const std::string log = xaLog();
  std::size_t posicao = 0;
  for (const char* linha : {"encerrando: avisos de áudio", "encerrando: voz", "encerrando: tela",
                            "encerrando: WebSocket", "app encerrado"}) {
    const std::size_t achada = log.find(linha, posicao);
    ASSERT_NE(achada, std::string::npos) << linha << "\n" << log;
    posicao = achada;
  }
  EXPECT_EQ(xnVezesNoLog("encerrando: voz"), 1u);
}

TEST_F(Voz, LigarSoComAudioAutenticadoEEmAtendimento) {
  audio->e->temMicrofoneESaida = false;
  xCriarJanela();
  janela->Show();
  xEsperarAutenticado();
  EXPECT_EQ(xaPainel(), " |  |");  // not in service
  xChamarAna();
  xEnviar({{"tipo", "chamadoAceito"},
           {"chamadoId", 501},
           {"atendenteNome", "Ana"},
           {"iceServers", json::array()}});
  EXPECT_EQ(xaPainel(), " |  |");  // no microphone or speaker

  // A device is plugged in: the notice (on the sound server's thread) shows the button.
  audio->e->temMicrofoneESaida = true;
  std::thread([&] { audio->e->aviso(); }).join();
  ASSERT_TRUE(xlEsperarAte([&] { return xaPainel() == " |  | [Ligar para a atendente]"; }))
      << xaPainel();
  std::thread([&] { audio->e->aviso(); }).join();
  xBombearEventos();
  EXPECT_EQ(xnVezesNoLog("voz: microfone e saída de som disponíveis"), 1u);

  ASSERT_TRUE(xlClicar(xoBotaoVoz("Ligar para a atendente")));
  xBombearEventos();
  EXPECT_EQ(xoProxima("sinalVoz")["dados"], (json{{"tipo", "chamar"}}));
  EXPECT_EQ(xaPainel(),
            "Chamando Ana… | O microfone liga quando a atendente atender. | [Cancelar]");
  EXPECT_FALSE(som->tocando);  // the customer's own call does not ring
}

TEST_F(Voz, SemMicrofoneEDuasCamerasNaFila) {
  xEmChamada();
  std::thread([&] { motorVoz->eventos.aoSemMicrofone(501); }).join();
  xBombearEventos();
  EXPECT_EQ(xaPainel(),
            "Em chamada de voz com Ana — 0:00 | Conectando o áudio... Sem microfone neste "
            "computador: você só ouve a atendente. | [Ligar minha câmera] [Mudo x] [Desligar]");

  // The customer's camera: the button waits for the engine, whose error is shown.
  ASSERT_TRUE(xlClicar(xoBotaoVoz("Ligar minha câmera")));
  xBombearEventos();
  EXPECT_EQ(motorVoz->xoChamadas().back(), "camera 1");
  EXPECT_FALSE(xoBotaoVoz("Ligar minha câmera")->IsEnabled());
  std::thread([&] {
    motorVoz->eventos.aoCameraPropria(501, false, "nenhuma câmera encontrada");
  }).join();
  xBombearEventos();
  EXPECT_TRUE(xoBotaoVoz("Ligar minha câmera")->IsEnabled());
  EXPECT_NE(xaPainel().find("Câmera: nenhuma câmera encontrada"), std::string::npos);

  // The attendant's camera; two frames before the UI thread runs: one
  // display call, the newer frame.
  std::thread([&] { motorVoz->eventos.aoCameraAtendente(501, true, 640, 360); }).join();
  xBombearEventos();
  ASSERT_NE(vistaVoz->xoJanelaCamera(), nullptr);
  EXPECT_EQ(vistaVoz->xoJanelaCamera()->GetTitle().utf8_string(), "Câmera de Ana");
  EXPECT_NE(xaPainel().find("[Ver câmera da atendente]"), std::string::npos);
  const int antes = voz->xnExibicoesQuadro();
  std::thread([&] {
    for (const auto& [l, a] : {std::pair{320, 240}, std::pair{640, 360}}) {
      auto quadro = std::make_shared<ImagemRgb>();
      quadro->largura = l;
      quadro->altura = a;
      quadro->pixels.assign(static_cast<std::size_t>(l) * a * 3, 90);
      motorVoz->eventos.aoQuadroCamera(501, quadro);
    }
  }).join();
  xBombearEventos();
  EXPECT_EQ(voz->xnExibicoesQuadro(), antes + 1);
  EXPECT_EQ(vistaVoz->xoJanelaCamera()->xoTamanhoQuadro(), wxSize(640, 360));

  // The user closes the camera window (it hides); "Ver câmera" brings it back.
  vistaVoz->xoJanelaCamera()->Close();
  xBombearEventos();
  EXPECT_FALSE(vistaVoz->xoJanelaCamera()->IsShown());
  ASSERT_TRUE(xlClicar(xoBotaoVoz("Ver câmera da atendente")));
  xBombearEventos();
  EXPECT_TRUE(vistaVoz->xoJanelaCamera()->IsShown());

  // The call's end destroys the window and clears the camera texts.
  xSinal({{"tipo", "desligar"}});
  EXPECT_EQ(vistaVoz->xoJanelaCamera(), nullptr);
  EXPECT_EQ(xaPainel().find("Câmera"), std::string::npos) << xaPainel();
}

// At the window's smallest size every control of the panel is whole in
// sight and none covers another, whatever it shows: the customer's call
// ("Cancelar"), the ring, the call with both cameras on ("Desligar minha
// câmera", "Ver câmera da atendente"), the mute and the recording — the
// widest row — and the call again without the attendant's camera.
TEST_F(Voz, PainelInteiroNaJanelaMinima) {
  xEmAtendimento();
  const wxSize minimo = janela->GetMinSize();
  janela->SetSize(minimo);
  ASSERT_TRUE(xlEsperarAte([&] { return janela->GetSize() == minimo; }))
      << janela->GetSize().x << "x" << janela->GetSize().y;
  const auto conferir = [&](const std::string& etapa, std::vector<const char*> botoes) {
    xBombearEventos();
    for (const char* rotulo : botoes) {
      wxButton* botao = xoBotaoVoz(rotulo);
      EXPECT_TRUE(botao != nullptr && botao->IsShown()) << etapa << ": " << rotulo;
    }
    const auto falhas = [&] {
      std::string texto;
      for (const std::string& falha : xoFalhasDisposicao(janela)) texto += falha + "\n";
      return texto;
    };
    // The notebook's page takes its new size a moment after the window's.
    xlEsperarAte([&] { return falhas().empty(); }, std::chrono::seconds(5));
    EXPECT_EQ(falhas(), "") << etapa << " | " << xaPainel();
    xaSalvarCaptura("Voz-janela-minima-" + etapa, janela);
  };
  conferir("em-atendimento", {"Ligar para a atendente", "Desconectar"});

  ASSERT_TRUE(xlClicar(xoBotaoVoz("Ligar para a atendente")));
  conferir("chamando", {"Cancelar"});
  ASSERT_TRUE(xlClicar(xoBotaoVoz("Cancelar")));
  xBombearEventos();

  xSinal({{"tipo", "chamar"}});
  conferir("tocando", {"Atender", "Recusar"});
  ASSERT_TRUE(xlClicar(xoBotaoVoz("Atender")));
  conferir("em-chamada", {"Ligar minha câmera", "Mudo", "Desligar"});

  std::thread([&] { motorVoz->eventos.aoCameraAtendente(501, true, 640, 360); }).join();
  xBombearEventos();
  janela->Raise();  // the camera's window came in front of it
  conferir("camera-da-atendente",
           {"Ligar minha câmera", "Ver câmera da atendente", "Mudo", "Desligar"});

  ASSERT_TRUE(xlClicar(xoBotaoVoz("Ligar minha câmera")));
  xBombearEventos();
  std::thread([&] { motorVoz->eventos.aoCameraPropria(501, true, ""); }).join();
  xBombearEventos();
  ASSERT_TRUE(xlClicar(xoBotaoVoz("Mudo")));
  xEnviar({{"tipo", "situacaoGravacao"},
           {"chamadoId", 501},
           {"situacao", "gravando"},
           {"gravacaoId", 9}});
  conferir("duas-cameras-mudo-gravando", {"Parar a gravação", "Desligar minha câmera",
                                          "Ver câmera da atendente", "Tirar do mudo", "Desligar"});

  std::thread([&] { motorVoz->eventos.aoCameraAtendente(501, false, 0, 0); }).join();
  xBombearEventos();
  conferir("sem-camera-da-atendente",
           {"Parar a gravação", "Desligar minha câmera", "Tirar do mudo", "Desligar"});
}

TEST_F(Voz, PedidoDeGravacaoAceitoIndicadorEParada) {
  xEmChamada();
  const json pedido = {
      {"tipo", "pedidoGravacao"}, {"chamadoId", 501}, {"atendenteNome", "Ana"}, {"segundos", 60}};
  xEnviar(pedido);
  JanelaPedidoGravacao* dialogo = vistaVoz->xoJanelaGravacao();
  ASSERT_NE(dialogo, nullptr);
  EXPECT_TRUE(dialogo->IsShown());
  // The same request again: the same dialog comes forward, no new log line.
  xEnviar(pedido);
  EXPECT_EQ(vistaVoz->xoJanelaGravacao(), dialogo);
  EXPECT_EQ(xnVezesNoLog("a atendente Ana pediu para gravar a chamada 501"), 1u);

  ASSERT_TRUE(xlClicar(xoAcharPorRotulo(dialogo, wxString::FromUTF8("Autorizar a gravação"))));
  xBombearEventos();
  EXPECT_EQ(xoProxima("respostaGravacao"),
            (json{{"tipo", "respostaGravacao"}, {"chamadoId", 501}, {"autorizado", true}}));
  EXPECT_EQ(vistaVoz->xoJanelaGravacao(), nullptr);

  xEnviar({{"tipo", "situacaoGravacao"},
           {"chamadoId", 501},
           {"situacao", "gravando"},
           {"gravacaoId", 9}});
  EXPECT_NE(xaLog().find("gravação da chamada 501 iniciada (gravação 9)"), std::string::npos);
  EXPECT_EQ(xaPainel(),
            "Em chamada de voz com Ana — 0:00 | Conectando o áudio... | [Parar a gravação] [Ligar "
            "minha câmera] [Mudo] [Desligar] ● Gravando esta chamada para a ata do atendimento");

  ASSERT_TRUE(xlClicar(xoBotaoVoz("Parar a gravação")));
  xBombearEventos();
  EXPECT_EQ(xoProxima("pararGravacao"), (json{{"tipo", "pararGravacao"}, {"chamadoId", 501}}));
  EXPECT_NE(xaPainel().find("[Parando... x]"), std::string::npos) << xaPainel();
  // A second "gravando" enables the button again.
  xEnviar({{"tipo", "situacaoGravacao"},
           {"chamadoId", 501},
           {"situacao", "gravando"},
           {"gravacaoId", 9}});
  EXPECT_NE(xaPainel().find("[Parar a gravação]"), std::string::npos) << xaPainel();

  // Another call's situation changes nothing; this one's refusal hides the indicator.
  xEnviar({{"tipo", "situacaoGravacao"}, {"chamadoId", 502}, {"situacao", "encerrada"}});
  EXPECT_NE(xaPainel().find("● Gravando"), std::string::npos);
  xEnviar({{"tipo", "situacaoGravacao"},
           {"chamadoId", 501},
           {"situacao", "recusada"},
           {"motivo", "semEspaco"}});
  EXPECT_NE(xaLog().find("gravação da chamada 501 recusada (semEspaco)"), std::string::npos);
  EXPECT_EQ(xaPainel().find("Gravando"), std::string::npos);
  EXPECT_EQ(xaLog().find("gravação da chamada 502"), std::string::npos);
}

TEST_F(Voz, GravacaoSomeQuandoAChamadaAcaba) {
  xEmChamada();
  // A request for another call closes the open dialog without an answer.
  xEnviar(
      {{"tipo", "pedidoGravacao"}, {"chamadoId", 501}, {"atendenteNome", "Ana"}, {"segundos", 60}});
  wxWeakRef<JanelaPedidoGravacao> primeiro = vistaVoz->xoJanelaGravacao();
  xEnviar(
      {{"tipo", "pedidoGravacao"}, {"chamadoId", 600}, {"atendenteNome", "Ana"}, {"segundos", 60}});
  xBombearEventos();
  EXPECT_FALSE(primeiro);
  // The panel looks only at whether a voice call is in progress: the new dialog stays.
  ASSERT_NE(vistaVoz->xoJanelaGravacao(), nullptr);
  EXPECT_EQ(vistaVoz->xoJanelaGravacao()->xnChamadoId(), 600);

  xEnviar({{"tipo", "situacaoGravacao"},
           {"chamadoId", 501},
           {"situacao", "gravando"},
           {"gravacaoId", 3}});
  EXPECT_NE(xaPainel().find("● Gravando"), std::string::npos);

  // The attendant hangs up: the indicator and the dialog go without a server message.
  wxWeakRef<JanelaPedidoGravacao> segundo = vistaVoz->xoJanelaGravacao();
  xSinal({{"tipo", "desligar"}});
  xBombearEventos();
  EXPECT_EQ(xaPainel().find("Gravando"), std::string::npos);
  EXPECT_FALSE(segundo);
  EXPECT_EQ(voz->xnChamadoGravando(), 0);
  xEnviar({{"tipo", "situacaoGravacao"}, {"chamadoId", 501}, {"situacao", "encerrada"}});
  EXPECT_EQ(xaLog().find("gravação da chamada 501 encerrada"), std::string::npos);

  // A request with no voice call in progress opens and closes at once, logged.
  xEnviar(
      {{"tipo", "pedidoGravacao"}, {"chamadoId", 501}, {"atendenteNome", "Ana"}, {"segundos", 60}});
  xBombearEventos();
  EXPECT_EQ(vistaVoz->xoJanelaGravacao(), nullptr);
  EXPECT_EQ(xnVezesNoLog("a atendente Ana pediu para gravar a chamada 501"), 2u);
}

}  // namespace
}  // namespace vantor::testes
