// The "Sistemas" tab and the "Verificar" report under Xvfb against the local
// support server, with the program's own services of the maker's systems on a
// temporary system folder (the machine under them, its processes, network
// announcements and clock, is the platform double): the rebuild from
// "sistemasCliente", an action's report reaching the attendant, a component
// update served by the local server, and the diagnosis dialog itself.

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/janelas/TextoAjustavel.h"
#include "app/janelas/VistaSistemasJanela.h"
#include "app/partes/ComplementoSistemas.h"
#include "backup/Compactacao.h"
#include "base/Arquivos.h"
#include "base/Catalogo.h"
#include "base/Cripto.h"
#include "base/Sequencias.h"
#include "contratante/BackupVantor.h"
#include "contratante/PastaSistema.h"
#include "contratante/Quorvane.h"
#include "testes/app/janelas/JanelaTeste.h"
#include "testes/comum/PastaTeste.h"
#include "testes/comum/gui/CapturaTela.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/RespostasPerguntas.h"
#include "testes/contratante/PlataformaDupla.h"

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

void xGravar(const fs::path& caminho, const std::string& conteudo) {
  fs::create_directories(caminho.parent_path());
  std::ofstream(caminho, std::ios::binary | std::ios::trunc) << conteudo;
}

std::string xaHex(const std::string& bytes) {
  static const char* digitos = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digitos[c >> 4];
    hex += digitos[c & 15];
  }
  return hex;
}

// While it lives, this thread and the threads it starts lose the superuser's
// power to write where the permissions forbid it (the tests may run as root,
// where a read-only folder would otherwise be written all the same).
class SemPoderDeSuperusuario {
 public:
  SemPoderDeSuperusuario() {
    cabecalho.version = _LINUX_CAPABILITY_VERSION_3;
    cabecalho.pid = 0;
    if (syscall(SYS_capget, &cabecalho, antes) != 0) return;
    __user_cap_data_struct reduzido[2] = {antes[0], antes[1]};
    reduzido[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
    ativo = syscall(SYS_capset, &cabecalho, reduzido) == 0;
  }
  ~SemPoderDeSuperusuario() {
    if (ativo) syscall(SYS_capset, &cabecalho, antes);
  }

 private:
  __user_cap_header_struct cabecalho{};
  __user_cap_data_struct antes[2]{};
  bool ativo = false;
};

class SistemasNaPasta : public JanelaTeste {
 protected:
  void SetUp() override {
    catalogo = Catalogo({{"pirel", "Pirel", "madrugada:Madrugada|agora:Agora|img:Imagens"},
                         {"arq", "Arquivos", ""}});
    JanelaTeste::SetUp();
    // The system folder: nodra and pirel, the night backup of yesterday,
    // the configuration file an update replaces.
    sistema = pasta / "Apps";
    plataforma.agora = contratante::xnData("20261212");
    for (const char* nome :
         {"pirel_arq_20261211.zip", "pirel_tov_20261211.zip", "nodra_arq_20261211.zip"}) {
      xZip(sistema / "melvo/2026/12" / nome, "dados", "conteudo.txt");
    }
    xGravar(sistema / "pirel/pirel.cfg", "cfg velho");
    fs::create_directories(sistema / "nodra");
    std::string erro;
    ASSERT_TRUE(
        contratante::xlGuardarPastaSistema(*config, {sistema, contratante::kOrigemEscolhida}, erro))
        << erro;
    // The application server answers at its last known address.
    ASSERT_TRUE(config->xlGravarValorContratante(contratante::kChaveUltimoIp, "10.0.0.9", erro));
    plataforma.portasAbertas = {"10.0.0.9:9034"};
    // The platform under the services, for the window's own uses too.
    ajustarDependencias = [this](DependenciasJanela& d) {
      d.plataforma = &plataforma;
      // The work off the UI thread on threads made without the superuser's
      // power over files (a thread keeps the capabilities it was made with),
      // as a customer's: a folder the user cannot write fails its check.
      SemPoderDeSuperusuario semPoder;
      d.sequencias = std::make_shared<Sequencias>();
    };

    criarComplementos = [this](SessaoComplementos& s, AnfitriaoComplementos& j,
                               AnfitriaoVistas& v) {
      DialogosJanela d;
      d.avisar = [this](const std::string& titulo, const std::string& texto, long) {
        avisos.push_back(titulo + ": " + texto);
      };
      auto propria = std::make_unique<VistaSistemasJanela>(v, xoPaginaSistemas(s, v), d);
      vista = propria.get();
      auto parte = std::make_unique<ComplementoSistemas>(s, j, std::move(propria), xoServicos());
      sistemas = parte.get();
      return parte;
    };
  }

  // The program's services, each call and each progress step of an update
  // noted on the way through.
  ServicosSistemas xoServicos() {
    ServicosSistemas s = xoServicosSistemas(&plataforma);
    const auto executarAcao = s.executarAcao;
    s.executarAcao = [this, executarAcao](const std::string& id, const std::string& s,
                                          const std::string& parametro, ConfiguracaoLocal& local,
                                          const std::atomic<bool>* cancelar) {
      xAnotar(chamadas, id + " " + s + " " + parametro);
      return executarAcao(id, s, parametro, local, cancelar);
    };
    const auto executarVersao = s.executarVersao;
    s.executarVersao = [this, executarVersao](
                           const std::string& acao, const std::string& componente,
                           const PreparoVersao& preparo, ConfiguracaoLocal& local,
                           const ConfigFabrica& fabrica,
                           const std::function<void(int, const std::string&)>& progresso,
                           const std::atomic<bool>* cancelar) {
      const auto anotado = [&](int percentual, const std::string& texto) {
        xAnotar(passos, std::to_string(percentual) + " " + texto);
        progresso(percentual, texto);
      };
      return executarVersao(acao, componente, preparo, local, fabrica, anotado, cancelar);
    };
    return s;
  }
  void xAnotar(std::vector<std::string>& lista, const std::string& texto) {
    std::lock_guard<std::mutex> l(trava);
    lista.push_back(texto);
  }
  std::vector<std::string> xoNotas(const std::vector<std::string>& lista) {
    std::lock_guard<std::mutex> l(trava);
    return lista;
  }

  // A real zip with one entry.
  void xZip(const fs::path& caminho, const std::string& conteudo, const std::string& nomeNoZip) {
    fs::create_directories(caminho.parent_path());
    const fs::path origem = pasta / "conteudo-zip";
    xGravar(origem, conteudo);
    std::string erro;
    ASSERT_TRUE(xlCompactar({ItemZip{origem, nomeNoZip, conteudo.size(), false}}, caminho, {},
                            nullptr, erro))
        << erro;
  }

  std::vector<std::string> xoPaginas() const {
    std::vector<std::string> titulos;
    wxNotebook* abas = paginaSistemas->xoAbasSistemas();
    for (std::size_t i = 0; i < abas->GetPageCount(); ++i) {
      titulos.push_back(abas->GetPageText(i).utf8_string());
    }
    return titulos;
  }
  bool xlSistemasNoCaderno() const {
    return janela->xoAbas()->FindPage(paginaSistemas->xoPagina()) != wxNOT_FOUND;
  }
  void xAberta() {
    xCriarJanela();
    xEsperarAutenticado();
    ASSERT_TRUE(xlEsperarAte([&] { return !sistemas->xlAcoesAoAbrirOcupadas(); }));
    xBombearEventos();
  }
  void xEsperarFimDaTarefa() {
    ASSERT_TRUE(xlEsperarAte([&] {
      return !janela->xoSessao().xoTarefa().xlEmAndamento() &&
             !janela->xoSessao().xoTarefa().xlOcupada();
    }));
    xBombearEventos();
  }
  std::string xaAndamento() const {
    return paginaSistemas->xoTextoAndamento()->texto.utf8_string();
  }
  std::string xaConferencias() const {
    return paginaSistemas->xoTextoConferencias()->texto.utf8_string();
  }
  // The call 501 in service with Ana, from the attendants' tab.
  void xEmAtendimento() {
    janela->Show();
    janela->xoAbas()->SetSelection(0);
    xBombearEventos();
    ASSERT_NO_FATAL_FAILURE(xEmAtendimentoComAna());
  }

  // "Verificar" from the menu: the report as its dialog shows it, a picture
  // of the dialog kept as `captura`, then the dialog's OK button.
  std::string xaVerificar(const std::string& captura) {
    std::string relatorio;
    bool fechado = false;
    wxTimer vigia;
    vigia.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      for (wxWindow* janelaAberta : wxTopLevelWindows) {
        auto* dialogo = dynamic_cast<wxDialog*>(janelaAberta);
        if (dialogo == nullptr || !dialogo->IsModal() ||
            dialogo->GetTitle() != wxString::FromUTF8("Verificar — diagnóstico")) {
          continue;
        }
        vigia.Stop();  // the picture pumps events: no second round meanwhile
        for (wxWindow* filha : dialogo->GetChildren()) {
          if (auto* campo = dynamic_cast<wxTextCtrl*>(filha)) {
            relatorio = campo->GetValue().utf8_string();
          }
        }
        EXPECT_FALSE(xaSalvarCaptura(captura, dialogo).empty());
        EXPECT_TRUE(xlClicar(dialogo->FindWindow(wxID_OK)));
        fechado = true;
        return;
      }
    });
    vigia.Start(20);
    wxCommandEvent comando(wxEVT_MENU, janela->xoItemVerificar()->GetId());
    comando.SetEventObject(janela);
    janela->ProcessWindowEvent(comando);
    EXPECT_FALSE(janela->xoItemVerificar()->IsEnabled());  // one diagnosis at a time
    EXPECT_TRUE(xlEsperarAte([&] { return fechado && janela->xoItemVerificar()->IsEnabled(); }));
    vigia.Stop();
    return relatorio;
  }

  PlataformaDupla plataforma;
  fs::path sistema;
  ComplementoSistemas* sistemas = nullptr;
  VistaSistemasJanela* vista = nullptr;
  RespostasPerguntas perguntas;
  std::vector<std::string> avisos;
  std::mutex trava;
  std::vector<std::string> chamadas;
  std::vector<std::string> passos;
};

const char* const kQuorvaneRodando = "Servidor de aplicações rodando em 10.0.0.9";
const char* const kMadrugadaEmDia = "Backup da madrugada: Pirel em dia (11/12/2026)";

TEST_F(SistemasNaPasta, SistemasDoClienteRemontamAAba) {
  ASSERT_NO_FATAL_FAILURE(xAberta());
  EXPECT_EQ(xoPaginas(), (std::vector<std::string>{"Pirel", "Arquivos"}));
  // The opening actions ran once, in table order, on the system folder.
  EXPECT_EQ(xoNotas(chamadas),
            (std::vector<std::string>{"conferirQuorvaneAoAbrir  ", "conferirMadrugadaAoAbrir  "}));
  EXPECT_EQ(xaConferencias(), std::string(kQuorvaneRodando) + "\n" + kMadrugadaEmDia);
  EXPECT_EQ(paginaSistemas->xoTextoConferencias()->GetForegroundColour(), wxColour(0, 110, 0));

  const auto sistemasCliente = [](json ids) {
    return json{{"tipo", "sistemasCliente"}, {"sistemas", std::move(ids)}};
  };
  xEnviar(sistemasCliente({"arq"}));
  EXPECT_EQ(xoPaginas(), std::vector<std::string>{"Arquivos"});
  EXPECT_EQ(vista->xoBotoes().size(), 5u + 3u) << "buttons of a deleted page remain";
  EXPECT_EQ(xaTextoSistemasCliente(janela->xoSessao().xoSistemasCliente()), "arq");
  EXPECT_EQ(config->xoSistemasClienteGravados().ids, std::vector<std::string>{"arq"});
  wxWindow* pagina = paginaSistemas->xoAbasSistemas()->GetPage(0);
  xEnviar(sistemasCliente({"arq"}));  // the same list touches nothing
  EXPECT_EQ(paginaSistemas->xoAbasSistemas()->GetPage(0), pagina);
  xEnviar(sistemasCliente({"pirel", "arq"}));  // a second rebuild, back to both
  EXPECT_EQ(xoPaginas(), (std::vector<std::string>{"Pirel", "Arquivos"}));
  EXPECT_EQ(vista->xoBotoes().size(), 5u + 5u + 3u);

  xEnviar(sistemasCliente(json::array()));  // no system: the page leaves the notebook
  EXPECT_TRUE(xoPaginas().empty());
  EXPECT_FALSE(xlSistemasNoCaderno());

  // During a task the rebuild waits for the first tick after it.
  janela->xoSessao().xoTarefa().xDefinirEmAndamento(true);
  xEnviar(sistemasCliente({"pirel"}));
  EXPECT_TRUE(sistemas->xlRemontagemPendente());
  EXPECT_FALSE(xlSistemasNoCaderno());
  janela->xTique();
  EXPECT_TRUE(xoPaginas().empty());
  janela->xoSessao().xoTarefa().xDefinirEmAndamento(false);
  janela->xTique();
  EXPECT_FALSE(sistemas->xlRemontagemPendente());
  EXPECT_EQ(xoPaginas(), std::vector<std::string>{"Pirel"});
  EXPECT_TRUE(xlSistemasNoCaderno());
  xBombearEventos();
  EXPECT_EQ(xoNotas(chamadas).size(), 2u) << "the opening actions ran again";
}

TEST_F(SistemasNaPasta, RelatorioDeUmaAcaoChegaUmaVezAAtendente) {
  // At opening the night backup is missing; the user puts it back and checks
  // again from the tab.
  fs::rename(sistema / "melvo", pasta / "melvo-guardado");
  ASSERT_NO_FATAL_FAILURE(xAberta());
  EXPECT_EQ(paginaSistemas->xoTextoConferencias()->GetForegroundColour(), wxColour(180, 0, 0));
  fs::rename(pasta / "melvo-guardado", sistema / "melvo");
  janela->Show();
  janela->xoAbas()->SetSelection(
      static_cast<std::size_t>(janela->xoAbas()->FindPage(paginaSistemas->xoPagina())));
  xBombearEventos();
  ASSERT_TRUE(xlClicar(xoAcharPorRotulo(paginaSistemas->xoPagina(),
                                        wxString::FromUTF8("Conferir backup da madrugada"))));
  ASSERT_TRUE(xlEsperarAte([&] { return xoNotas(chamadas).size() == 3; }));
  xEsperarFimDaTarefa();
  EXPECT_EQ(xoNotas(chamadas).back(), "conferirMadrugada  ");
  EXPECT_EQ(xaAndamento(), kMadrugadaEmDia);
  EXPECT_EQ(paginaSistemas->xoTextoAndamento()->GetForegroundColour(), wxColour(0, 110, 0));
  // The new result took the place of the opening one.
  EXPECT_EQ(xaConferencias(), std::string(kQuorvaneRodando) + "\n" + kMadrugadaEmDia);
  EXPECT_EQ(paginaSistemas->xoTextoConferencias()->GetForegroundColour(), wxColour(0, 110, 0));
  ASSERT_EQ(avisos.size(), 1u);  // the detail of the check in a box
  EXPECT_EQ(avisos[0].rfind(std::string("Sistemas: ") + kMadrugadaEmDia + "\n\nPirel: ", 0), 0u)
      << avisos[0];
  EXPECT_TRUE(xoDoTipo("resultadoConferencia").empty());  // no call in service yet

  ASSERT_NO_FATAL_FAILURE(xEmAtendimento());
  ASSERT_TRUE(xlEsperarAte([&] { return xoDoTipo("resultadoConferencia").size() == 2; }));
  std::map<std::string, json> porTitulo;
  for (const json& m : xoDoTipo("resultadoConferencia")) porTitulo[m["titulo"]] = m;
  ASSERT_EQ(porTitulo.size(), 2u);
  const json& madrugada = porTitulo["Conferência do backup da madrugada"];
  EXPECT_EQ(madrugada["chamadoId"], 501);
  EXPECT_EQ(madrugada["ok"], true);
  EXPECT_EQ(madrugada.value("resumo", ""), kMadrugadaEmDia);
  EXPECT_EQ(madrugada.value("detalhes", "")
                .rfind("Pirel: último backup da madrugada em "
                       "11/12/2026 (ontem)\n",
                       0),
            0u);
  EXPECT_EQ(porTitulo["Conferência do servidor de aplicações"].value("resumo", ""),
            kQuorvaneRodando);
  // Another session start of the same call sends nothing again.
  xEnviar({{"tipo", "chamadoAceito"},
           {"chamadoId", 501},
           {"atendenteNome", "Bia"},
           {"iceServers", json::array()}});
  janela->xTique();
  xBombearEventos();
  EXPECT_EQ(xoDoTipo("resultadoConferencia").size(), 2u);
}

TEST_F(SistemasNaPasta, AtualizacaoServidaPeloSuporteRecusadaEAutorizada) {
  // The package: one zip with the new configuration file.
  const fs::path novo = pasta / "novo.cfg";
  xGravar(novo, "cfg novo");
  std::string erro;
  ASSERT_TRUE(
      xlCompactar({ItemZip{novo, "pirel.cfg", 8, false}}, pasta / "p.zip", {}, nullptr, erro));
  const std::string zip = xaLer(pasta / "p.zip");
  const std::string descritor = json{{"sistema", "pirel"},
                                     {"versao", "2.0"},
                                     {"arquivos",
                                      {{{"id", "p1"},
                                        {"nome", "p.zip"},
                                        {"destino", "pirel"},
                                        {"zip", true},
                                        {"tamanho", zip.size()},
                                        {"sha256", xaSha256Texto(zip)}}}}}
                                    .dump();
  ASSERT_TRUE(servidor->xlResponder({{"caminho", "/api/atualizacao/pacote"},
                                     {"corpo", descritor},
                                     {"cabecalhos", {{"Content-Type", "application/json"}}}}));
  ASSERT_TRUE(
      servidor->xlResponder({{"caminho", "/api/atualizacao/arquivo"}, {"corpo_hex", xaHex(zip)}}));
  ASSERT_NO_FATAL_FAILURE(xAberta());
  ASSERT_NO_FATAL_FAILURE(xEmAtendimento());
  const auto pedido = [&](const std::string& acao) {
    xEnviar({{"tipo", "atualizarVersao"},
             {"chamadoId", 501},
             {"pedidoId", 91},
             {"sistema", "pirel"},
             {"acao", acao}});
  };
  const auto esperarPergunta = [&](std::size_t n) {
    ASSERT_TRUE(xlEsperarAte([&] { return perguntas.xoFeitas().size() == n; }));
    xEsperarFimDaTarefa();
  };

  // Refused: nothing downloaded, nothing changed.
  perguntas.xResponder(false);
  pedido("atualizar");
  ASSERT_NO_FATAL_FAILURE(esperarPergunta(1));
  EXPECT_EQ(perguntas.xoFeitas()[0].pergunta, "Autorizar a atualização do Pirel?");
  EXPECT_NE(perguntas.xoFeitas()[0].detalhe.find("para a versão:\n    2.0\n("), std::string::npos)
      << perguntas.xoFeitas()[0].detalhe;
  // What the attendant is told goes out on the WebSocket: it may reach the
  // server a moment after the task's end.
  const std::vector<std::string> recusado{"aguardando 0 aguardando o cliente autorizar",
                                          "recusado 0 o cliente não autorizou"};
  xlEsperarAte([&] { return xoAndamentos() == recusado; });
  EXPECT_EQ(xoAndamentos(), recusado);
  EXPECT_EQ(xaAndamento(), "Você não autorizou.");
  EXPECT_EQ(xaLer(sistema / "pirel/pirel.cfg"), "cfg velho");

  // Authorised: every step shows on the gauge; the attendant gets the first
  // and then only new percentages at least 700 ms apart, and the end.
  perguntas.xResponder(true);
  pedido("atualizar");
  ASSERT_NO_FATAL_FAILURE(esperarPergunta(2));
  EXPECT_EQ(xaLer(sistema / "pirel/pirel.cfg"), "cfg novo");
  const auto ateConcluir = [&](std::size_t minimo) {
    std::vector<std::string> lista;
    xlEsperarAte([&] {
      lista = xoAndamentos();
      return lista.size() >= minimo && lista.back().rfind("concluido ", 0) == 0;
    });
    return lista;
  };
  std::vector<std::string> andamentos = ateConcluir(6);
  const std::vector<std::string> passosVistos = xoNotas(passos);
  ASSERT_GE(andamentos.size(), 6u);
  ASSERT_FALSE(passosVistos.empty());
  EXPECT_EQ(std::vector<std::string>(andamentos.begin() + 2, andamentos.begin() + 5),
            (std::vector<std::string>{"aguardando 0 aguardando o cliente autorizar",
                                      "andamento 0 o cliente autorizou",
                                      "andamento " + passosVistos.front()}));
  std::size_t proximo = 1;
  int ultimo = std::stoi(passosVistos.front());
  for (std::size_t i = 5; i + 1 < andamentos.size(); ++i) {
    // Each one a later step of the update, with a new percentage.
    while (proximo < passosVistos.size() && "andamento " + passosVistos[proximo] != andamentos[i]) {
      ++proximo;
    }
    ASSERT_LT(proximo, passosVistos.size()) << andamentos[i] << " não é um passo seguinte";
    EXPECT_NE(std::stoi(passosVistos[proximo]), ultimo) << andamentos[i];
    ultimo = std::stoi(passosVistos[proximo]);
  }
  const std::string resumo =
      "Pirel atualizado para 2.0: 1 arquivos instalados. A versão anterior está em "
      "VersoesAntigas/20261212.";
  EXPECT_EQ(andamentos.back(), "concluido 100 " + resumo);
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_EQ(avisos[0], "Sistemas: " + resumo +
                           "\n\nO suporte pode voltar para a versão anterior hoje, se precisar.");

  // And rolled back with today's copy.
  perguntas.xResponder(true);
  const std::size_t antes = andamentos.size();
  pedido("voltar");
  ASSERT_NO_FATAL_FAILURE(esperarPergunta(3));
  EXPECT_EQ(perguntas.xoFeitas()[2].pergunta, "Autorizar voltar a versão do Pirel?");
  EXPECT_EQ(xaLer(sistema / "pirel/pirel.cfg"), "cfg velho");
  andamentos = ateConcluir(antes + 3);
  ASSERT_GE(andamentos.size(), antes + 3);
  EXPECT_EQ(andamentos[antes], "aguardando 0 aguardando o cliente autorizar");
  EXPECT_EQ(andamentos[antes + 1], "andamento 0 o cliente autorizou");
  EXPECT_EQ(andamentos.back().rfind("concluido 100 Pirel voltou para a versão de antes da "
                                    "atualização de hoje (VersoesAntigas/20261212",
                                    0),
            0u)
      << andamentos.back();
  ASSERT_EQ(avisos.size(), 2u);
  EXPECT_TRUE(
      avisos[1].ends_with("\n\nO suporte pode voltar para a versão anterior hoje, se precisar."));
}

TEST_F(SistemasNaPasta, VerificarMostraORelatorioAlinhado) {
  ASSERT_NO_FATAL_FAILURE(xAberta());
  janela->Show();
  xBombearEventos();
  const fs::path temporaria = janela->xoSessao().xoPastaTemporaria();
  ASSERT_FALSE(temporaria.empty());

  // Each line: a seven-character tag, a blank, the name, ": ", the detail.
  const auto linhas = [](const std::string& relatorio) {
    std::vector<std::string> resultado;
    std::size_t inicio = 0;
    while (inicio < relatorio.size()) {
      const std::size_t fim = relatorio.find('\n', inicio);
      EXPECT_NE(fim, std::string::npos) << "última linha sem fim";
      if (fim == std::string::npos) break;
      const std::string linha = relatorio.substr(inicio, fim - inicio);
      const std::string etiqueta = linha.substr(0, 8);
      EXPECT_TRUE(etiqueta == "[OK]    " || etiqueta == "[AVISO] " || etiqueta == "[FALHA] ")
          << linha;
      resultado.push_back(linha.substr(0, linha.find(": ")));
      inicio = fim + 1;
    }
    return resultado;
  };
  const std::vector<std::string> esperadas = {"[OK]    Configuração de fábrica",
                                              "[OK]    Configuração local (suporte.ini)",
                                              "[OK]    Sistema operacional",
                                              "[OK]    Biblioteca de rede",
                                              "[OK]    HTTPS e certificado",
                                              "[OK]    WebSocket",
                                              "[OK]    Tela remota (captura + VP8)",
                                              "[OK]    Pasta temporária",
                                              "[OK]    Backup Pirel",
                                              "[FALHA] Backup Arquivos",
                                              "[OK]    Chamadas (GStreamer)"};
  const std::string relatorio = xaVerificar("verificar-diagnostico");
  EXPECT_EQ(linhas(relatorio), esperadas) << relatorio;
  EXPECT_NE(relatorio.find("[OK]    Backup Pirel: pasta do sistema " + xaTextoCaminho(sistema)),
            std::string::npos)
      << relatorio;
  EXPECT_NE(
      relatorio.find("[OK]    Pasta temporária: " + xaTextoCaminho(temporaria) + "; gravável; "),
      std::string::npos)
      << relatorio;

  // A temporary folder that cannot be written: its line fails, with the free
  // space still given, and nothing else changes.
  ASSERT_EQ(::chmod(temporaria.c_str(), 0555), 0);
  std::string relatorioSomenteLeitura;
  {
    SemPoderDeSuperusuario semPoder;
    std::thread([&] {
      std::ofstream sonda(temporaria / "sonda");
      EXPECT_FALSE(sonda.is_open()) << "a pasta somente leitura aceitou um arquivo";
    }).join();
    relatorioSomenteLeitura = xaVerificar("verificar-pasta-somente-leitura");
  }
  ::chmod(temporaria.c_str(), 0700);
  std::vector<std::string> esperadasSomenteLeitura = esperadas;
  const auto pastaTemporaria = std::find(esperadasSomenteLeitura.begin(),
                                         esperadasSomenteLeitura.end(), "[OK]    Pasta temporária");
  ASSERT_NE(pastaTemporaria, esperadasSomenteLeitura.end());
  *pastaTemporaria = "[FALHA] Pasta temporária";
  EXPECT_EQ(linhas(relatorioSomenteLeitura), esperadasSomenteLeitura) << relatorioSomenteLeitura;
  const std::size_t linha = relatorioSomenteLeitura.find("[FALHA] Pasta temporária: ");
  ASSERT_NE(linha, std::string::npos);
  const std::string detalhe =
      relatorioSomenteLeitura.substr(linha, relatorioSomenteLeitura.find('\n', linha) - linha);
  EXPECT_NE(detalhe.find(xaTextoCaminho(temporaria) + "; NÃO gravável: "), std::string::npos)
      << detalhe;
  EXPECT_EQ(detalhe.substr(detalhe.size() - 10), " MB livres") << detalhe;
  EXPECT_FALSE(fs::exists(temporaria / "teste-gravacao.tmp"));
}

// The window's own calls for the page: the tabs rebuilt from the session's
// systems, and an action's button made under any parent, which runs the
// action and is enabled and disabled with the page's for as long as it lives.
TEST_F(SistemasNaPasta, AbasEBotaoDeAcaoPelasChamadasDaJanela) {
  ASSERT_NO_FATAL_FAILURE(xAberta());
  ASSERT_EQ(xoPaginas(), (std::vector<std::string>{"Pirel", "Arquivos"}));
  SistemasCliente soArquivos;
  soArquivos.restrito = true;
  soArquivos.ids = {"arq"};
  janela->xoSessao().xDefinirSistemasCliente(soArquivos);
  janela->xMontarAbasDosSistemas();
  EXPECT_EQ(xoPaginas(), std::vector<std::string>{"Arquivos"});
  EXPECT_EQ(vista->xoBotoes().size(), 5u + 3u);

  AcaoContratante acao;
  for (const AcaoContratante& a : xoAcoesContratante(config->xoCatalogo())) {
    if (a.id == "conferirQuorvane") acao = a;
  }
  ASSERT_EQ(acao.id, "conferirQuorvane");
  wxButton* botao = janela->xoBotaoAcao(paginaSistemas->xoPagina(), acao);
  ASSERT_NE(botao, nullptr);
  EXPECT_EQ(botao->GetParent(), paginaSistemas->xoPagina());
  EXPECT_EQ(botao->GetLabel().utf8_string(), "Conferir o servidor de aplicações");
  EXPECT_EQ(botao->GetToolTipText().utf8_string(), "O quorvane está rodando?");
  janela->Show();
  janela->xoAbas()->SetSelection(
      static_cast<std::size_t>(janela->xoAbas()->FindPage(paginaSistemas->xoPagina())));
  xBombearEventos();
  ASSERT_TRUE(xlClicar(botao));
  ASSERT_TRUE(xlEsperarAte([&] { return xoNotas(chamadas).size() == 3; }));
  EXPECT_EQ(xoNotas(chamadas).back(), "conferirQuorvane  ");
  xEsperarFimDaTarefa();

  janela->xoSessao().xoTarefa().xDefinirEmAndamento(true);
  sistemas->xAtualizarSistemas();
  EXPECT_FALSE(botao->IsEnabled());
  janela->xoSessao().xoTarefa().xDefinirEmAndamento(false);
  sistemas->xAtualizarSistemas();
  EXPECT_TRUE(botao->IsEnabled());
  delete botao;  // its parent's to destroy: the page carries on without it
  sistemas->xAtualizarSistemas();
  EXPECT_EQ(vista->xoBotoes().size(), 5u + 3u);
}

}  // namespace
}  // namespace vantor::testes
