// The whole program on a GNOME and on a KDE Plasma Wayland session (the
// headless desktops of scripts/wayland-testes.sh and scripts/kde-testes.sh,
// whose StatusNotifierWatcher is GNOME's tray extension and Plasma's kded5):
// the toolkit runs on XWayland, the icon registers with the watcher and its
// menu, as the desktop's panel reads it over D-Bus, opens the window and ends
// the program; the programs it starts do not inherit the backend choice. A
// second start finds the first copy's window wherever the window manager put
// it (KWin two levels below its frame) and raises it.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "base/Catalogo.h"
#include "base/Configuracao.h"
#include "testes/app/programa/AmbienteWayland.h"
#include "testes/app/programa/CenarioPrograma.h"
#include "testes/app/programa/ProgramaTeste.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/JanelasX11.h"
#include "testes/comum/wayland/BancadaWayland.h"

namespace vantor::testes {
namespace {

// Every D-Bus call of this test waits up to this long for its answer. The
// program answers from its UI thread and the watcher from the shell's: on a
// busy machine (a sanitized build, a software-rendered desktop) either may
// take well over D-Bus's usual 25 s, and an answer comes as soon as it is
// ready.
constexpr int kLimiteChamadaMs = 60000;

// A D-Bus call on the desktop's session bus; null on failure (the test
// reports `erro`).
GVariant* xoChamar(GDBusConnection* barramento, const std::string& destino,
                   const std::string& objeto, const char* interface, const char* metodo,
                   GVariant* argumentos, const char* tipoResposta, std::string& erro) {
  GError* falha = nullptr;
  GVariant* resposta = g_dbus_connection_call_sync(
      barramento, destino.c_str(), objeto.c_str(), interface, metodo, argumentos,
      tipoResposta != nullptr ? G_VARIANT_TYPE(tipoResposta) : nullptr, G_DBUS_CALL_FLAGS_NONE,
      kLimiteChamadaMs, nullptr, &falha);
  if (resposta == nullptr) {
    erro = std::string(metodo) + ": " + (falha != nullptr ? falha->message : "?");
    g_clear_error(&falha);
  }
  return resposta;
}

// A property's value (owned), or null.
GVariant* xoPropriedade(GDBusConnection* barramento, const std::string& destino,
                        const std::string& objeto, const char* interface, const char* nome,
                        std::string& erro) {
  GVariant* resposta = xoChamar(barramento, destino, objeto, "org.freedesktop.DBus.Properties",
                                "Get", g_variant_new("(ss)", interface, nome), "(v)", erro);
  if (resposta == nullptr) return nullptr;
  GVariant* valor = nullptr;
  g_variant_get(resposta, "(v)", &valor);
  g_variant_unref(resposta);
  return valor;
}

// The watcher's item of that process, as "bus name" and "object path".
std::optional<std::pair<std::string, std::string>> xoItemDoProcesso(GDBusConnection* barramento,
                                                                    pid_t pid, std::string& erro) {
  GVariant* itens =
      xoPropriedade(barramento, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                    "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems", erro);
  if (itens == nullptr) return std::nullopt;
  std::optional<std::pair<std::string, std::string>> achado;
  GVariantIter iter;
  g_variant_iter_init(&iter, itens);
  const gchar* item = nullptr;
  while (!achado && g_variant_iter_next(&iter, "&s", &item)) {
    const std::string texto = item;
    const std::size_t barra = texto.find('/');
    if (barra == std::string::npos) continue;
    // "bus name/path" (GNOME's tray extension writes "bus name@/path").
    std::string nome = texto.substr(0, barra);
    if (!nome.empty() && nome.back() == '@') nome.pop_back();
    GVariant* resposta = xoChamar(barramento, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                  g_variant_new("(s)", nome.c_str()), "(u)", erro);
    if (resposta == nullptr) continue;
    guint32 dono = 0;
    g_variant_get(resposta, "(u)", &dono);
    g_variant_unref(resposta);
    if (static_cast<pid_t>(dono) == pid) achado = std::make_pair(nome, texto.substr(barra));
  }
  g_variant_unref(itens);
  return achado;
}

// The item's menu as the panel reads it: label → item id (separators left out).
std::map<std::string, int> xoMenu(GDBusConnection* barramento, const std::string& nome,
                                  const std::string& menu, std::vector<std::string>& ordem,
                                  std::string& erro) {
  std::map<std::string, int> itens;
  const char* nada[] = {nullptr};
  GVariant* resposta = xoChamar(barramento, nome, menu, "com.canonical.dbusmenu", "GetLayout",
                                g_variant_new("(ii^as)", 0, -1, nada), "(u(ia{sv}av))", erro);
  if (resposta == nullptr) return itens;
  GVariant* raiz = g_variant_get_child_value(resposta, 1);
  GVariant* filhos = g_variant_get_child_value(raiz, 2);
  for (gsize i = 0; i < g_variant_n_children(filhos); ++i) {
    GVariant* embrulho = g_variant_get_child_value(filhos, i);
    GVariant* filho = g_variant_get_variant(embrulho);
    gint32 id = 0;
    g_variant_get_child(filho, 0, "i", &id);
    GVariant* propriedades = g_variant_get_child_value(filho, 1);
    const gchar* rotulo = nullptr;
    const gchar* tipo = nullptr;
    g_variant_lookup(propriedades, "label", "&s", &rotulo);
    g_variant_lookup(propriedades, "type", "&s", &tipo);
    const std::string texto = tipo != nullptr && std::string(tipo) == "separator"
                                  ? std::string()
                                  : std::string(rotulo != nullptr ? rotulo : "?");
    ordem.push_back(texto);
    if (!texto.empty()) itens[texto] = id;
    g_variant_unref(propriedades);
    g_variant_unref(filho);
    g_variant_unref(embrulho);
  }
  g_variant_unref(filhos);
  g_variant_unref(raiz);
  g_variant_unref(resposta);
  return itens;
}

bool xlClicar(GDBusConnection* barramento, const std::string& nome, const std::string& menu, int id,
              std::string& erro) {
  GVariant* resposta =
      xoChamar(barramento, nome, menu, "com.canonical.dbusmenu", "Event",
               g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr, erro);
  if (resposta == nullptr) return false;
  g_variant_unref(resposta);
  return true;
}

// What the program logs when started with the session, before its icon.
constexpr const char* kInicioEscondido = "iniciado com o Windows: pronto perto do relógio";

class ProgramaWayland : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    desktop.qual = GetParam();
    SUPORTE_BANCADA_WAYLAND(desktop);
    ASSERT_TRUE(programa.xlPronto());
    std::string erro;
    ASSERT_TRUE(programa.xlAtivar(erro)) << erro;
    ConfiguracaoLocal config(programa.pastaDados / "suporte.ini", xoCatalogoCompilado());
    ASSERT_TRUE(config.xlGravarInicioComWindows(true, erro)) << erro;

    GError* falha = nullptr;
    barramento = g_dbus_connection_new_for_address_sync(
        desktop.barramento.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &falha);
    ASSERT_NE(barramento, nullptr) << (falha != nullptr ? falha->message : "?");

    // The program (and this test's X queries) on the desktop's session.
    ambiente = std::make_unique<AmbienteWayland>(desktop);
    sonda = (programa.pasta / "sonda").string();
    setenv("SUPORTE_SONDA", sonda.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("SUPORTE_SONDA");
    ambiente.reset();
    if (barramento != nullptr) g_object_unref(barramento);
  }

  BancadaWayland desktop;
  ProgramaTeste programa;
  GDBusConnection* barramento = nullptr;
  std::string sonda;
  std::unique_ptr<AmbienteWayland> ambiente;
};

TEST_P(ProgramaWayland, IconeNoObservadorAbreNoXWaylandESai) {
  const pid_t pid = programa.xnIniciar({"--bandeja"});
  ASSERT_GT(pid, 0);
  // The toolkit's start on XWayland comes first; the icon is made right
  // after this line.
  ASSERT_TRUE(programa.xlEsperarEnquantoRoda(
      pid, [&] { return programa.xnNoLog(kInicioEscondido) > 0; }, std::chrono::seconds(180)))
      << "o programa não chegou ao início escondido (" << programa.xaEstado(pid) << ")\n"
      << programa.xaLog();
  std::string erro;
  std::optional<std::pair<std::string, std::string>> item;
  ASSERT_TRUE(
      xlEsperarAte([&] { return (item = xoItemDoProcesso(barramento, pid, erro)).has_value(); },
                   std::chrono::seconds(90)))
      << "o ícone não se registrou no observador: " << erro << " (" << programa.xaEstado(pid)
      << ")\n"
      << programa.xaLog();
  const auto& [nome, objeto] = *item;
  // Hidden next to the clock: not on the display.
  EXPECT_TRUE(xoJanelasPorTitulo(kTituloJanela).empty());

  GVariant* caminhoMenu =
      xoPropriedade(barramento, nome, objeto, "org.kde.StatusNotifierItem", "Menu", erro);
  ASSERT_NE(caminhoMenu, nullptr) << erro << "\n" << programa.xaLog();
  const std::string menu = g_variant_get_string(caminhoMenu, nullptr);
  g_variant_unref(caminhoMenu);
  std::vector<std::string> ordem;
  const std::map<std::string, int> itens = xoMenu(barramento, nome, menu, ordem, erro);
  EXPECT_EQ(ordem, (std::vector<std::string>{"Abrir o Suporte", "",
                                             "Sair (o suporte não consegue mais pedir backup)"}))
      << erro;
  ASSERT_EQ(itens.count("Abrir o Suporte"), 1u);

  // "Abrir o Suporte": the window shows, on XWayland's X display.
  ASSERT_TRUE(xlClicar(barramento, nome, menu, itens.at("Abrir o Suporte"), erro)) << erro;
  ASSERT_TRUE(programa.xlEsperarJanela()) << programa.xaLog();
  // The backend choice was for the toolkit only: what the program starts
  // does not inherit it.
  const nlohmann::json resposta =
      xoPerguntarSonda(sonda, {{"cmd", "ambiente"}, {"nome", "GDK_BACKEND"}});
  ASSERT_TRUE(resposta.value("ok", false)) << resposta.dump();
  EXPECT_TRUE(resposta["valor"].is_null()) << resposta.dump();

  // "Sair ...": the program ends and its item leaves the watcher.
  ASSERT_TRUE(xlClicar(barramento, nome, menu,
                       itens.at("Sair (o suporte não consegue mais pedir backup)"), erro))
      << erro;
  int status = 0;
  ASSERT_TRUE(programa.xlEsperarFim(pid, status)) << programa.xaLog();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(programa.xnNoLog("app encerrado"), 1) << programa.xaLog();
  EXPECT_TRUE(xlEsperarAte([&] { return !xoItemDoProcesso(barramento, pid, erro).has_value(); }));
}

// A second start raises the first copy (no "O Suporte já está aberto." box,
// which would keep it running): the activation the window manager gets names
// the first copy's window, found below the manager's frame.
TEST_P(ProgramaWayland, SegundaCopiaLevantaAPrimeira) {
  // Watches XWayland's root as the window manager does, for the request.
  EspiaAtivacao espia;
  const pid_t primeira = programa.xnIniciarVisivel();
  const auto janelas = xoJanelasPorTitulo(kTituloJanela);
  ASSERT_EQ(janelas.size(), 1u);

  ASSERT_TRUE(programa.xlSegundaCopiaCede());
  int status = 0;
  EXPECT_TRUE(xlEsperarAte([&] { return espia.xnPedidos(janelas.front()) > 0; },
                           std::chrono::seconds(30)));
  EXPECT_EQ(xoJanelasPorTitulo(kTituloJanela).size(), 1u);
  ASSERT_EQ(kill(primeira, SIGTERM), 0);
  EXPECT_TRUE(programa.xlEsperarFim(primeira, status));
}

INSTANTIATE_TEST_SUITE_P(, ProgramaWayland, testing::Values(kBancadaGnome, kBancadaKde),
                         [](const testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param);
                         });

}  // namespace
}  // namespace vantor::testes
