// The backup step of the scenario: a folder of the maker's systems with a
// night backup, the attendant's request, the customer's authorisation, the
// zip uploaded with tus and confirmed.

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "base/Catalogo.h"
#include "base/Configuracao.h"
#include "testes/app/programa/CenarioPrograma.h"
#include "testes/comum/gui/EsperaGui.h"

namespace vantor::testes {

using json = nlohmann::json;

// Lays out a system folder holding one night backup, then drives a single backup request through
// to the checks on what the server stored. This method runs first: it points the program's
// configuration at the folder and keeps the zip's name in zipMadrugada, which xBackupAutorizado
// looks for inside the uploaded file. That second method follows the request in order, from the
// customer's answer to the upload, and then compares the server's records of messages, uploads and
// HTTP requests.
void CenarioPrograma::xPrepararPastaSistema() {
  xPasso("pasta-do-sistema");
  pastaSistema = programa.pasta / "Vantor";
  const std::time_t agora = std::time(nullptr);
  std::tm local{};
  localtime_r(&agora, &local);
  char ano[8], mes[8], data[16];
  // Both the folders and the file name come from one reading of the local date, so they agree even
  // around midnight: 5 March 2024 gives melvo/2024/03 and pirel_arq_20240305.zip.
  std::strftime(ano, sizeof(ano), "%Y", &local);
  std::strftime(mes, sizeof(mes), "%m", &local);
  std::strftime(data, sizeof(data), "%Y%m%d", &local);
  const std::filesystem::path melvo = pastaSistema / "melvo" / ano / mes;
  for (const auto& pasta : {pastaSistema / "nodra", pastaSistema / "pirel", melvo}) {
    std::filesystem::create_directories(pasta);
  }
  zipMadrugada = std::string("pirel_arq_") + data + ".zip";
  // A real zip with one entry, as the application server writes them.
  const std::string comando =
      "/usr/bin/python3 -c 'import sys, zipfile; "
      "zipfile.ZipFile(sys.argv[1], \"w\").writestr(\"pirel.fdb\", "
      "b\"dados do pirel\" * 1000)' '" +
      (melvo / zipMadrugada).string() + "'";
  // The shell receives the path between single quotes, so the test folder's path must not contain
  // one.
  ASSERT_EQ(std::system(comando.c_str()), 0) << comando;
  ConfiguracaoLocal config(programa.pastaDados / "suporte.ini", xoCatalogoCompilado());
  std::string erro;
  ASSERT_TRUE(config.xlGravarValorContratante("pastaSistema", pastaSistema.string() + "/", erro))
      << erro;
}

void CenarioPrograma::xBackupAutorizado(std::int64_t lote, std::int64_t pedidoId) {
  xPasso("backup-pedido");
  // Configured before the request is sent, so that it is in force by the time the upload starts.
  ASSERT_TRUE(servidor.xoComando({{"cmd", "tus_configurar"}, {"situacao_automatica", true}})
                  .value("ok", false));
  xEnviar(
      {{"tipo", "confirmarBackup"},
       {"lote", lote},
       {"atendenteNome", atendente},
       {"segundos", 600},
       {"itens", {{{"pedidoId", pedidoId}, {"sistema", "pirel"}, {"modalidade", "madrugada"}}}}});
  const std::string titulo = "Suporte Sistemas Vantor — pedido de backup";
  ASSERT_TRUE(xlEsperarTexto(titulo, "O suporte pediu um backup"));
  ASSERT_NO_FATAL_FAILURE(xClicar(titulo, "Autorizar o backup"));
  // The whole object is compared, so an extra field fails as well as a wrong one; a timeout gives
  // null, which also differs.
  EXPECT_EQ(xoProxima("respostaBackup"),
            (json{{"tipo", "respostaBackup"}, {"lote", lote}, {"autorizado", true}}));
  ASSERT_TRUE(xlEsperarAte([&] { return xoJanela(titulo).is_null(); }));

  xPasso("backup-envio");
  xEnviar({{"tipo", "gerarBackup"},
           {"pedidoId", pedidoId},
           {"sistema", "pirel"},
           {"modalidade", "madrugada"}});
  // This one wait spans the zip, the upload and the confirmation, hence a limit longer than the
  // default.
  ASSERT_TRUE(
      xlEsperarTexto(kTituloJanela, "enviado e conferido pelo servidor", std::chrono::seconds(120)))
      << xaTituloStatus() << programa.xaLog();
  // The last progress goes out on the WebSocket as the window shows the
  // end: it may reach the server a moment later.
  std::vector<int> percentuais;
  // Each attempt rebuilds the list from all the client's messages. The last percentage must be
  // 100, so a lower one arriving after it would not pass.
  EXPECT_TRUE(xlEsperarAte([&] {
    percentuais.clear();
    for (const json& m : servidor.xoMensagensCliente()) {
      if (m.is_object() && m.value("tipo", "") == "progressoBackup" &&
          m.value("pedidoId", 0) == pedidoId) {
        percentuais.push_back(m.value("percentual", -1));
      }
    }
    return !percentuais.empty() && percentuais.back() == 100;
  })) << "último progresso: " << (percentuais.empty() ? -1 : percentuais.back());
  // Not filtered by pedidoId: an error reported for any backup in the session fails the step.
  for (const json& m : servidor.xoMensagensCliente()) {
    EXPECT_FALSE(m.is_object() && m.value("tipo", "") == "erroBackup") << m.dump();
  }
  const json uploads = servidor.xoComando({{"cmd", "tus_estado"}})["uploads"];
  // Exactly one upload is expected, so a second one started for the same backup fails here. It is
  // an ASSERT because uploads[0] is read next.
  ASSERT_EQ(uploads.size(), 1u) << uploads.dump();
  const json& upload = uploads[0];
  EXPECT_EQ(upload["metadados"].value("pedidoId", ""), std::to_string(pedidoId));
  // The defaults differ on purpose (-1 and -2, then "" and "x"), so that two missing fields do not
  // compare as equal. An offset equal to the length means every byte arrived.
  EXPECT_EQ(upload.value("offset", -1), upload.value("comprimento", -2));
  EXPECT_EQ(upload["metadados"].value("sha256", ""), upload.value("sha256", "x"));
  // The uploaded zip holds the night backup.
  const std::string comando =
      "/usr/bin/python3 -c 'import sys, zipfile; "
      "sys.exit(0 if sys.argv[2] in zipfile.ZipFile(sys.argv[1]).namelist() "
      "else 1)' '" +
      upload.value("arquivo", "") + "' '" + zipMadrugada + "'";
  // A file that Python cannot open as a zip also ends with a nonzero status, so this checks that
  // the archive is readable too.
  EXPECT_EQ(std::system(comando.c_str()), 0) << comando;
  // One matching request anywhere in the server's record is enough, but the query must match
  // exactly: for request 41, "pedidoId=41" and nothing more.
  bool conferido = false;
  for (const json& r : servidor.xoRecebidos()) {
    conferido = conferido || (r.value("caminho", "") == "/api/backup/situacao" &&
                              r.value("consulta", "") == "pedidoId=" + std::to_string(pedidoId));
  }
  EXPECT_TRUE(conferido);
}

}  // namespace vantor::testes
