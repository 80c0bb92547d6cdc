// The ends that come from outside (SIGTERM, SIGINT, SIGHUP) while each
// window or dialog of a support session is open: the rating dialog after a
// call (a modal dialog of a part), the chat window, the self-update offer (a
// question a part asks on its own), the main window during a call, the
// backup-authorisation window, the question of the close during a call
// ("Fechar e encerrar o atendimento?"), the attendant's drawing notice, the
// recording question during a voice call and the attendant's camera. The
// program ends with 0 every time, which a sanitizer's report (a use after
// free, a leak) would have turned into another status, and its log has no
// crash. The windows before the main window's (enrolment, first-run
// question) are in TesteSinaisPrograma.cpp.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <functional>
#include <string>
#include <utility>

#include "testes/app/VersaoPublicadaTeste.h"
#include "testes/app/programa/CenarioPrograma.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/JanelasX11.h"

namespace vantor::testes {
namespace {

class SinaisComJanela : public CenarioPrograma, public testing::WithParamInterface<const char*> {
 protected:
  // An enrolled program started and logged in, its main window up and
  // ready for a call: each step waits for what the next one needs, each up
  // to the time a loaded machine may take for a step of the program.
  void xIniciarAtivado() {
    xPasso("inicio");
    ASSERT_TRUE(programa.xlPronto());
    ASSERT_TRUE(servidor.xlAtivo()) << servidor.xaErro();
    // The copy before has ended, but the server may not have seen its
    // connection close yet: the messages for this copy go to its own.
    ASSERT_TRUE(xlEsperarAte(
        [&] {
          return servidor.xoComando({{"cmd", "ws_estado"}}).value("abertas", -1) == 0;
        },
        kEsperaPrograma));
    std::string erro;
    ASSERT_TRUE(programa.xlAtivar(erro)) << erro;
    logAntes = programa.xaLog().size();
    pid = programa.xnIniciar({});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(xoProxima("autenticarCliente", kEsperaPrograma).is_object())
        << programa.xaEstado(pid) << "\n"
        << programa.xaLog();
    ASSERT_TRUE(xlEsperarTexto(kTituloJanela, "Pronto para receber o suporte", kEsperaPrograma))
        << xaTituloStatus() << programa.xaLog();
  }
  void xEmAtendimento() {
    ASSERT_NO_FATAL_FAILURE(xEnviarAtendentes());
    ASSERT_NO_FATAL_FAILURE(xChamar("Ana — livre", 11));
    ASSERT_NO_FATAL_FAILURE(xAceito(++chamadoSeguinte, "Ana"));
  }
  // The attendant's voice peer behind the server, ready for the copies.
  void xVozPronta() {
    ASSERT_NO_FATAL_FAILURE(xPrepararSom());
    ASSERT_FALSE(xoDoPar(
                     "voz", [](const nlohmann::json& l) { return l.value("ev", "") == "pronto"; },
                     std::chrono::seconds(90))
                     .is_null());
  }
  // In a support call, the attendant calls by voice and the customer
  // answers.
  void xChamadaAtendida() {
    ASSERT_NO_FATAL_FAILURE(xEmAtendimento());
    xPasso("voz");
    xEnviar({{"tipo", "sinalVoz"}, {"chamadoId", chamado}, {"dados", {{"tipo", "chamar"}}}});
    ASSERT_NO_FATAL_FAILURE(xClicar(kTituloJanela, "Atender"));
  }
  // Whether this copy wrote the text in the log (which every copy extends).
  bool xlNoLogDestaCopia(const std::string& trecho) const {
    const std::string log = programa.xaLog();
    return log.find(trecho, log.size() >= logAntes ? logAntes : 0) != std::string::npos;
  }
  // A native question box of the program ("Suporte") on its display.
  void xPerguntaAberta() {
    ASSERT_TRUE(programa.xlEsperarEnquantoRoda(
        pid, [] { return !xoJanelasPorTitulo("Suporte").empty(); }, std::chrono::seconds(120)))
        << programa.xaEstado(pid) << "\n"
        << programa.xaLog();
  }
  // The open window, then each signal in turn on a copy of its own.
  void xCadaSinal(const std::function<void()>& abrir) {
    constexpr std::pair<int, const char*> kSinaisJanela[] = {
        {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [numero, nome] : kSinaisJanela) {
      SCOPED_TRACE(nome);
      ASSERT_NO_FATAL_FAILURE(xIniciarAtivado());
      ASSERT_NO_FATAL_FAILURE(abrir());
      xPasso(std::string("sinal-") + nome);
      const std::string recebido = std::string("sinal ") + nome + " recebido";
      const int antes = programa.xnNoLog(recebido);
      ASSERT_EQ(kill(pid, numero), 0);
      int status = 0;
      ASSERT_TRUE(programa.xlEsperarFim(pid, status)) << programa.xaLog();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << programa.xaEstado(pid) << "\n"
                                                                 << programa.xaLog();
      EXPECT_EQ(programa.xnNoLog(recebido), antes + 1) << programa.xaLog();
      EXPECT_EQ(programa.xnNoLog("QUEDA"), 0) << programa.xaLog();
      if (HasFailure()) return;
    }
  }
  std::int64_t chamadoSeguinte = 700;
  std::size_t logAntes = 0;  // the log's size when this copy started
};

TEST_P(SinaisComJanela, TerminaComZero) {
  const std::string janela = GetParam();
  if (janela == "avaliação") {
    xCadaSinal([&] {
      ASSERT_NO_FATAL_FAILURE(xEmAtendimento());
      // The rating dialog, a modal dialog of its part, is left open.
      ASSERT_NO_FATAL_FAILURE(xEncerradoPelaAtendente());
    });
  } else if (janela == "chat") {
    xCadaSinal([&] {
      ASSERT_NO_FATAL_FAILURE(xEmAtendimento());
      ASSERT_NO_FATAL_FAILURE(xAbrirChat());
    });
  } else if (janela == "atendimento") {
    xCadaSinal([&] { ASSERT_NO_FATAL_FAILURE(xEmAtendimento()); });
  } else if (janela == "oferta de atualização") {
    // The query runs 2 s after the login in the test copy; its question is
    // a native box titled "Suporte".
    ASSERT_NO_FATAL_FAILURE(xPublicarVersao(servidor, xaVersaoSeguinte()));
    xCadaSinal([&] {
      xPasso("oferta");
      // The question follows this copy's query and its answer.
      ASSERT_TRUE(programa.xlEsperarEnquantoRoda(
          pid, [&] { return xlNoLogDestaCopia("versão " + xaVersaoSeguinte() + " publicada"); }))
          << programa.xaEstado(pid) << "\n"
          << programa.xaLog();
      ASSERT_NO_FATAL_FAILURE(xPerguntaAberta());
    });
  } else if (janela == "pedido de backup") {
    xCadaSinal([&] {
      ASSERT_NO_FATAL_FAILURE(xEmAtendimento());
      xPasso("pedido-de-backup");
      xEnviar({{"tipo", "confirmarBackup"},
               {"lote", 31},
               {"atendenteNome", "Ana"},
               {"segundos", 600},
               {"itens", {{{"pedidoId", 41}, {"sistema", "pirel"}, {"modalidade", "madrugada"}}}}});
      ASSERT_TRUE(xlEsperarTexto("Suporte Sistemas Vantor — pedido de backup",
                                 "O suporte pediu um backup", kEsperaPrograma))
          << programa.xaLog();
    });
  } else if (janela == "fechar no atendimento") {
    xCadaSinal([&] {
      ASSERT_NO_FATAL_FAILURE(xEmAtendimento());
      // The close box during a call asks "Fechar e encerrar o atendimento?".
      xPasso("fechar");
      ASSERT_TRUE(xlPedirFechamento(kTituloJanela));
      ASSERT_NO_FATAL_FAILURE(xPerguntaAberta());
    });
  } else if (janela == "desenho") {
    if (!xlComWebrtc()) GTEST_SKIP() << rede.erro;
    ASSERT_NO_FATAL_FAILURE(xLigarAtendentes());
    ASSERT_FALSE(xoDoPar(
                     "atendente",
                     [](const nlohmann::json& l) { return l.value("ev", "") == "pronto"; },
                     std::chrono::seconds(90))
                     .is_null());
    // The video only counted: no line per piece from the attendant's peer.
    ASSERT_TRUE(servidor.xlEnviarAoPar(
        "atendente", {{"cmd", "video"}, {"ativo", true}, {"decodificar", false}}));
    xCadaSinal([&] {
      ASSERT_NO_FATAL_FAILURE(xEmAtendimento());
      ASSERT_NO_FATAL_FAILURE(xAbrirTelaRemota());
      // Her drawing goes on the input channel of this copy's connection.
      ASSERT_FALSE(xoDoPar("atendente", [](const nlohmann::json& l) {
                     return l.value("ev", "") == "aberto" && l.value("rotulo", "") == "entrada";
                   }).is_null());
      xPasso("desenho");
      xDesenhar();
      ASSERT_TRUE(xlEsperarTexto("Desenho da atendente", "Limpar", kEsperaPrograma))
          << programa.xaLog();
    });
  } else if (janela == "câmera") {
    if (!xlComWebrtc()) GTEST_SKIP() << rede.erro;
    ASSERT_NO_FATAL_FAILURE(xVozPronta());
    xCadaSinal([&] {
      // Once the call's camera channel is open the attendant's camera is on.
      ASSERT_NO_FATAL_FAILURE(xChamadaAtendida());
      ASSERT_FALSE(xoDoPar(
                       "voz",
                       [](const nlohmann::json& l) {
                         return l.value("ev", "") == "aberto" && l.value("rotulo", "") == "camera";
                       },
                       kEsperaPrograma)
                       .is_null())
          << programa.xaLog();
      xPasso("camera");
      ASSERT_TRUE(servidor.xlEnviarAoPar("voz", {{"cmd", "enviar_camera"},
                                                 {"largura", 320},
                                                 {"altura", 240},
                                                 {"esquerda", {20, 200, 40}},
                                                 {"direita", {200, 40, 180}}}));
      ASSERT_TRUE(
          xlEsperarAte([&] { return !xoJanela("Câmera de Ana").is_null(); }, kEsperaPrograma))
          << programa.xaLog();
    });
  } else if (janela == "gravação") {
    if (!xlComWebrtc()) GTEST_SKIP() << rede.erro;
    ASSERT_NO_FATAL_FAILURE(xVozPronta());
    xCadaSinal([&] {
      // The question is only asked during a voice call: once its audio
      // connects.
      ASSERT_NO_FATAL_FAILURE(xChamadaAtendida());
      ASSERT_TRUE(xlEsperarAte(
          [&] {
            return xlTemTexto(kTituloJanela, "Em chamada de voz com Ana") &&
                   !xlTemTexto(kTituloJanela, "Conectando o áudio...");
          },
          kEsperaPrograma))
          << xaTituloStatus() << programa.xaLog();
      xPasso("gravacao");
      xEnviar({{"tipo", "pedidoGravacao"},
               {"chamadoId", chamado},
               {"atendenteNome", "Ana"},
               {"segundos", 120}});
      ASSERT_TRUE(xlEsperarTexto("Suporte Sistemas Vantor — gravar a chamada",
                                 "Posso gravar esta chamada?", kEsperaPrograma))
          << programa.xaLog();
    });
  } else {
    FAIL() << "janela sem passos: " << janela;
  }
}

INSTANTIATE_TEST_SUITE_P(Janelas, SinaisComJanela,
                         testing::Values("avaliação", "chat", "atendimento",
                                         "oferta de atualização", "pedido de backup",
                                         "fechar no atendimento", "desenho", "câmera", "gravação"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           const std::string nome = info.param;
                           if (nome == "avaliação") return std::string("Avaliacao");
                           if (nome == "chat") return std::string("Chat");
                           if (nome == "atendimento") return std::string("Atendimento");
                           if (nome == "pedido de backup") return std::string("PedidoBackup");
                           if (nome == "fechar no atendimento") {
                             return std::string("FecharNoAtendimento");
                           }
                           if (nome == "desenho") return std::string("Desenho");
                           if (nome == "câmera") return std::string("Camera");
                           if (nome == "gravação") return std::string("Gravacao");
                           return std::string("OfertaAtualizacao");
                         });

}  // namespace
}  // namespace vantor::testes
