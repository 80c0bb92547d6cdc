// Backups in the main window against the local support server (tus and the
// automatic confirmation) and, where the test script started one, the test
// MariaDB: the authorisation windows of a batch, runs ordered by support and
// started by the user, their progress and outcome in the "Andamento" box.

#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>

#include <fstream>
#include <sstream>

#include "app/janelas/TextoAjustavel.h"
#include "app/janelas/VistaBackupJanela.h"
#include "app/partes/ComplementoBackup.h"
#include "backup/ConferenciaBackup.h"
#include "backup/EnvioTus.h"
#include "base/Catalogo.h"
#include "testes/app/AvisosGravados.h"
#include "testes/app/janelas/JanelaTeste.h"
#include "testes/backup/TemposBackupCurtos.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/PastaTeste.h"
#include "testes/comum/gui/EsperaGui.h"

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

void xGravar(const fs::path& caminho, const std::string& texto) {
  fs::create_directories(caminho.parent_path());
  std::ofstream(caminho, std::ios::binary) << texto;
}

class BackupNaJanela : public JanelaTeste {
 protected:
  // Given to the backup part when the window is built.
  TemposBackup tempos = testes::xoTemposBackupCurtos();
  testes::MarcaLog marcaLog;
  void SetUp() override {
    catalogo = Catalogo({{"pirel", "Pirel", "madrugada:Madrugada|agora:Agora|img:Imagens"},
                         {"arq", "Arquivos", ""},
                         {"sisdb", "Sistema DB", ""}});
    JanelaTeste::SetUp();
    marcaLog.xMarcar();
    ASSERT_TRUE(
        servidor->xoComando({{"cmd", "tus_configurar"}, {"situacao_automatica", true}})["ok"]
            .get<bool>());
    criarComplementos = [this](SessaoComplementos& s, AnfitriaoComplementos& j,
                               AnfitriaoVistas& v) {
      auto parte = std::make_unique<ComplementoBackup>(
          s, j,
          std::make_unique<VistaBackupJanela>(s, xoPaginaSistemas(s, v),
                                              xoDialogosGravandoAvisos(avisos)),
          ColetorBackup{}, tempos);
      backup = parte.get();
      return parte;
    };
  }

  // The enrolled suporte.ini with this system's section.
  void xSecao(const std::string& sistema, const std::string& linhas) {
    const fs::path ini = pasta / "config" / "SuporteVantor" / "suporte.ini";
    std::string texto = xaLer(ini);
    const std::string vazia = "[" + sistema + "]\r\ntipo=\r\n";
    const std::size_t onde = texto.find(vazia);
    ASSERT_NE(onde, std::string::npos) << texto;
    texto.replace(onde, vazia.size(), "[" + sistema + "]\r\n" + linhas);
    xGravar(ini, texto);
  }
  void xEsperarFimDaTarefa() {
    ASSERT_TRUE(xlEsperarAte([&] {
      return !janela->xoSessao().xoTarefa().xlEmAndamento() &&
             !janela->xoSessao().xoTarefa().xlOcupada();
    }));
  }
  std::string xaAndamento() const {
    return paginaSistemas->xoTextoAndamento()->texto.utf8_string();
  }
  wxColour xoCorAndamento() const {
    return paginaSistemas->xoTextoAndamento()->GetForegroundColour();
  }
  static json xoGerar(std::int64_t pedidoId, const std::string& sistema) {
    return {
        {"tipo", "gerarBackup"}, {"pedidoId", pedidoId}, {"sistema", sistema}, {"modalidade", ""}};
  }

  // The real window of a batch the part keeps open (null when none).
  JanelaPedidoBackup* xoJanelaPedido(std::int64_t lote) const {
    auto* visao = dynamic_cast<PedidoBackupNaJanela*>(backup->xoJanelaPedido(lote));
    return visao == nullptr ? nullptr : visao->xoJanela();
  }

  ComplementoBackup* backup = nullptr;
  std::vector<Aviso> avisos;
};

// "gerarBackup" is refused for a system the customer's list lacks and while
// a task runs; with the list unknown it starts the backup.
TEST_F(BackupNaJanela, PedidoParaSistemaQueOClienteNaoTem) {
  xCriarJanela();
  xEsperarAutenticado();
  janela->xoSessao().xDefinirSistemasCliente(SistemasCliente{true, {}});
  xEnviar(
      {{"tipo", "gerarBackup"}, {"pedidoId", 77}, {"sistema", "pirel"}, {"modalidade", "agora"}});
  EXPECT_EQ(
      xoProxima("erroBackup"),
      (json{{"tipo", "erroBackup"},
            {"pedidoId", 77},
            {"mensagem", "o Pirel não está instalado neste computador (cadastro do cliente)"}}));
  EXPECT_FALSE(janela->xoSessao().xoTarefa().xlEmAndamento());
  janela->xoSessao().xDefinirSistemasCliente(SistemasCliente{false, {}});
  xEnviar(xoGerar(78, "arq"));
  // It starts: the task runs, or has already run and told the server about 78
  // (a short backup can end before this check).
  auto sobre78 = [&] {
    std::vector<json> lista;
    for (const char* tipo : {"progressoBackup", "erroBackup"}) {
      for (const json& m : xoDoTipo(tipo)) {
        if (m["pedidoId"] == 78) lista.push_back(m);
      }
    }
    return lista;
  };
  EXPECT_TRUE(xlEsperarAte(
      [&] { return janela->xoSessao().xoTarefa().xlEmAndamento() || !sobre78().empty(); }));
  xEsperarFimDaTarefa();
  for (const json& m : sobre78()) {
    EXPECT_EQ(m.value("mensagem", "").find("não está instalado"), std::string::npos) << m.dump();
  }
  janela->xoSessao().xoTarefa().xDefinirEmAndamento(true);
  xEnviar(xoGerar(79, "arq"));
  // The run of 78 may have sent an error of its own first.
  EXPECT_TRUE(xlEsperarAte([&] {
    for (const json& erro : xoDoTipo("erroBackup")) {
      if (erro["pedidoId"] == 79) {
        return erro["mensagem"] == "já existe um backup em andamento neste computador";
      }
    }
    return false;
  }));
}

TEST_F(BackupNaJanela, UmaJanelaPorLoteRespostaAoServidorEEncerramentoDoLote) {
  xCriarJanela();
  xEsperarAutenticado();
  const json pedido = {
      {"tipo", "confirmarBackup"},
      {"lote", 5},
      {"atendenteNome", "Ana"},
      {"segundos", 600},
      {"itens", json::array({{{"pedidoId", 101}, {"sistema", "pirel"}, {"modalidade", "agora"}},
                             {{"pedidoId", 102}, {"sistema", "arq"}, {"modalidade", ""}}})}};
  xEnviar(pedido);
  wxWeakRef<JanelaPedidoBackup> primeira = xoJanelaPedido(5);
  ASSERT_TRUE(primeira);
  EXPECT_TRUE(primeira->IsShown());
  xEnviar(pedido);  // the same batch again: the same window comes forward
  EXPECT_EQ(xoJanelaPedido(5), primeira.get());
  const std::string linha = "o suporte (Ana) pediu backup: Pirel: Agora, Arquivos (lote 5)";
  const std::string log = marcaLog.xaTexto();
  ASSERT_NE(log.find(linha), std::string::npos) << log;
  EXPECT_EQ(log.find(linha, log.find(linha) + 1), std::string::npos) << "logged twice";

  ASSERT_TRUE(xlClicar(xoAcharPorRotulo(primeira.get(), "Autorizar os backups")));
  const json resposta = xoProxima("respostaBackup");
  EXPECT_EQ(resposta["lote"], 5);
  EXPECT_EQ(resposta["autorizado"], true);
  ASSERT_TRUE(xlEsperarAte([&] { return !primeira; })) << "the answered window stays open";

  // Answered: the same batch asked again opens a new window; the server's end
  // of the batch closes it without an answer.
  xEnviar(pedido);
  wxWeakRef<JanelaPedidoBackup> segunda = xoJanelaPedido(5);
  ASSERT_TRUE(segunda);
  xEnviar({{"tipo", "confirmacaoBackupEncerrada"}, {"lote", 5}, {"motivo", "expirado"}});
  EXPECT_EQ(xoJanelaPedido(5), nullptr);
  ASSERT_TRUE(xlEsperarAte([&] { return !segunda; }));
  xEnviar({{"tipo", "confirmacaoBackupEncerrada"}, {"lote", 77}, {"motivo", "expirado"}});
  EXPECT_EQ(xoDoTipo("respostaBackup").size(), 1u);
}

TEST_F(BackupNaJanela, BackupsPedidosPeloSuporteChegamConferidos) {
  const fs::path dados = pasta / "dados-arq";
  xGravar(dados / "a.dat", std::string(300000, 'a'));
  xGravar(dados / "sub" / "b.txt", "conteúdo");
  xSecao("arq", "tipo=pasta\r\npasta=" + dados.string() + "\r\nprocesso=arqjanela\r\n");
  const char* porta = std::getenv("SUPORTE_MARIADB_PORTA");
  const bool comBanco = std::getenv("SUPORTE_MARIADB_ADMIN") != nullptr && porta != nullptr;
  if (comBanco) {
    xSecao("sisdb", std::string("tipo=mysql\r\ncaminhoMysqldump=/usr/bin/mariadb-dump\r\n") +
                        "host=127.0.0.1\r\nporta=" + porta +
                        "\r\nusuario=backup\r\nsenha=s3nh\\a\"do-b@nco\r\nbanco=sistema\r\n");
  }
  xCriarJanela();
  xEsperarAutenticado();
  janela->xoAbas()->SetSelection(0);

  struct Caso {
    std::int64_t pedidoId;
    std::string sistema;
  };
  std::vector<Caso> casos{{77, "arq"}};
  if (comBanco) casos.push_back({78, "sisdb"});
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.sistema);
    xEnviar(xoGerar(caso.pedidoId, caso.sistema));
    EXPECT_TRUE(janela->xoSessao().xoTarefa().xlEmAndamento());
    EXPECT_EQ(janela->xoAbas()->GetCurrentPage(), paginaSistemas->xoPagina());
    xEsperarFimDaTarefa();
    EXPECT_EQ(paginaSistemas->xoBarraAndamento()->GetValue(), 100);
    EXPECT_EQ(xoCorAndamento(), wxColour(0, 110, 0)) << xaAndamento();
    // The last progress may reach the server after the task's end.
    std::vector<int> percentuais;
    EXPECT_TRUE(xlEsperarAte([&] {
      percentuais.clear();
      for (const json& m : xoDoTipo("progressoBackup")) {
        if (m["pedidoId"] == caso.pedidoId) percentuais.push_back(m["percentual"]);
      }
      return !percentuais.empty() && percentuais.back() == 100;
    })) << "último progresso: "
        << (percentuais.empty() ? -1 : percentuais.back());
    for (std::size_t i = 1; i < percentuais.size(); ++i) {
      EXPECT_NE(percentuais[i], percentuais[i - 1]);
    }
  }
  const json uploads = servidor->xoComando({{"cmd", "tus_estado"}})["uploads"];
  ASSERT_EQ(uploads.size(), casos.size());
  EXPECT_EQ(uploads[0]["metadados"]["pedidoId"], "77");
  EXPECT_TRUE(xoDoTipo("erroBackup").empty());
  EXPECT_TRUE(avisos.empty());
  if (!comBanco) GTEST_SKIP() << "sem o MariaDB de scripts/testar.sh: só o backup de pasta";
}

TEST_F(BackupNaJanela, PedidoDoClienteRecusadoEOutroBackupDuranteEle) {
  xSecao("arq", "tipo=pasta\r\npasta=" + (pasta / "dados-arq").string() + "\r\n");
  xCriarJanela();
  xEsperarAutenticado();
  const struct {
    json corpo;
    std::string mensagem;
  } casos[] = {{{{"erro", "cliente sem contrato de backup"}}, "cliente sem contrato de backup"},
               {nullptr, "servidor recusou o pedido (HTTP 403)"}};
  std::int64_t outro = 90;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.mensagem);
    avisos.clear();
    ASSERT_TRUE(servidor->xlResponderJson("/api/backup/pedido", 403, caso.corpo, 0.5, 1));
    // What the tab's backup button does.
    backup->xIniciarBackup(0, "arq", "");
    EXPECT_EQ(xaAndamento(), "Preparando backup do Arquivos...");
    // Support's order while the user's backup waits for its id.
    xEnviar(xoGerar(++outro, "arq"));
    const json erro = xoProxima("erroBackup");
    EXPECT_EQ(erro["pedidoId"], outro);
    EXPECT_EQ(erro["mensagem"], "já existe um backup em andamento neste computador");
    xEsperarFimDaTarefa();
    EXPECT_EQ(xaAndamento(), "Backup não enviado: " + caso.mensagem);
    EXPECT_EQ(xoCorAndamento(), wxColour(180, 0, 0));
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0].titulo, "Backup");
    EXPECT_EQ(avisos[0].texto, "O backup não foi enviado:\n\n" + caso.mensagem);
    EXPECT_EQ(avisos[0].icone, wxICON_WARNING);
  }
  EXPECT_EQ(xoDoTipo("erroBackup").size(), 2u);  // only the refused orders
}

TEST_F(BackupNaJanela, EnviadoSemConfirmacaoPedeQueOClienteConfira) {
  const fs::path dados = pasta / "dados-arq";
  xGravar(dados / "a.dat", "dados");
  xSecao("arq", "tipo=pasta\r\npasta=" + dados.string() + "\r\nprocesso=arqjanela\r\n");
  // The server never confirms within the (short) wait.
  ASSERT_TRUE(servidor->xoComando({{"cmd", "tus_configurar"}, {"situacao_automatica", false}})["ok"]
                  .get<bool>());
  tempos.conferencia.prazoMs = 200;
  // A few queries within it, not ten: each is a new HTTPS connection, which
  // takes a second or more on a busy machine (the clock itself moves only
  // by the waits).
  tempos.conferencia.intervaloMs = 100;
  ASSERT_TRUE(servidor->xlResponderJson("/api/backup/situacao", 200,
                                        {{"pedidoId", 905}, {"status", "pendente"}}));
  ASSERT_TRUE(servidor->xlResponderJson("/api/backup/pedido", 201, {{"pedidoId", 905}}));
  xCriarJanela();
  xEsperarAutenticado();
  backup->xIniciarBackup(0, "arq", "");
  xEsperarFimDaTarefa();
  EXPECT_EQ(xoCorAndamento(), wxColour(170, 100, 0)) << xaAndamento();
  const std::string sufixo = ". Confirme com o suporte se o backup chegou.";
  ASSERT_GT(xaAndamento().size(), sufixo.size());
  EXPECT_EQ(xaAndamento().substr(xaAndamento().size() - sufixo.size()), sufixo);
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_EQ(avisos[0].titulo, "Backup");
  EXPECT_NE(avisos[0].texto.find(".\n\nConfirme com o suporte se o backup foi recebido."),
            std::string::npos)
      << avisos[0].texto;
  EXPECT_TRUE(xoDoTipo("erroBackup").empty());
}

TEST_F(BackupNaJanela, FalhaDeUmBackupDoSuporteVaiAoServidorSemCaixa) {
  xSecao("arq", "tipo=pasta\r\npasta=" + (pasta / "nao-existe").string() + "\r\n");
  xCriarJanela();
  xEsperarAutenticado();
  xEnviar(xoGerar(66, "arq"));
  xEsperarFimDaTarefa();
  const json erro = xoProxima("erroBackup");
  EXPECT_EQ(erro["pedidoId"], 66);
  EXPECT_EQ("Backup não enviado: " + erro["mensagem"].get<std::string>(), xaAndamento());
  EXPECT_EQ(xoCorAndamento(), wxColour(180, 0, 0));
  EXPECT_TRUE(avisos.empty());
  // A modality the catalogue does not have starts nothing.
  backup->xIniciarBackup(67, "pirel", "mensal");
  EXPECT_FALSE(janela->xoSessao().xoTarefa().xlEmAndamento());
}

}  // namespace
}  // namespace vantor::testes
