// The enrolment dialog against the local support server: what is sent, what
// the user reads for each answer, the storing with its retries and the
// guarded closing; and the re-enrolment from the main window.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "app/janelas/JanelaAtivacao.h"
#include "base/Catalogo.h"
#include "base/Configuracao.h"
#include "base/Fabrica.h"
#include "base/Relogio.h"
#include "base/Sequencias.h"
#include "dialogos/AgendaWx.h"
#include "servidor/Http.h"
#include "testes/app/janelas/JanelaTeste.h"
#include "testes/comum/AgendaTeste.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/RelogioTeste.h"
#include "testes/comum/ServidorTeste.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/RespostasPerguntas.h"

namespace vantor::testes {
namespace {

const std::string kChave = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kTokenNovo(64, 'c');

nlohmann::json xoRespostaBoa(const std::string& token = kTokenNovo) {
  return {{"token", token},
          {"clienteId", 42},
          {"nomeCliente", "Padaria Central"},
          {"senhaZip", "zip-secreto-1"}};
}

std::string xaLerArquivo(const std::filesystem::path& caminho) {
  std::ifstream entrada(caminho);
  std::stringstream texto;
  texto << entrada.rdbuf();
  return texto.str();
}

// The message line as one line (the toolkit's wrapping undone).
std::string xaMensagem(const JanelaAtivacao& janela) {
  std::string texto = janela.xoTextoMensagem()->GetLabel().utf8_string();
  for (char& c : texto) {
    if (c == '\n') c = ' ';
  }
  return texto;
}

// Runs the dialog modally; the script runs inside its modal loop, and the
// dialog is ended (with -1) if the script leaves it open.
int xnRodarModal(JanelaAtivacao& janela, const std::function<void()>& roteiro) {
  janela.CallAfter([&janela, roteiro] {
    roteiro();
    if (janela.IsModal()) janela.EndModal(-1);
  });
  return janela.ShowModal();
}

void xPreencherEAtivar(JanelaAtivacao& janela, const std::string& codigo,
                       const std::string& chave) {
  janela.xoCampoCodigo()->ChangeValue(wxString::FromUTF8(codigo));
  janela.xoCampoChave()->ChangeValue(wxString::FromUTF8(chave));
  ASSERT_TRUE(xlClicar(janela.xoBotaoAtivar()));
}

// A scripted answer of the server and what the dialog must show and log.
struct CasoRecusa {
  int status;
  nlohmann::json regra;  // extra keys of the scripted answer
  std::string mensagem;  // exact, or the beginning when `prefixo`
  bool prefixo = false;
  std::string log;
};

class Ativacao : public testing::Test {
 protected:
  void SetUp() override {
    servidor = std::make_unique<ServidorTeste>();
    ASSERT_TRUE(servidor->xlAtivo()) << servidor->xaErro();
    const char* base = std::getenv("SUPORTE_AMBIENTE_TESTES");
    std::string modelo =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ativacao-XXXXXX";
    ASSERT_NE(mkdtemp(modelo.data()), nullptr);
    pasta = modelo;
    setenv("XDG_CONFIG_HOME", (pasta / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (pasta / "dados").c_str(), 1);
    setenv("XDG_CACHE_HOME", (pasta / "cache").c_str(), 1);
    pastaDados = pasta / "config" / "SuporteVantor";
    std::filesystem::create_directories(pastaDados);
    std::filesystem::permissions(pastaDados, std::filesystem::perms::owner_all);
    config = std::make_unique<ConfiguracaoLocal>(pastaDados / "suporte.ini", xoCatalogoCompilado());
    fabrica = xoConfigFabrica();
    fabrica.urlServidor = servidor->xaUrl();
    marcaLog.xMarcar();
  }

  void TearDown() override {
    servidor.reset();
    config.reset();
    std::error_code erro;
    if (!pasta.empty()) std::filesystem::remove_all(pasta, erro);
  }

  std::vector<nlohmann::json> xoPedidosAtivar() {
    std::vector<nlohmann::json> pedidos;
    for (const auto& r : servidor->xoRecebidos()) {
      if (r.value("caminho", "") == "/api/cliente/ativar") pedidos.push_back(r);
    }
    return pedidos;
  }

  std::string xaLog() const { return marcaLog.xaTexto(); }

  void xConferirRecusas(const std::vector<CasoRecusa>& casos, const TemposHttp& tempos);

  std::unique_ptr<ServidorTeste> servidor;
  std::filesystem::path pasta;
  std::filesystem::path pastaDados;
  MarcaLog marcaLog;
  std::unique_ptr<ConfiguracaoLocal> config;
  ConfigFabrica fabrica;
  // What the composition root gives the dialog.
  std::unique_ptr<Agenda> agendaWx = xoCriarAgendaWx(xoRelogioSistema());
  Sequencias sequencias;
};

TEST_F(Ativacao, RespostaBoaGravaProtegidoEFechaComOk) {
  ASSERT_TRUE(servidor->xlResponderJson("/api/cliente/ativar", 200, xoRespostaBoa()));
  JanelaAtivacao janela(nullptr, fabrica, *config, *agendaWx, sequencias);
  EXPECT_EQ(janela.GetTitle().utf8_string(), "Ativação — Suporte " + fabrica.nomeMarca);
  // Blanks around the code are ignored; the key goes in the case typed.
  const int codigo = xnRodarModal(janela, [&] {
    xPreencherEAtivar(janela, "  cliente-7\t ", kChave);
    xlEsperarAte([&] { return !janela.IsModal(); });
  });
  ASSERT_EQ(codigo, wxID_OK) << xaMensagem(janela);

  const auto pedidos = xoPedidosAtivar();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].value("metodo", ""), "POST");
  EXPECT_EQ(xaDeHex(pedidos[0].value("corpo_hex", "")),
            "{\"chaveAtivacao\":\"" + kChave + "\",\"codigoCliente\":\"cliente-7\"}");
  bool comToken = true;
  xaCabecalho(pedidos[0], "Authorization", &comToken);
  EXPECT_FALSE(comToken);

  EXPECT_TRUE(config->ativado);
  EXPECT_EQ(config->token, kTokenNovo);
  EXPECT_EQ(config->clienteId, 42);
  // On disk the token and the zip password are protected; a fresh reader
  // gets them back.
  const std::string ini = xaLerArquivo(config->caminho);
  EXPECT_NE(ini.find("dpapi:"), std::string::npos);
  EXPECT_EQ(ini.find(kTokenNovo), std::string::npos);
  EXPECT_EQ(ini.find("zip-secreto-1"), std::string::npos);
  ConfiguracaoLocal relida(config->caminho, xoCatalogoCompilado());
  std::string erro;
  ASSERT_TRUE(relida.xlCarregar(erro)) << erro;
  EXPECT_EQ(relida.token, kTokenNovo);

  const std::string log = xaLog();
  EXPECT_NE(log.find("ativação concluída para o cliente 42"), std::string::npos) << log;
  EXPECT_EQ(log.find(kChave), std::string::npos);
  EXPECT_EQ(log.find(kTokenNovo), std::string::npos);
}

TEST_F(Ativacao, EntradaInvalidaNaoEnviaNada) {
  const std::string codigoRuim = "Código do cliente inválido (letras, números e hífen, até 30).";
  const std::string chaveRuim =
      "Chave de ativação inválida (64 caracteres hexadecimais: 0-9 e A-F).";
  struct Caso {
    std::string codigo, chave, mensagem;
  };
  const std::vector<Caso> casos = {
      {"", kChave, codigoRuim},
      {"cli ente", kChave, codigoRuim},
      {"joão", kChave, codigoRuim},
      {"cliente_7", kChave, codigoRuim},
      {"cliente-7", kChave.substr(1), chaveRuim},
      {"cliente-7", 'g' + kChave.substr(1), chaveRuim},
      {"cliente-7", "", chaveRuim},
  };
  JanelaAtivacao janela(nullptr, fabrica, *config, *agendaWx, sequencias);
  xnRodarModal(janela, [&] {
    for (const Caso& caso : casos) {
      xPreencherEAtivar(janela, caso.codigo, caso.chave);
      EXPECT_EQ(xaMensagem(janela), caso.mensagem) << caso.codigo << " / " << caso.chave;
      EXPECT_EQ(janela.xoTextoMensagem()->GetForegroundColour(), wxColour(180, 0, 0));
      EXPECT_TRUE(janela.IsModal());
    }
    // The code field takes 30 characters at most, the key field 64.
    janela.xoCampoCodigo()->ChangeValue(wxString(30, 'a'));
    janela.xoCampoCodigo()->WriteText("b");
    EXPECT_EQ(janela.xoCampoCodigo()->GetValue(), wxString(30, 'a'));
    janela.xoCampoChave()->ChangeValue(wxString::FromUTF8(kChave));
    janela.xoCampoChave()->WriteText("0");
    EXPECT_EQ(janela.xoCampoChave()->GetValue().utf8_string(), kChave);
  });
  EXPECT_TRUE(xoPedidosAtivar().empty());
  EXPECT_FALSE(config->ativado);
}

// Every refusal leaves the dialog open with what was typed, stores nothing
// and shows its own text in red: each case answered in turn, through a
// dialog given those HTTP times.
void Ativacao::xConferirRecusas(const std::vector<CasoRecusa>& casos, const TemposHttp& tempos) {
  JanelaAtivacao janela(nullptr, fabrica, *config, *agendaWx, sequencias, tempos);
  xnRodarModal(janela, [&] {
    for (const CasoRecusa& caso : casos) {
      nlohmann::json regra = caso.regra;
      regra["cmd"] = "responder";
      regra["caminho"] = "/api/cliente/ativar";
      regra["status"] = caso.status;
      regra["vezes"] = 1;
      ASSERT_TRUE(servidor->xoComando(regra).value("ok", false));
      xPreencherEAtivar(janela, "cliente-7", kChave);
      EXPECT_EQ(xaMensagem(janela), "Ativando...");
      EXPECT_FALSE(janela.xoBotaoAtivar()->IsEnabled());
      // Up to the POST's whole time limit, and then some.
      ASSERT_TRUE(xlEsperarAte([&] { return !janela.xlEnviando(); },
                               std::chrono::seconds(tempos.segundosPostJson + 30)));
      const std::string mensagem = xaMensagem(janela);
      if (caso.prefixo) {
        EXPECT_EQ(mensagem.rfind(caso.mensagem, 0), 0u) << mensagem;
        EXPECT_GT(mensagem.size(), caso.mensagem.size());
      } else {
        EXPECT_EQ(mensagem, caso.mensagem) << caso.status;
      }
      EXPECT_EQ(janela.xoTextoMensagem()->GetForegroundColour(), wxColour(180, 0, 0));
      EXPECT_TRUE(janela.IsModal());
      EXPECT_TRUE(janela.xoBotaoAtivar()->IsEnabled());
      EXPECT_EQ(janela.xoCampoCodigo()->GetValue(), "cliente-7");
      EXPECT_NE(xaLog().find(caso.log), std::string::npos) << caso.log;
    }
  });
  EXPECT_EQ(xoPedidosAtivar().size(), casos.size());
  EXPECT_FALSE(config->ativado);
  EXPECT_FALSE(std::filesystem::exists(config->caminho));
  EXPECT_EQ(xaLog().find(kChave), std::string::npos);
}

// The server's refusals and bad answers, with the program's own time limit:
// a loaded machine's slow TLS handshake must not pass for a slow server.
TEST_F(Ativacao, RecusasDoServidorMostramSeusTextos) {
  const std::string longo(70000, 'x');
  xConferirRecusas(
      {
          {429,
           {{"json", {{"erro", "Devagar."}}}},
           "Muitas tentativas. Aguarde alguns minutos e tente de novo.",
           false,
           "ativação recusada: HTTP 429"},
          {403,
           {{"json", {{"erro", "Chave já usada."}}}},
           "Chave já usada.",
           false,
           "ativação recusada: HTTP 403"},
          {403,
           {{"json", {{"outro", 1}}}},
           "Ativação recusada (HTTP 403).",
           false,
           "ativação recusada: HTTP 403"},
          {200,
           {{"corpo", "isto não é JSON"}},
           "Resposta inválida do servidor (resposta não é JSON).",
           false,
           "ativação: resposta inválida do servidor: resposta não é JSON"},
          {200,
           {{"corpo", "{\"x\":\"" + longo + "\"}"}},
           "Resposta inválida do servidor (resposta com tamanho inválido).",
           false,
           "ativação: resposta inválida do servidor: resposta com tamanho inválido"},
          {200,
           {{"json", xoRespostaBoa("curto")}},
           "Resposta inválida do servidor (token em formato inválido).",
           false,
           "ativação: resposta inválida do servidor: token em formato inválido"},
      },
      TemposHttp{});
}

// A server slower than the POST's time limit (5 s here, the answer after 12)
// is told as a failed connection; its late answer changes nothing.
TEST_F(Ativacao, ServidorLentoDemaisEFalhaDeConexao) {
  TemposHttp tempos;
  tempos.segundosPostJson = 5;
  xConferirRecusas({{200,
                     {{"json", xoRespostaBoa()}, {"atraso", 12}},
                     "Não foi possível conectar ao servidor: ",
                     true,
                     "ativação: falha de conexão: "}},
                   tempos);
}

// While the request runs, "Cancelar" and the close box do nothing; a close
// that cannot be refused ends the dialog, whose destruction waits for the
// worker (the late answer never reaches a destroyed dialog).
TEST_F(Ativacao, DuranteOPedidoSoOFechamentoForcadoEncerra) {
  ASSERT_TRUE(servidor->xlResponderJson("/api/cliente/ativar", 200, xoRespostaBoa(), 2));
  int codigo = 0;
  {
    JanelaAtivacao janela(nullptr, fabrica, *config, *agendaWx, sequencias);
    codigo = xnRodarModal(janela, [&] {
      xPreencherEAtivar(janela, "cliente-7", kChave);
      ASSERT_TRUE(janela.xlEnviando());
      EXPECT_FALSE(xlClicar(janela.xoBotaoCancelar()));  // disabled
      EXPECT_FALSE(janela.Close(false));                 // refused
      xBombearEventos();
      EXPECT_TRUE(janela.IsModal());
      janela.Close(true);
      EXPECT_FALSE(janela.IsModal());
    });
  }
  EXPECT_EQ(codigo, wxID_CANCEL);
  xBombearDurante(std::chrono::milliseconds(200));
  EXPECT_FALSE(config->ativado);
}

// suporte.ini cannot be written (a folder stands in its place): three
// attempts with two pauses, the fields locked, the retry button, closing
// asks; once the place is free the retry stores without a new request.
TEST_F(Ativacao, GravacaoQueFalhaGuardaARespostaAteGravar) {
  std::filesystem::create_directories(config->caminho / "ocupado");
  ASSERT_TRUE(servidor->xlResponderJson("/api/cliente/ativar", 200, xoRespostaBoa()));
  RespostasPerguntas respostas;
  respostas.xResponder(false);  // "Voltar" to "Cancelar"
  respostas.xResponder(false);  // "Voltar" to the close box
  JanelaAtivacao janela(nullptr, fabrica, *config, *agendaWx, sequencias);
  std::chrono::steady_clock::duration duracao{};
  const int codigo = xnRodarModal(janela, [&] {
    const auto inicio = std::chrono::steady_clock::now();
    xPreencherEAtivar(janela, "cliente-7", kChave);
    ASSERT_TRUE(xlEsperarAte([&] { return janela.xlAceitaSemGravar(); }));
    duracao = std::chrono::steady_clock::now() - inicio;
    EXPECT_FALSE(janela.xoCampoCodigo()->IsEnabled());
    EXPECT_FALSE(janela.xoCampoChave()->IsEnabled());
    EXPECT_EQ(janela.xoBotaoAtivar()->GetLabel().utf8_string(), "Tentar gravar de novo");
    const std::string mensagem = xaMensagem(janela);
    EXPECT_EQ(mensagem.rfind("A ativação foi aceita pelo servidor, mas não foi possível gravar "
                             "a configuração neste computador (",
                             0),
              0u)
        << mensagem;
    EXPECT_NE(mensagem.find("a chave de ativação já foi usada"), std::string::npos);
    EXPECT_NE(mensagem.find("permissão da pasta " + pastaDados.string() + " e clique em"),
              std::string::npos)
        << mensagem;

    EXPECT_TRUE(xlClicar(janela.xoBotaoCancelar()));
    EXPECT_FALSE(janela.Close(false));
    xBombearEventos();
    EXPECT_TRUE(janela.IsModal());

    std::filesystem::remove_all(config->caminho);
    EXPECT_TRUE(xlClicar(janela.xoBotaoAtivar()));
  });
  EXPECT_EQ(codigo, wxID_OK);
  EXPECT_GE(duracao, std::chrono::milliseconds(2 * JanelaAtivacao::kPausaGravacaoMs));
  ASSERT_EQ(respostas.xoFeitas().size(), 2u);
  for (const Pergunta& pergunta : respostas.xoFeitas()) {
    EXPECT_EQ(pergunta.pergunta, "Fechar mesmo assim?");
    EXPECT_EQ(pergunta.sim, "Fechar");
    EXPECT_EQ(pergunta.nao, "Voltar");
    EXPECT_TRUE(pergunta.naoPadrao);
  }
  EXPECT_EQ(xoPedidosAtivar().size(), 1u);
  EXPECT_TRUE(config->ativado);
  EXPECT_EQ(config->token, kTokenNovo);
  const std::string log = xaLog();
  for (int tentativa = 1; tentativa <= 3; ++tentativa) {
    EXPECT_NE(log.find("ativação: falha ao gravar suporte.ini (tentativa " +
                       std::to_string(tentativa) + "): "),
              std::string::npos)
        << log;
  }
  EXPECT_EQ(log.find("(tentativa 4)"), std::string::npos);
  EXPECT_NE(log.find("ativação concluída para o cliente 42"), std::string::npos);
}

// The pause between two storing attempts runs on the agenda: the dialog
// keeps answering meanwhile (no button, a close waits), and a place freed
// during the pause is taken by the next attempt.
TEST_F(Ativacao, PausaEntreTentativasNaoPrendeAJanela) {
  std::filesystem::create_directories(config->caminho / "ocupado");
  ASSERT_TRUE(servidor->xlResponderJson("/api/cliente/ativar", 200, xoRespostaBoa()));
  RelogioTeste relogio;
  AgendaTeste agenda(relogio);
  JanelaAtivacao janela(nullptr, fabrica, *config, agenda, sequencias);
  const int codigo = xnRodarModal(janela, [&] {
    xPreencherEAtivar(janela, "cliente-7", kChave);
    ASSERT_TRUE(xlEsperarAte([&] { return agenda.xnPendentes() == 1; }));
    EXPECT_TRUE(janela.xlEnviando());
    EXPECT_FALSE(janela.xoBotaoAtivar()->IsEnabled());
    EXPECT_FALSE(janela.xoBotaoCancelar()->IsEnabled());
    EXPECT_FALSE(janela.Close(false));
    xBombearEventos();
    EXPECT_TRUE(janela.IsModal());
    std::filesystem::remove_all(config->caminho);
    agenda.xAvancar(JanelaAtivacao::kPausaGravacaoMs - 1);
    EXPECT_FALSE(config->ativado);
    agenda.xAvancar(1);
  });
  EXPECT_EQ(codigo, wxID_OK);
  EXPECT_TRUE(config->ativado);
  EXPECT_EQ(agenda.xnPendentes(), 0u);
  const std::string log = xaLog();
  EXPECT_NE(log.find("(tentativa 1)"), std::string::npos) << log;
  EXPECT_EQ(log.find("(tentativa 2)"), std::string::npos) << log;
}

// "Fechar" to the abandon question ends the dialog cancelled; nothing stored.
TEST_F(Ativacao, AbandonoConfirmadoDescartaAResposta) {
  std::filesystem::create_directories(config->caminho / "ocupado");
  ASSERT_TRUE(servidor->xlResponderJson("/api/cliente/ativar", 200, xoRespostaBoa()));
  RespostasPerguntas respostas;
  respostas.xResponder(true);
  JanelaAtivacao janela(nullptr, fabrica, *config, *agendaWx, sequencias);
  const int codigo = xnRodarModal(janela, [&] {
    xPreencherEAtivar(janela, "cliente-7", kChave);
    ASSERT_TRUE(xlEsperarAte([&] { return janela.xlAceitaSemGravar(); }));
    EXPECT_TRUE(xlClicar(janela.xoBotaoCancelar()));
  });
  EXPECT_EQ(codigo, wxID_CANCEL);
  EXPECT_EQ(respostas.xoFeitas().size(), 1u);
  EXPECT_FALSE(config->ativado);
}

// The main window after the server refused the stored token.
class Reativacao : public JanelaTeste {
 protected:
  void xAteRecusada() {
    servidor->xoComando({{"cmd", "ws_configurar"}, {"login", "recusar"}});
    xCriarJanela();
    janela->Show();
    ASSERT_TRUE(xlEsperarAte(
        [&] { return janela->xoSessao().xoEstadoWs() == EstadoWs::ativacaoRecusada; }));
    xBombearEventos();
    ASSERT_TRUE(janela->xoBotaoReativar()->IsShown());
  }

  // The enrolment dialog that the main window opened, once it is up.
  static JanelaAtivacao* xoDialogo() {
    for (wxWindow* janela : wxTopLevelWindows) {
      if (auto* dialogo = dynamic_cast<JanelaAtivacao*>(janela); dialogo && dialogo->IsModal()) {
        return dialogo;
      }
    }
    return nullptr;
  }
};

TEST_F(Reativacao, NovaChaveReconectaComONovoToken) {
  ASSERT_NO_FATAL_FAILURE(xAteRecusada());
  servidor->xoComando({{"cmd", "ws_configurar"}, {"login", "aceitar"}});
  ASSERT_TRUE(servidor->xlResponderJson("/api/cliente/ativar", 200, xoRespostaBoa()));
  const std::size_t antes = servidor->xoMensagensCliente().size();
  bool viuDialogo = false;
  wxTheApp->CallAfter([&] {
    JanelaAtivacao* dialogo = xoDialogo();
    if (dialogo == nullptr) return;
    viuDialogo = true;
    EXPECT_EQ(dialogo->GetParent(), janela);
    xPreencherEAtivar(*dialogo, "cliente-7", kChave);
    xlEsperarAte([&] { return !dialogo->IsModal(); });
    if (dialogo->IsModal()) dialogo->EndModal(wxID_CANCEL);
  });
  ASSERT_TRUE(xlClicar(janela->xoBotaoReativar()));
  ASSERT_TRUE(viuDialogo);
  std::size_t desde = antes;
  const nlohmann::json login = xoEsperarMensagemGui(*servidor, "autenticarCliente", desde);
  EXPECT_EQ(login.value("token", ""), kTokenNovo);
  ASSERT_TRUE(
      xlEsperarAte([&] { return janela->xoSessao().xoEstadoWs() == EstadoWs::autenticado; }));
  xBombearEventos();
  EXPECT_NE(xaTitulo(), "A ativação deste computador não vale mais");
  EXPECT_FALSE(janela->xoBotaoReativar()->IsShown());
  EXPECT_EQ(config->token, kTokenNovo);
}

TEST_F(Reativacao, CanceladaDeixaTudoComoEstava) {
  ASSERT_NO_FATAL_FAILURE(xAteRecusada());
  bool viuDialogo = false;
  wxTheApp->CallAfter([&] {
    if (JanelaAtivacao* dialogo = xoDialogo()) {
      viuDialogo = true;
      EXPECT_TRUE(xlClicar(dialogo->xoBotaoCancelar()));
    }
  });
  ASSERT_TRUE(xlClicar(janela->xoBotaoReativar()));
  ASSERT_TRUE(viuDialogo);
  xBombearEventos();
  EXPECT_EQ(janela->xoSessao().xoEstadoWs(), EstadoWs::ativacaoRecusada);
  EXPECT_EQ(xaTitulo(), "A ativação deste computador não vale mais");
  EXPECT_TRUE(janela->xoBotaoReativar()->IsShown());
  EXPECT_EQ(config->token, std::string(64, 'b'));
}

}  // namespace
}  // namespace vantor::testes
