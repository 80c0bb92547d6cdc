// The first start without an enrolment: the enrolment dialog, typed into by
// keys, against the local support server; then the main window logs in with
// the token it received.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "base/InicioAutomatico.h"
#include "testes/app/programa/CenarioPrograma.h"
#include "testes/app/programa/ProgramaTeste.h"
#include "testes/comum/ServidorTeste.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/JanelasX11.h"

namespace vantor::testes {
namespace {

TEST(ProgramaAtivacao, PrimeiroInicioAtivaGravaEConecta) {
  // Declared first and so destroyed last: the probe variable is cleared and the server stopped
  // before the home is removed.
  ProgramaTeste programa;
  ASSERT_TRUE(programa.xlPronto());
  const std::string sonda = (programa.pasta / "sonda.sock").string();
  // Set before the start, since the program gets its environment then; the guard below clears it
  // even when an ASSERT leaves the test early.
  setenv("SUPORTE_SONDA", sonda.c_str(), 1);
  struct SemSonda {
    ~SemSonda() { unsetenv("SUPORTE_SONDA"); }
  } semSonda;
  ServidorTeste servidor(ServidorTeste::Certificado::Confiavel, SUPORTE_PORTA_PROGRAMA_TESTE);
  ASSERT_TRUE(servidor.xlAtivo()) << servidor.xaErro();
  const std::string chave = "ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789";
  const std::string token(64, 'c');
  // The answer must be in place before the dialog sends its request. Customer 42 comes back in the
  // log line checked at the end.
  ASSERT_TRUE(servidor.xlResponderJson("/api/cliente/ativar", 200,
                                       {{"token", token},
                                        {"clienteId", 42},
                                        {"nomeCliente", "Padaria Central"},
                                        {"senhaZip", "zip-secreto-1"}}));

  // xlAtivar is not called here, so the home has no enrolment and the program has to ask for one.
  const pid_t pid = programa.xnIniciar({});
  ASSERT_GT(pid, 0);
  const std::string titulo = "Ativação — Suporte Sistemas Vantor";
  ASSERT_TRUE(
      xlEsperarAte([&] { return !xoJanelasPorTitulo(titulo).empty(); }, std::chrono::seconds(90)))
      << programa.xaLog();
  ASSERT_TRUE(xlFocarJanelaPorTitulo(titulo));
  // The typed keys go to whatever holds the focus, so typing waits until the dialog's first field
  // has it.
  ASSERT_TRUE(xlEsperarAte([&] { return xlFocoNoPrimeiroCampo(sonda, titulo); }))
      << xoPerguntarSonda(sonda, {{"cmd", "janelas"}}).dump(2);
  // Tab moves from the customer code to the key, and Enter sends the form.
  ASSERT_TRUE(xlDigitar("Cliente-7\t" + chave + "\n"));

  const nlohmann::json login = programa.xoEsperarLogin(servidor);
  ASSERT_FALSE(login.is_null()) << programa.xaLog();
  EXPECT_EQ(login.value("token", ""), token);
  // The connection starts with the main window, which may be mapped a moment later.
  EXPECT_TRUE(programa.xlEsperarJanela(std::chrono::seconds(30)));

  // The server keeps the body as hexadecimal; decoded, it is compared byte by byte, so the order
  // of the fields, the missing spaces and the key's mixed case all count.
  std::string pedido;
  for (const auto& r : servidor.xoRecebidos()) {
    if (r.value("caminho", "") == "/api/cliente/ativar") pedido = xaDeHex(r.value("corpo_hex", ""));
  }
  EXPECT_EQ(pedido, "{\"chaveAtivacao\":\"" + chave + "\",\"codigoCliente\":\"Cliente-7\"}");

  // The first-run question of the start with the session: Enter takes its
  // default, "Deixar pronto"; the autostart entry follows.
  ASSERT_TRUE(xlEsperarAte([] { return !xoJanelasPorTitulo("Suporte").empty(); },
                           std::chrono::seconds(60)));
  ASSERT_TRUE(xlConfirmarComEnter("Suporte"));
  ASSERT_TRUE(programa.xlEsperarNoLog("iniciar com o Windows: ligado")) << programa.xaLog();
  EXPECT_EQ(xaInicioComWindowsGravado(), xaLinhaInicioComWindows(SUPORTE_PROGRAMA_TESTE));

  // The token must not be readable in the settings: the file holds a value marked "dpapi:" and
  // nowhere the 64 letters the server sent.
  std::ifstream arquivo(programa.pastaDados / "suporte.ini");
  std::stringstream ini;
  ini << arquivo.rdbuf();
  EXPECT_NE(ini.str().find("dpapi:"), std::string::npos);
  EXPECT_EQ(ini.str().find(token), std::string::npos);

  // Ended before the log is read, so that the checks below also cover what the shut-down writes.
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_TRUE(programa.xlEsperarFim(pid, status));
  const std::string log = programa.xaLog();
  EXPECT_NE(log.find("ativação concluída para o cliente 42"), std::string::npos) << log;
  // The activation key, the token and the zip password each passed through the program in this
  // run, and none of them may appear in its log.
  EXPECT_EQ(log.find(chave), std::string::npos);
  EXPECT_EQ(log.find(token), std::string::npos);
  EXPECT_EQ(log.find("zip-secreto-1"), std::string::npos);
}

}  // namespace
}  // namespace vantor::testes
