/*
 * Runs a real main window against the local server, with doubles for the screen engine, the
 * drawing surface, the tray icon and the pluggable parts. SetUp only prepares the server and the
 * enrolment; a test then calls xCriarJanela, before any helper that uses `janela`, and normally
 * xEsperarAutenticado. From there xEnviar plays the server's side and xoProxima reads the client's
 * answers in order, from the position in `lidas`. The helpers that list messages search the whole
 * history instead and leave that position alone.
 */
#include "testes/app/janelas/JanelaTeste.h"

#include <stdlib.h>
#include <wx/button.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>

#include "base/Fabrica.h"
#include "base/RespostaAtivacao.h"
#include "testes/comum/gui/EsperaGui.h"

namespace vantor::testes {

void JanelaTeste::SetUp() {
  servidor = std::make_unique<ServidorTeste>();
  ASSERT_TRUE(servidor->xlAtivo()) << servidor->xaErro();
  const char* base = std::getenv("SUPORTE_AMBIENTE_TESTES");
  // An empty variable counts as unset, giving "/tmp/janela-XXXXXX".
  std::string modelo =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/janela-XXXXXX";
  ASSERT_NE(mkdtemp(modelo.data()), nullptr);
  // Set only once the folder exists: TearDown also runs when SetUp fails, and an empty `pasta`
  // tells it there is nothing to remove.
  pasta = modelo;
  setenv("XDG_CONFIG_HOME", (pasta / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (pasta / "dados").c_str(), 1);
  setenv("XDG_CACHE_HOME", (pasta / "cache").c_str(), 1);
  const std::filesystem::path dados = pasta / "config" / "SuporteVantor";
  std::filesystem::create_directories(dados);
  std::filesystem::permissions(dados, std::filesystem::perms::owner_all);
  config = std::make_unique<ConfiguracaoLocal>(dados / "suporte.ini", catalogo);
  RespostaAtivacao resposta;
  resposta.token = std::string(64, 'b');
  resposta.clienteId = 7;
  resposta.nomeCliente = "Cliente de Teste";
  resposta.senhaZip = "senha-do-zip";
  std::string erro;
  ASSERT_TRUE(config->xlGravarAtivacao(resposta, erro)) << erro;
  // Start with the session answered (off): no first-run question.
  ASSERT_TRUE(config->xlGravarInicioComWindows(false, erro)) << erro;
}

void JanelaTeste::TearDown() {
  if (janela != nullptr) {
    // Destroy only queues a top-level window for deletion. The events are pumped here so that it
    // goes while the assembly, the server and the configuration it was built with still exist.
    janela->Destroy();
    janela = nullptr;
    paginaSistemas.reset();
    xBombearEventos();
  }
  montagem.reset();
  servidor.reset();
  config.reset();
  std::error_code erro;
  // With an error code, a folder that cannot be removed raises no exception.
  if (!pasta.empty()) std::filesystem::remove_all(pasta, erro);
}

void JanelaTeste::xCriarJanela(bool comMotor, int periodoMs) {
  ConfigFabrica fabrica = xoConfigFabrica();
  fabrica.urlServidor = servidor->xaUrl();
  DependenciasJanela deps(relogio);
  // The connection talks to a real server, on the system's clock, while the
  // test's own clock stands still.
  deps.relogioWs = &xoRelogioSistema();
  // The functions below capture a local copy of the shared pointer, not the fixture, so each keeps
  // its record alive by itself.
  const auto registroMotor = motor;
  if (comMotor) {
    deps.criarMotorTela = [registroMotor](MotorTela::Eventos eventos) {
      registroMotor->eventos = std::move(eventos);
      return std::make_unique<MotorTelaFalso>(registroMotor);
    };
  }
  const auto registroSuperficie = superficie;
  deps.criarSuperficieDesenho = [registroSuperficie] {
    return std::make_unique<SuperficieFalsa>(registroSuperficie);
  };
  const auto registroComplementos = complementos;
  deps.criarComplementos = [registroComplementos](SessaoComplementos&, AnfitriaoComplementos&,
                                                  AnfitriaoVistas&) {
    return std::make_unique<ComplementosFalsos>(registroComplementos);
  };
  // When a test plugs in its own parts, the recording double set just above is replaced and
  // `complementos` gets no entries from it.
  if (criarComplementos) deps.criarComplementos = criarComplementos;
  deps.criarIconeBandeja = xoCriadorBandejaTeste(bandeja);
  deps.temposWs.unidadeEsperaMs = 50;
  deps.periodoTiqueMs = periodoMs;
  // Runs last, so a test sees the dependencies as filled in above and can replace any of them.
  if (ajustarDependencias) ajustarDependencias(deps);
  montagem = std::make_unique<MontagemPrincipal>(fabrica, *config, deps);
  janela = &montagem->xoJanela();
}

void JanelaTeste::xEsperarAutenticado() {
  ASSERT_TRUE(xlEsperarAte([&] {
    return janela->xoSessao().xoEstadoWs() == EstadoWs::autenticado;
  })) << "estado "
      << static_cast<int>(janela->xoSessao().xoEstadoWs());
  // The login is the first message; the tests look at what follows it.
  xoEsperarMensagemGui(*servidor, "autenticarCliente", lidas);
}

void JanelaTeste::xEnviar(const nlohmann::json& mensagem) {
  // The client answers a ping on its network thread, having posted to the
  // window every message that came before it: after the pong, the pump below
  // handles them all. What the window sends in answer may reach the server
  // later (wait for it there).
  ASSERT_TRUE(servidor->xlEnviarAoCliente(mensagem));
  // Counted before the ping goes out, so that the pong of an earlier xEnviar is not taken for this
  // one: with 4 messages already received, the search starts at index 4.
  const std::size_t antes = servidor->xoMensagensCliente().size();
  ASSERT_TRUE(servidor->xlEnviarAoCliente({{"tipo", "ping"}}));
  ASSERT_TRUE(xlEsperarAte([&] {
    for (const auto& m : servidor->xoMensagensCliente(antes)) {
      // The type check comes first because value() throws on JSON that is not an object.
      if (m.is_object() && m.value("tipo", "") == "pong") return true;
    }
    return false;
  }));
  xBombearEventos();
}

nlohmann::json JanelaTeste::xoProxima(const std::string& tipo) {
  const nlohmann::json mensagem = xoEsperarMensagemGui(*servidor, tipo, lidas);
  // A fatal assertion cannot be used in a function that returns a value, so the test goes on after
  // this failure and the caller receives null.
  EXPECT_FALSE(mensagem.is_null()) << "o servidor não recebeu " << tipo;
  return mensagem;
}

std::vector<std::string> JanelaTeste::xoTiposRecebidos() {
  std::vector<std::string> tipos;
  for (const auto& m : servidor->xoMensagensCliente()) {
    const std::string tipo = m.is_object() ? m.value("tipo", "") : "";
    // Pongs are left out because each xEnviar causes one, and they would otherwise mix with what
    // the window itself sent. A message that is not an object is kept, as an empty text.
    if (tipo != "autenticarCliente" && tipo != "pong") tipos.push_back(tipo);
  }
  return tipos;
}

void JanelaTeste::xChamarAna() {
  xEnviar({{"tipo", "listaAtendentes"},
           {"atendentes", {{{"id", 11}, {"nome", "Ana"}, {"online", true}, {"ocupada", false}}}}});
  // The label is looked up exactly, so it depends on Ana being sent above as online and not busy.
  ASSERT_TRUE(xlClicar(xoAcharPorRotulo(janela, wxString::FromUTF8("Ana — livre"))));
  xBombearEventos();
  // Waits until the call has reached the server and moves past it, so the test's next xoProxima
  // starts after it.
  xoProxima("chamarAtendente");
}

void JanelaTeste::xEmAtendimentoComAna(const nlohmann::json& iceServers) {
  // A fatal failure inside xChamarAna returns only from that function; this check stops here too,
  // instead of accepting a call that was never made.
  ASSERT_NO_FATAL_FAILURE(xChamarAna());
  xEnviar({{"tipo", "chamadoAceito"},
           {"chamadoId", 501},
           {"atendenteNome", "Ana"},
           {"iceServers", iceServers}});
  // No wait is needed, since xEnviar returns after the window has handled the message.
  ASSERT_EQ(janela->xoSessao().xoChamado().estado, EstadoChamado::EmAtendimento);
}

// Returns copies, including messages xoProxima has already taken; the list is empty when none
// match.
std::vector<nlohmann::json> JanelaTeste::xoDoTipo(const std::string& tipo) {
  std::vector<nlohmann::json> lista;
  for (const nlohmann::json& m : servidor->xoMensagensCliente()) {
    if (m.is_object() && m.value("tipo", "") == tipo) lista.push_back(m);
  }
  return lista;
}

std::vector<std::string> JanelaTeste::xoAndamentos() {
  std::vector<std::string> lista;
  for (const nlohmann::json& m : xoDoTipo("andamentoAtualizacao")) {
    // For example, etapa "x", percentual 40 and mensagem "y" give "x 40 y".
    lista.push_back(m["etapa"].get<std::string>() + " " +
                    std::to_string(m["percentual"].get<int>()) + " " +
                    m["mensagem"].get<std::string>());
  }
  return lista;
}

std::string JanelaTeste::xaTitulo() const {
  return janela->xoTextoTitulo()->GetLabel().utf8_string();
}

std::string JanelaTeste::xaDetalhe() const {
  // The label as the toolkit wrapped it: line feeds become blanks again.
  std::string texto = janela->xoTextoDetalhe()->GetLabel().utf8_string();
  for (char& c : texto) {
    if (c == '\n') c = ' ';
  }
  return texto;
}

std::vector<std::string> JanelaTeste::xoBotoesAtendentes() const {
  std::vector<std::string> botoes;
  for (wxWindow* filha : janela->xoPainelAtendentes()->GetChildren()) {
    // Buttons and plain texts share the panel, so a text goes in parentheses to tell them apart;
    // children of other kinds are skipped. A disabled button reads like "Ana — livre [x]".
    if (auto* botao = dynamic_cast<wxButton*>(filha)) {
      botoes.push_back(botao->GetLabel().utf8_string() + (botao->IsEnabled() ? "" : " [x]"));
    } else if (auto* texto = dynamic_cast<wxStaticText*>(filha)) {
      botoes.push_back("(" + texto->GetLabel().utf8_string() + ")");
    }
  }
  return botoes;
}

}  // namespace vantor::testes
