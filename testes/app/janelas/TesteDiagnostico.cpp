// The "Verificar" diagnosis against the local support server: its lines for
// an enrolled program, the failures a user can meet, and the report's
// aligned tags.

#include <fstream>

#include "app/partes/Diagnostico.h"
#include "base/Catalogo.h"
#include "testes/app/janelas/JanelaTeste.h"

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;

class Diagnostico : public JanelaTeste {
 protected:
  void SetUp() override {
    catalogo = Catalogo({{"arq", "Arquivos", ""}});
    JanelaTeste::SetUp();
  }
  std::vector<ItemDiagnostico> xoExecutar(MotorTela* motorTela, EstadoWs estado,
                                          const fs::path& temporaria) {
    ConfigFabrica fabrica = xoConfigFabrica();
    fabrica.urlServidor = servidor->xaUrl();
    return xoExecutarDiagnostico(fabrica, *config, motorTela, estado, sistemas, temporaria,
                                 nullptr);
  }
  SistemasCliente sistemas;  // every system unless a test narrows it
  static const ItemDiagnostico* xoLinha(const std::vector<ItemDiagnostico>& itens,
                                        const std::string& nome) {
    for (const ItemDiagnostico& item : itens) {
      if (item.nome == nome) return &item;
    }
    return nullptr;
  }
};

TEST_F(Diagnostico, ProgramaAtivadoEConectado) {
  MotorTelaFalso motorTela(motor);
  const auto itens = xoExecutar(&motorTela, EstadoWs::autenticado, pasta / "temp");
  std::vector<std::string> nomes;
  for (const ItemDiagnostico& item : itens) nomes.push_back(item.nome);
  EXPECT_EQ(nomes,
            (std::vector<std::string>{
                "Configuração de fábrica", "Configuração local (suporte.ini)",
                "Sistema operacional", "Biblioteca de rede", "HTTPS e certificado", "WebSocket",
                "Tela remota (captura + VP8)", "Pasta temporária", "Backup Arquivos",
                "Chamadas (GStreamer)"}));
  for (std::size_t i = 0; i < itens.size(); ++i) {
    if (itens[i].nome == "Backup Arquivos") continue;
    EXPECT_EQ(itens[i].situacao, SituacaoItem::OK) << itens[i].nome << ": " << itens[i].detalhe;
  }
  EXPECT_EQ(itens[1].detalhe, "ativado para Cliente de Teste (cliente 7); segredos legíveis");
  EXPECT_EQ(itens[4].detalhe.rfind("conexão TLS verificada (HTTP ", 0), 0u) << itens[4].detalhe;
  EXPECT_EQ(itens[5].detalhe, "conectado e autenticado");
  EXPECT_EQ(itens[7].detalhe.find(pasta.string() + "/temp; gravável; "), 0u) << itens[7].detalhe;
  EXPECT_FALSE(fs::exists(pasta / "temp" / "teste-gravacao.tmp"));
  // The system without settings for its backup fails its own line only.
  EXPECT_EQ(itens[8].situacao, SituacaoItem::FALHA);
}

// A media library without some elements of the calls: the line says which
// and the package to install.
TEST_F(Diagnostico, ElementoDeMidiaFaltando) {
  motor->faltaMidia =
      "faltam elementos do GStreamer: nicesrc, nicesink (pacote gstreamer1.0-nice)";
  MotorTelaFalso motorTela(motor);
  const auto itens = xoExecutar(&motorTela, EstadoWs::autenticado, pasta / "temp");
  const ItemDiagnostico* linha = xoLinha(itens, "Chamadas (GStreamer)");
  ASSERT_NE(linha, nullptr);
  EXPECT_EQ(linha->situacao, SituacaoItem::FALHA);
  EXPECT_EQ(linha->detalhe, motor->faltaMidia);
  EXPECT_EQ(xoLinha(itens, "Tela remota (captura + VP8)")->situacao, SituacaoItem::OK);
}

TEST_F(Diagnostico, FalhasQueOUsuarioEncontra) {
  // A temporary folder that cannot be written (a file sits where a folder
  // is needed: as root, permissions would not stop the write).
  std::ofstream(pasta / "arquivo") << "x";
  sistemas.restrito = true;  // none
  fs::remove(config->caminho);
  const auto itens = xoExecutar(nullptr, EstadoWs::desconectado, pasta / "arquivo" / "temp");
  const struct {
    std::string nome;
    SituacaoItem situacao;
    std::string inicio;
  } esperados[] = {
      {"Configuração local (suporte.ini)", SituacaoItem::FALHA, "app não ativado"},
      {"WebSocket", SituacaoItem::FALHA, "desconectado"},
      {"Tela remota (captura + VP8)", SituacaoItem::FALHA, "motor não criado"},
      {"Chamadas (GStreamer)", SituacaoItem::FALHA, "motor não criado"},
      {"Pasta temporária", SituacaoItem::FALHA,
       (pasta / "arquivo" / "temp").string() + "; NÃO gravável: "},
      {"Sistemas", SituacaoItem::OK,
       "este computador usa o sistema pela web (cadastro do cliente): sem backup"},
  };
  for (const auto& e : esperados) {
    const ItemDiagnostico* linha = xoLinha(itens, e.nome);
    ASSERT_NE(linha, nullptr) << e.nome;
    EXPECT_EQ(linha->situacao, e.situacao) << e.nome;
    EXPECT_EQ(linha->detalhe.rfind(e.inicio, 0), 0u) << e.nome << ": " << linha->detalhe;
  }
  EXPECT_EQ(xoLinha(itens, "Backup Arquivos"), nullptr);
  // The free space of a folder that does not exist cannot be read.
  const std::string& detalhe = xoLinha(itens, "Pasta temporária")->detalhe;
  EXPECT_EQ(detalhe.substr(detalhe.size() - 3), "; ?") << detalhe;
}

TEST(TextoDiagnostico, EtiquetasDeSeteCaracteres) {
  EXPECT_EQ(xaTextoDiagnostico({{"A", SituacaoItem::OK, "a"},
                                {"B", SituacaoItem::AVISO, "b"},
                                {"C", SituacaoItem::FALHA, "c"}}),
            "[OK]    A: a\n[AVISO] B: b\n[FALHA] C: c\n");
  EXPECT_EQ(xaTextoDiagnostico({}), "");
}

}  // namespace
}  // namespace vantor::testes
