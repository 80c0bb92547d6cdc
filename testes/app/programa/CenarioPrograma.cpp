/*
 * Drives the running program through a customer's support session from outside: the test server
 * sends it JSON messages and records its own, while a probe reads and operates its windows and X11
 * helpers type real keys. Each scenario step first names itself through xPasso, then acts and
 * waits for the visible result, so a failure report can tell where the run stopped. The steps
 * share the call's id, the attendant's name and a chat id counter. Activation therefore comes
 * first, acceptance precedes the chat, and the rating follows the end of the call.
 */
#include "testes/app/programa/CenarioPrograma.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "testes/comum/gui/CapturaTela.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/JanelasX11.h"

namespace vantor::testes {

using json = nlohmann::json;

namespace {

// Typed into the activation dialog and expected unchanged in the request body; its mixed case
// makes any change of case on the way fail that comparison.
constexpr const char* kChave = "ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789";
constexpr const char* kCaminhoAnexo = "/api/chat/anexo";

// Builds a chat item as the server delivers it, for the echo of the customer's own line as well as
// for the attendant's. The creation time is the same in all of them, so id, author and text are
// what tell items apart.
json xoItemChat(std::int64_t chamadoId, std::int64_t id, const std::string& autor,
                const std::string& nomeAutor, const std::string& texto) {
  return {{"tipo", "mensagemChat"},
          {"chamadoId", chamadoId},
          {"id", id},
          {"autor", autor},
          {"nomeAutor", nomeAutor},
          {"texto", texto},
          {"criadoEm", "2026-05-04T09:01:00"}};
}

}  // namespace

// Leaves nothing behind for a passing test. On a failure, all evidence goes into one folder under
// a shared prefix of test name and last step, so files of different tests don't overwrite each
// other.
void CenarioPrograma::TearDown() {
  if (!HasFailure()) return;
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  const std::string nome = std::string("CenarioPrograma-") + info->name() + "-" + passo;
  const std::string pasta = xaPastaCapturas();
  const std::string imagem = xaSalvarCaptura(nome);
  std::ofstream(pasta + "/" + nome + "-log.txt") << programa.xaLog();
  // Asked once and handed on to the summary, so the file and the test's output describe the same
  // moment.
  const json janelas = xoSonda({{"cmd", "janelas"}});
  std::ofstream(pasta + "/" + nome + "-janelas.json") << janelas.dump(2) << "\n";
  // What the program sent on the WebSocket and what the attendant's peer printed.
  std::ofstream mensagens(pasta + "/" + nome + "-mensagens.txt");
  for (const json& m : servidor.xoMensagensCliente()) mensagens << m.dump() << "\n";
  for (const char* par : {"atendente", "voz"}) {
    std::ofstream saida(pasta + "/" + nome + "-par-" + par + ".txt");
    for (const json& l : servidor.xoTirarSaidaPar(par, [](const json&) { return true; })) {
      saida << l.dump() << "\n";
    }
  }
  ADD_FAILURE() << "passo que falhou: " << passo << "; capturas e log em " << pasta << "/" << nome
                << ".* (imagem: " << (imagem.empty() ? "não salva" : imagem) << ")";
  // A run elsewhere (CI) keeps only the test's output: what the program was
  // doing goes there too.
  xMostrarResumoFalha(janelas);
}

// Condenses the state into one text for stdout. It must also work when the program never started
// or the probe gave no window list, since those are failures it has to describe.
void CenarioPrograma::xMostrarResumoFalha(const json& janelas) {
  std::string resumo = "== programa: " + (pid > 0 ? programa.xaEstado(pid) : "não iniciado") + "\n";
  // Without a window list, the probe's "erro" is shown, or the whole reply if it has none.
  if (!janelas.contains("janelas")) {
    resumo += "== sonda: " + janelas.value("erro", janelas.dump()) + "\n";
  } else {
    resumo += "== janelas segundo a sonda:\n";
    for (const json& janela : janelas["janelas"]) {
      resumo += "  \"" + janela.value("titulo", "") + "\"" +
                (janela.value("visivel", false) ? " visível" : " escondida") + "\n";
    }
  }
  const std::string log = programa.xaLog();
  // Its last 60 lines.
  std::size_t inicio = log.size();
  // Walks back from the end of the log, stopping just after a line break; a short log runs down to
  // 0 and is printed whole, an empty one adds nothing.
  for (int linhas = 0; inicio > 0; --inicio) {
    if (log[inicio - 1] == '\n' && ++linhas > 61) break;
  }
  resumo += "== fim do log do programa:\n" + log.substr(inicio);
  std::fputs(resumo.c_str(), stdout);
  std::fflush(stdout);
}

void CenarioPrograma::xPasso(const std::string& nome) {
  passo = nome;
  // On the test's output: a run stopped by CTest's time limit (no TearDown
  // then) still says where it was, and how long each step took.
  const auto agora = std::chrono::steady_clock::now();
  // Set by the first call in the process and kept across tests. The first step prints 0.0 s and
  // one begun 2.5 s later prints 2.5 s, so a step's duration is the difference between its line
  // and the next.
  static const auto inicio = agora;
  std::printf("passo %s (%.1f s)\n", nome.c_str(),
              std::chrono::duration<double>(agora - inicio).count());
  // Output sent to a pipe or file is buffered; without the flush, a killed run would lose its last
  // step names.
  std::fflush(stdout);
}

json CenarioPrograma::xoSonda(const json& pedido) {
  return xoPerguntarSonda(sonda.string(), pedido);
}

// Finds the first visible window with exactly this title. Null covers a window that is closed, one
// that is merely hidden, and a reply without a list, which is how callers wait for a dialog to go
// away.
json CenarioPrograma::xoJanela(const std::string& titulo) {
  const json resposta = xoSonda({{"cmd", "janelas"}});
  for (const json& janela : resposta.value("janelas", json::array())) {
    if (janela.value("visivel", false) && janela.value("titulo", "") == titulo) return janela;
  }
  return nullptr;
}

// Looks for a fragment in the label or the value of the window's controls. The window itself must
// be visible in either case; soVisiveis = false only lets in hidden controls, such as those on a
// page that is not in front.
bool CenarioPrograma::xlTemTexto(const std::string& titulo, const std::string& trecho,
                                 bool soVisiveis) {
  const json janela = xoJanela(titulo);
  if (janela.is_null()) return false;
  for (const json& controle : janela["controles"]) {
    if (soVisiveis && !controle.value("visivel", false)) continue;
    if (controle.value("rotulo", "").find(trecho) != std::string::npos) return true;
    if (controle.value("valor", "").find(trecho) != std::string::npos) return true;
  }
  return false;
}

bool CenarioPrograma::xlEsperarTexto(const std::string& titulo, const std::string& trecho,
                                     std::chrono::milliseconds limite, bool soVisiveis) {
  return xlEsperarAte([&] { return xlTemTexto(titulo, trecho, soVisiveis); }, limite);
}

void CenarioPrograma::xClicar(const std::string& titulo, const std::string& rotulo) {
  // Declared outside the lambda so that the failure message can show the probe's last refusal.
  json resposta;
  // Retries until the probe accepts the click, since the button may not be there yet, and stops at
  // the first acceptance. A failed ASSERT returns from this method only, which is why callers wrap
  // it in ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(xlEsperarAte(
      [&] {
        resposta = xoSonda({{"cmd", "clicar"}, {"janela", titulo}, {"rotulo", rotulo}});
        return resposta.value("ok", false);
      },
      std::chrono::seconds(60)))
      << "\"" << rotulo << "\" em \"" << titulo << "\": " << resposta.dump();
}

// Joins the main window's static texts, one per line, for failure messages. It doesn't check
// whether each is visible, and gives an empty string when the window isn't shown.
std::string CenarioPrograma::xaTituloStatus() {
  const json janela = xoJanela(kTituloJanela);
  if (janela.is_null()) return "";
  std::string textos;
  for (const json& controle : janela["controles"]) {
    if (controle.value("classe", "") == "wxStaticText") {
      textos += controle.value("rotulo", "") + "\n";
    }
  }
  return textos;
}

void CenarioPrograma::xEnviar(const json& mensagem) {
  ASSERT_TRUE(servidor.xlEnviarAoCliente(mensagem)) << mensagem.dump();
}

json CenarioPrograma::xoProxima(const std::string& tipo, std::chrono::milliseconds limite) {
  return xoEsperarMensagemGui(servidor, tipo, proxima, limite);
}

// Takes the program from its launch to an authenticated main window, with the activation dialog
// filled in by real key presses.
void CenarioPrograma::xIniciarEAtivar() {
  xPasso("ativacao");
  ASSERT_TRUE(programa.xlPronto());
  ASSERT_TRUE(!rede.xlAtiva() || rede.erro.empty()) << rede.erro;
  ASSERT_TRUE(servidor.xlAtivo()) << servidor.xaErro();
  // The real server keeps a quiet connection alive; long steps need it.
  ASSERT_TRUE(
      servidor.xoComando({{"cmd", "ws_configurar"}, {"ping_segundos", 15}}).value("ok", false));
  const std::string token(64, 'c');
  // Registered before the program starts, so the reply is ready when Enter sends the request. The
  // token in it must come back in the login below, which shows that the program took it from this
  // answer.
  ASSERT_TRUE(servidor.xlResponderJson("/api/cliente/ativar", 200,
                                       {{"token", token},
                                        {"clienteId", 7},
                                        {"nomeCliente", "Cliente de Teste"},
                                        {"senhaZip", "zip-secreto-1"}}));
  pid = programa.xnIniciar({});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(programa.xlEsperarEnquantoRoda(
      pid, [] { return !xoJanelasPorTitulo(kTituloAtivacao).empty(); }))
      << programa.xaEstado(pid) << "\n"
      << programa.xaLog();
  // The probe answers once the toolkit runs: the dialog's fields are there.
  ASSERT_TRUE(xlEsperarAte([&] { return !xoJanela(kTituloAtivacao).is_null(); }));
  ASSERT_TRUE(xlFocarJanelaPorTitulo(kTituloAtivacao));
  // Keys go to whatever holds the focus, so typing waits for the first field. The tab in the typed
  // text then moves on to the key field and the line break confirms.
  ASSERT_TRUE(xlEsperarAte([&] { return xlFocoNoPrimeiroCampo(sonda.string(), kTituloAtivacao); }))
      << xoSonda({{"cmd", "janelas"}}).dump(2);
  ASSERT_TRUE(xlDigitar(std::string("Cliente-7\t") + kChave + "\n"));

  const json login = xoProxima("autenticarCliente", std::chrono::seconds(90));
  ASSERT_TRUE(login.is_object()) << programa.xaLog();
  EXPECT_EQ(login.value("token", ""), token);
  std::string pedido;
  // Keeps the body of the last activation request. It is compared as text, not as parsed JSON, so
  // field order and spacing count too.
  for (const auto& r : servidor.xoRecebidos()) {
    if (r.value("caminho", "") == "/api/cliente/ativar") pedido = xaDeHex(r.value("corpo_hex", ""));
  }
  EXPECT_EQ(pedido,
            std::string("{\"chaveAtivacao\":\"") + kChave + "\",\"codigoCliente\":\"Cliente-7\"}");

  // The first-run question of the start with the session: its default.
  xPasso("inicio-com-sessao");
  ASSERT_TRUE(programa.xlEsperarEnquantoRoda(
      pid, [] { return !xoJanelasPorTitulo("Suporte").empty(); }, std::chrono::seconds(60)))
      << programa.xaEstado(pid);
  // Enter takes the default button; the log line then proves that the default was "on".
  ASSERT_TRUE(xlConfirmarComEnter("Suporte"));
  ASSERT_TRUE(programa.xlEsperarNoLog("iniciar com o Windows: ligado")) << programa.xaLog();
  ASSERT_TRUE(xlEsperarAte([&] { return !xoJanela(kTituloJanela).is_null(); }));
}

void CenarioPrograma::xEnviarAtendentes() {
  xPasso("lista-de-atendentes");
  xEnviar({{"tipo", "listaAtendentes"},
           {"atendentes",
            {{{"id", 11}, {"nome", "Ana"}, {"online", true}, {"ocupada", false}},
             {{"id", 12}, {"nome", "Bia"}, {"online", true}, {"ocupada", true}}}}});
  // The two entries differ in "ocupada", and each value has its own label: true gives Bia's
  // "ocupada (entra na fila)", false gives Ana's "livre".
  ASSERT_TRUE(xlEsperarTexto(kTituloJanela, "Bia — ocupada (entra na fila)"));
  ASSERT_TRUE(xlEsperarTexto(kTituloJanela, "Ana — livre"));
}

void CenarioPrograma::xChamar(const std::string& rotulo, std::int64_t atendenteId) {
  xPasso("chamar");
  ASSERT_NO_FATAL_FAILURE(xClicar(kTituloJanela, rotulo));
  const json pedido = xoProxima("chamarAtendente");
  // The whole object is compared, so an extra field fails as well as a wrong id.
  EXPECT_EQ(pedido, (json{{"tipo", "chamarAtendente"}, {"atendenteId", atendenteId}}));
  ASSERT_TRUE(xlEsperarTexto(kTituloJanela, "Chamando a atendente...")) << xaTituloStatus();
}

void CenarioPrograma::xNaFila(std::int64_t chamadoId, int posicao) {
  xPasso("fila");
  // Later steps address their messages to this call. The attendant's name is not set here but on
  // acceptance.
  chamado = chamadoId;
  xEnviar({{"tipo", "chamadoEmFila"}, {"chamadoId", chamadoId}, {"posicao", posicao}});
  ASSERT_TRUE(
      xlEsperarTexto(kTituloJanela, "Aguardando na fila (posição " + std::to_string(posicao) + ")"))
      << xaTituloStatus();
}

void CenarioPrograma::xAceito(std::int64_t chamadoId, const std::string& nome) {
  xPasso("aceito");
  chamado = chamadoId;
  // The chat window's title is built from this name, so the chat steps need xAceito to have run.
  atendente = nome;
  // json::array() sends an empty list for "iceServers"; plain braces would make it null.
  xEnviar({{"tipo", "chamadoAceito"},
           {"chamadoId", chamadoId},
           {"atendenteNome", nome},
           {"iceServers", json::array()}});
  ASSERT_TRUE(xlEsperarTexto(kTituloJanela, nome + " atendeu o chamado")) << xaTituloStatus();
}

void CenarioPrograma::xAbrirChat() {
  xPasso("abrir-chat");
  ASSERT_NO_FATAL_FAILURE(xClicar(kTituloJanela, "Chat com a atendente"));
  ASSERT_TRUE(xlEsperarAte([&] { return !xoJanela("Chat com " + atendente).is_null(); }));
}

// Needs the chat window open. The program's message is checked first, and only then does the
// server's echo, with a fresh id, play the part of the stored message.
void CenarioPrograma::xChatDoCliente(const std::string& texto) {
  xPasso("chat-do-cliente");
  const std::string titulo = "Chat com " + atendente;
  // The history is the first text field, the entry the second.
  const json escrito =
      xoSonda({{"cmd", "escrever"}, {"janela", titulo}, {"indice", 1}, {"texto", texto}});
  ASSERT_TRUE(escrito.value("ok", false)) << escrito.dump();
  ASSERT_NO_FATAL_FAILURE(xClicar(titulo, "Enviar"));
  const json enviado = xoProxima("enviarChat");
  ASSERT_EQ(enviado, (json{{"tipo", "enviarChat"}, {"chamadoId", chamado}, {"texto", texto}}));
  xEnviar(xoItemChat(chamado, proximoIdChat++, "cliente", "", texto));
  ASSERT_TRUE(xlEsperarTexto(titulo, texto));
}

void CenarioPrograma::xChatDaAtendente(const std::string& texto) {
  xPasso("chat-da-atendente");
  xEnviar(xoItemChat(chamado, proximoIdChat++, "atendente", atendente, texto));
  ASSERT_TRUE(xlEsperarTexto("Chat com " + atendente, texto));
}

// Follows an attachment all the way: file on disk, native chooser, upload, chat message with the
// returned id, and the server's echo shown in the chat.
void CenarioPrograma::xAnexoDoCliente(const std::string& nome, const std::string& conteudo) {
  xPasso("anexo-do-cliente");
  const std::string titulo = "Chat com " + atendente;
  const std::filesystem::path arquivo = programa.pasta / nome;
  std::ofstream(arquivo, std::ios::binary) << conteudo;
  // Derived from the chat counter: with the next chat id at 3 this is 903. The echo at the end
  // advances the counter, so a second attachment gets another id.
  const std::int64_t anexoId = 900 + proximoIdChat;
  const json anexo = {{"anexoId", anexoId},
                      {"nome", nome},
                      {"tamanho", conteudo.size()},
                      {"tipo", "text/plain"},
                      {"imagem", false}};
  // Must be in place before the click, because the upload starts as soon as the chooser is
  // confirmed.
  ASSERT_TRUE(servidor.xlResponder({{"caminho", kCaminhoAnexo},
                                    {"metodo", "POST"},
                                    {"vezes", 1},
                                    {"status", 201},
                                    {"json", anexo}}));
  ASSERT_NO_FATAL_FAILURE(xClicar(titulo, "Anexar arquivo..."));
  // The file chooser: typing a path opens its location field.
  ASSERT_TRUE(xlEsperarAte([] { return !xoJanelasPorTitulo("Anexar arquivo").empty(); },
                           std::chrono::seconds(60)));
  ASSERT_TRUE(xlFocarJanelaPorTitulo("Anexar arquivo"));
  const auto foco = [&] { return xoSonda({{"cmd", "foco"}, {"janela", "Anexar arquivo"}}); };
  ASSERT_TRUE(xlEsperarAte([&] { return foco().value("ativa", false); })) << foco().dump();
  ASSERT_TRUE(xlDigitar(arquivo.string()));
  // Enter once the location field holds the whole path, so that it takes
  // that file (not a completion of a part of it).
  ASSERT_TRUE(xlEsperarAte([&] { return foco().value("texto", "") == arquivo.string(); }))
      << foco().dump();
  ASSERT_TRUE(xlDigitar("\n"));

  // The id in this message comes from the upload's reply, so once it has arrived the POST is
  // already among the server's recorded requests.
  const json enviado = xoProxima("enviarChat");
  ASSERT_EQ(enviado.value("anexoId", 0), anexoId) << enviado.dump();
  EXPECT_EQ(enviado.value("chamadoId", 0), chamado);
  json post;
  for (const json& r : servidor.xoRecebidos()) {
    // No break, so the newest upload wins when several files were sent.
    if (r.value("caminho", "") == kCaminhoAnexo && r.value("metodo", "") == "POST") post = r;
  }
  ASSERT_TRUE(post.is_object());
  // Fatal, because the checks below index both parts: the call's id first, then the file with its
  // name and bytes.
  ASSERT_EQ(post["partes"].size(), 2u);
  EXPECT_EQ(xaDeHex(post["partes"][0]["corpo_hex"]), std::to_string(chamado));
  EXPECT_EQ(post["partes"][1]["arquivo"], nome);
  EXPECT_EQ(xaDeHex(post["partes"][1]["corpo_hex"]), conteudo);

  json eco = xoItemChat(chamado, proximoIdChat++, "cliente", "", "");
  // The same attachment as in the upload's reply, but here its id is under "id", not "anexoId".
  eco["anexo"] = {{"id", anexoId},
                  {"nome", nome},
                  {"tamanho", conteudo.size()},
                  {"tipo", "text/plain"},
                  {"imagem", false}};
  xEnviar(eco);
  ASSERT_TRUE(xlEsperarTexto(titulo, "Anexo: " + nome));
}

// The call's id and the attendant's name stay set afterwards, since the rating still refers to the
// ended call.
void CenarioPrograma::xEncerradoPelaAtendente() {
  xPasso("encerrado");
  xEnviar({{"tipo", "sessaoEncerrada"}, {"chamadoId", chamado}});
  // After a backup the "Sistemas" page is in front: the status is behind it.
  ASSERT_TRUE(xlEsperarTexto(kTituloJanela, "Pronto para receber o suporte",
                             std::chrono::seconds(60), false))
      << xaTituloStatus();
  // The chat of the ended call is hidden.
  ASSERT_TRUE(xlEsperarAte([&] { return xoJanela("Chat com " + atendente).is_null(); }));
  ASSERT_TRUE(xlEsperarTexto("Avaliar o atendimento", "Como foi o atendimento com " + atendente));
}

// Expects the rating dialog open with no star chosen yet, and a grade from 1 to 5. Grade 4 clicks
// index 3, the fourth empty star, and waits for "4 de 5 — " before the comment is written.
void CenarioPrograma::xAvaliar(int nota, const std::string& comentario) {
  xPasso("avaliacao");
  const std::string titulo = "Avaliar o atendimento";
  // Every star shows empty until one is chosen.
  const json estrela =
      xoSonda({{"cmd", "clicar"}, {"janela", titulo}, {"rotulo", "\u2606"}, {"indice", nota - 1}});
  ASSERT_TRUE(estrela.value("ok", false)) << estrela.dump();
  ASSERT_TRUE(xlEsperarTexto(titulo, std::to_string(nota) + " de 5 — ")) << xoJanela(titulo).dump();
  const json escrito =
      xoSonda({{"cmd", "escrever"}, {"janela", titulo}, {"indice", 0}, {"texto", comentario}});
  ASSERT_TRUE(escrito.value("ok", false)) << escrito.dump();
  ASSERT_NO_FATAL_FAILURE(xClicar(titulo, "Enviar"));
  const json avaliacao = xoProxima("avaliarAtendimento");
  EXPECT_EQ(avaliacao, (json{{"tipo", "avaliarAtendimento"},
                             {"chamadoId", chamado},
                             {"nota", nota},
                             {"comentario", comentario}}));
  ASSERT_TRUE(xlEsperarAte([&] { return xoJanela(titulo).is_null(); }));
}

// Ends the session through the program's own menu, then judges the run by its exit status and its
// complete log.
void CenarioPrograma::xSair() {
  xPasso("sair");
  json resposta;
  ASSERT_TRUE(xlEsperarAte([&] {
    resposta = xoSonda({{"cmd", "menu"}, {"janela", kTituloJanela}, {"rotulo", "Sair"}});
    return resposta.value("ok", false);
  })) << resposta.dump();
  int status = 0;
  ASSERT_TRUE(programa.xlEsperarFim(pid, status)) << programa.xaLog();
  // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first; death by a
  // signal fails here.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  // A whole session went right: the log has no error line.
  const std::string log = programa.xaLog();
  EXPECT_EQ(log.find("[erro]"), std::string::npos) << log;
  // Two WebRTC connections ended (the remote screen's and the voice call's):
  // at most one notice each of what the library said on the way, none of its
  // own SCTP lines, nor its latency remark made at every connection.
  std::size_t avisosWebrtc = 0;
  // Each search resumes one character past the previous hit: notices at 10 and 200 are followed by
  // searches from 11 and 201, giving 2, which still passes.
  for (auto i = log.find("[aviso] webrtc: "); i != std::string::npos;
       i = log.find("[aviso] webrtc: ", i + 1)) {
    ++avisosWebrtc;
  }
  EXPECT_LE(avisosWebrtc, 2u) << log;
  EXPECT_EQ(log.find("webrtc: sctp"), std::string::npos) << log;
  EXPECT_EQ(log.find("did not really configure latency"), std::string::npos) << log;
  EXPECT_TRUE(xlEsperarAte([&] {
    // The default of -1 keeps a reply without "abertas" from passing for zero open connections.
    return servidor.xoComando({{"cmd", "ws_estado"}}).value("abertas", -1) == 0;
  }));
}

}  // namespace vantor::testes
