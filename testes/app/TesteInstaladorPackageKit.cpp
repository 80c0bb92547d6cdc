// The PackageKit client over a private bus (GTestDBus): with nobody owning
// the service's name, and against a stand-in that owns it and answers as
// packagekitd 1.2 with its Debian backend does (a transaction, its
// percentage, then ErrorCode and Finished; a local file asked "only trusted"
// ends with "cannot-install-repo-unsigned" and NEED_UNTRUSTED; a file the
// daemon does not take is refused by the method itself). No real package
// service is touched.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/desktop/InstaladorPackageKit.h"

namespace vantor::testes {
namespace {

constexpr const char* kXml = R"(
<node>
  <interface name="org.freedesktop.PackageKit">
    <method name="CreateTransaction"><arg type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.PackageKit.Transaction">
    <method name="SetHints"><arg type="as" direction="in"/></method>
    <method name="InstallFiles">
      <arg type="t" direction="in"/><arg type="as" direction="in"/>
    </method>
    <method name="Cancel"/>
  </interface>
</node>)";

// How the stand-in ends the transaction after InstallFiles. The "local"
// ones answer an "only trusted" request as the Debian backend answers a local
// file, then the request without the flag: installed, or refused by polkit.
enum class Desfecho {
  sucesso,
  naoAutorizado,
  conflito,
  aguardarCancelamento,
  localInstalado,
  localRecusado,
  arquivoRecusado,
};

// A bus of its own with the stand-in service on its own thread.
class PackageKitFalso {
 public:
  explicit PackageKitFalso(Desfecho d) : desfecho(d) {
    barramento = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(barramento);
    endereco = g_test_dbus_get_bus_address(barramento);
  }
  ~PackageKitFalso() {
    if (laco != nullptr) {
      g_main_context_invoke(contexto, [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      }, laco);
    }
    if (thread.joinable()) thread.join();
    if (laco != nullptr) g_main_loop_unref(laco);
    if (contexto != nullptr) g_main_context_unref(contexto);
    if (no != nullptr) g_dbus_node_info_unref(no);
    g_test_dbus_down(barramento);
    g_object_unref(barramento);
  }

  // Owns the service's name; true once it is on the bus.
  bool xlAtivar() {
    contexto = g_main_context_new();
    laco = g_main_loop_new(contexto, FALSE);
    GError* e = nullptr;
    no = g_dbus_node_info_new_for_xml(kXml, &e);
    if (no == nullptr) {
      g_error_free(e);
      return false;
    }
    std::promise<bool> pronto;
    auto resultado = pronto.get_future();
    thread = std::thread([this, &pronto] {
      g_main_context_push_thread_default(contexto);
      GError* erro = nullptr;
      conexao = g_dbus_connection_new_for_address_sync(
          endereco.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &erro);
      bool ok = conexao != nullptr;
      if (ok) {
        static const GDBusInterfaceVTable tabela = {&PackageKitFalso::xAoMetodo, nullptr, nullptr,
                                                    {}};
        ok = g_dbus_connection_register_object(conexao, "/org/freedesktop/PackageKit",
                                               no->interfaces[0], &tabela, this, nullptr,
                                               nullptr) > 0 &&
             g_dbus_connection_register_object(conexao, "/t1", no->interfaces[1], &tabela, this,
                                               nullptr, nullptr) > 0 &&
             g_dbus_connection_register_object(conexao, "/t2", no->interfaces[1], &tabela, this,
                                               nullptr, nullptr) > 0;
        GVariant* r = g_dbus_connection_call_sync(
            conexao, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.PackageKit", 4u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        ok = ok && r != nullptr;
        if (r != nullptr) g_variant_unref(r);
      }
      if (erro != nullptr) g_error_free(erro);
      pronto.set_value(ok);
      if (ok) g_main_loop_run(laco);
      if (conexao != nullptr) {
        g_dbus_connection_close_sync(conexao, nullptr, nullptr);
        g_object_unref(conexao);
      }
      g_main_context_pop_thread_default(contexto);
    });
    const bool ok = resultado.get();
    return ok;
  }

  std::vector<std::string> xoChamadas() {
    std::lock_guard<std::mutex> trava(mutex);
    return chamadas;
  }

  std::string endereco;

 private:
  static void xAoMetodo(GDBusConnection* conexao, const gchar*, const gchar* caminho,
                        const gchar* interface, const gchar* metodo, GVariant* parametros,
                        GDBusMethodInvocation* chamada, gpointer dados) {
    auto* eu = static_cast<PackageKitFalso*>(dados);
    const std::string nome = metodo;
    guint64 flags = 0;
    int transacoes = 0;
    {
      std::lock_guard<std::mutex> trava(eu->mutex);
      std::string linha = nome;
      if (nome == "InstallFiles") {
        const gchar** arquivos = nullptr;
        g_variant_get(parametros, "(t^a&s)", &flags, &arquivos);
        linha += " " + std::to_string(flags);
        for (const gchar** a = arquivos; a != nullptr && *a != nullptr; ++a) linha += " " + std::string(*a);
        g_free(arquivos);
      }
      if (nome == "CreateTransaction") transacoes = ++eu->transacoes;
      eu->chamadas.push_back(linha);
    }
    if (nome == "CreateTransaction") {
      g_dbus_method_invocation_return_value(chamada,
                                            g_variant_new("(o)", transacoes == 1 ? "/t1" : "/t2"));
      return;
    }
    if (nome == "InstallFiles" && eu->desfecho == Desfecho::arquivoRecusado) {
      // What packagekitd answers for a file whose type it cannot tell (a
      // system without shared-mime-info) or that is gone.
      g_dbus_method_invocation_return_dbus_error(
          chamada, "org.freedesktop.PackageKit.Transaction.NoSuchFile",
          "File /var/tmp/x.deb is not found or unsupported");
      return;
    }
    g_dbus_method_invocation_return_value(chamada, nullptr);
    const auto emitir = [&](const char* sinal, GVariant* valores) {
      g_dbus_connection_emit_signal(conexao, nullptr, caminho, interface, sinal, valores, nullptr);
    };
    if (nome == "InstallFiles") {
      GVariantBuilder mudadas;
      g_variant_builder_init(&mudadas, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&mudadas, "{sv}", "Percentage", g_variant_new_uint32(30));
      g_dbus_connection_emit_signal(
          conexao, nullptr, caminho, "org.freedesktop.DBus.Properties", "PropertiesChanged",
          g_variant_new("(sa{sv}as)", interface, &mudadas, nullptr), nullptr);
      switch (eu->desfecho) {
        case Desfecho::sucesso:
          emitir("Finished", g_variant_new("(uu)", 1u, 10u));
          break;
        case Desfecho::naoAutorizado:
          emitir("ErrorCode", g_variant_new("(us)", 48u, "Failed to obtain authentication."));
          emitir("Finished", g_variant_new("(uu)", 2u, 10u));
          break;
        case Desfecho::conflito:
          emitir("ErrorCode", g_variant_new("(us)", 35u, "arquivo em conflito: /usr/bin/x"));
          emitir("ErrorCode", g_variant_new("(us)", 4u, "depois do primeiro"));
          emitir("Finished", g_variant_new("(uu)", 2u, 10u));
          break;
        case Desfecho::aguardarCancelamento:
        case Desfecho::arquivoRecusado:
          break;
        case Desfecho::localInstalado:
        case Desfecho::localRecusado:
          if ((flags & 2u) != 0) {
            emitir("ErrorCode",
                   g_variant_new("(us)", 50u, "Local packages cannot be authenticated"));
            emitir("Finished", g_variant_new("(uu)", 8u, 171u));
          } else if (eu->desfecho == Desfecho::localInstalado) {
            emitir("Finished", g_variant_new("(uu)", 1u, 7243u));
          } else {
            emitir("ErrorCode", g_variant_new("(us)", 48u, "Failed to obtain authentication."));
            emitir("Finished", g_variant_new("(uu)", 2u, 0u));
          }
          emitir("Destroy", nullptr);
          break;
      }
    } else if (nome == "Cancel") {
      emitir("ErrorCode", g_variant_new("(us)", 17u, "cancelled"));
      emitir("Finished", g_variant_new("(uu)", 3u, 10u));
    }
  }

  Desfecho desfecho;
  GTestDBus* barramento = nullptr;
  GMainContext* contexto = nullptr;
  GMainLoop* laco = nullptr;
  GDBusNodeInfo* no = nullptr;
  GDBusConnection* conexao = nullptr;
  std::thread thread;
  std::mutex mutex;
  std::vector<std::string> chamadas;
  int transacoes = 0;
};

TEST(InstaladorPackageKit, SemOServicoNoBarramento) {
  GTestDBus* barramento = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(barramento);
  auto instalador = xoInstaladorPackageKit(g_test_dbus_get_bus_address(barramento));
  std::string erro;
  EXPECT_EQ(instalador->xoInstalar("/tmp/x.deb", nullptr, {}, erro),
            ResultadoInstalacao::semServico);
  EXPECT_EQ(erro.rfind("PackageKit não está disponível: ", 0), 0u) << erro;
  g_test_dbus_down(barramento);
  g_object_unref(barramento);

  // No bus at all at that address.
  erro.clear();
  EXPECT_EQ(xoInstaladorPackageKit("unix:path=/nao/existe/barramento")
                ->xoInstalar("/tmp/x.deb", nullptr, {}, erro),
            ResultadoInstalacao::semServico);
  EXPECT_EQ(erro.rfind("sem barramento do sistema: ", 0), 0u) << erro;
}

// Each way the service ends a transaction, as the client reads it: the
// file and the "only trusted" flag reach InstallFiles, the percentage comes
// through, and the first error is the reason.
TEST(InstaladorPackageKit, DesfechosDaTransacao) {
  struct Caso {
    Desfecho desfecho;
    ResultadoInstalacao resultado;
    std::string erro;
  };
  for (const Caso& caso : {
           Caso{Desfecho::sucesso, ResultadoInstalacao::instalado, ""},
           Caso{Desfecho::naoAutorizado, ResultadoInstalacao::recusado,
                "o administrador não autorizou a instalação"},
           Caso{Desfecho::conflito, ResultadoInstalacao::falhou,
                "PackageKit: arquivo em conflito: /usr/bin/x"},
       }) {
    SCOPED_TRACE(static_cast<int>(caso.desfecho));
    PackageKitFalso servico(caso.desfecho);
    ASSERT_TRUE(servico.xlAtivar());
    std::vector<int> percentuais;
    std::string erro;
    const ResultadoInstalacao resultado =
        xoInstaladorPackageKit(servico.endereco)
            ->xoInstalar("/var/tmp/suporte-vantor_9.0.0_amd64.deb", nullptr,
                         [&](int p) { percentuais.push_back(p); }, erro);
    EXPECT_EQ(resultado, caso.resultado) << erro;
    EXPECT_EQ(erro, caso.erro);
    EXPECT_EQ(percentuais, std::vector<int>{30});
    EXPECT_EQ(servico.xoChamadas(),
              (std::vector<std::string>{"CreateTransaction", "SetHints",
                                        "InstallFiles 2 /var/tmp/suporte-vantor_9.0.0_amd64.deb"}));
  }
}

// A local file, which the Debian backend never trusts: the "only trusted"
// transaction ends asking for an untrusted install and the client asks again
// without the flag, in a new transaction; its answer is the result (the
// first transaction's error is not the reason).
TEST(InstaladorPackageKit, ArquivoLocalPedidoDeNovoSemSoConfiaveis) {
  struct Caso {
    Desfecho desfecho;
    ResultadoInstalacao resultado;
    std::string erro;
  };
  const std::string arquivo = "/var/tmp/suporte-vantor_9.0.0_amd64.deb";
  for (const Caso& caso : {
           Caso{Desfecho::localInstalado, ResultadoInstalacao::instalado, ""},
           Caso{Desfecho::localRecusado, ResultadoInstalacao::recusado,
                "o administrador não autorizou a instalação"},
       }) {
    SCOPED_TRACE(static_cast<int>(caso.desfecho));
    PackageKitFalso servico(caso.desfecho);
    ASSERT_TRUE(servico.xlAtivar());
    std::string erro;
    EXPECT_EQ(xoInstaladorPackageKit(servico.endereco)->xoInstalar(arquivo, nullptr, {}, erro),
              caso.resultado)
        << erro;
    EXPECT_EQ(erro, caso.erro);
    EXPECT_EQ(
        servico.xoChamadas(),
        (std::vector<std::string>{"CreateTransaction", "SetHints", "InstallFiles 2 " + arquivo,
                                  "CreateTransaction", "SetHints", "InstallFiles 0 " + arquivo}));
  }
}

// A file the daemon does not take is refused by InstallFiles itself: the
// customer reads the daemon's reason, without the bus's error name.
TEST(InstaladorPackageKit, ArquivoRecusadoPeloServico) {
  PackageKitFalso servico(Desfecho::arquivoRecusado);
  ASSERT_TRUE(servico.xlAtivar());
  std::string erro;
  EXPECT_EQ(
      xoInstaladorPackageKit(servico.endereco)->xoInstalar("/var/tmp/x.deb", nullptr, {}, erro),
      ResultadoInstalacao::falhou);
  EXPECT_EQ(erro, "PackageKit recusou o pedido: File /var/tmp/x.deb is not found or unsupported");
  EXPECT_EQ(servico.xoChamadas().size(), 3u);
}

// The shut-down's flag cancels the transaction and the call returns.
TEST(InstaladorPackageKit, CancelamentoPedeCancelAoServico) {
  PackageKitFalso servico(Desfecho::aguardarCancelamento);
  ASSERT_TRUE(servico.xlAtivar());
  std::atomic<bool> cancelar{false};
  std::thread cancelador([&] {
    while (servico.xoChamadas().size() < 3) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cancelar = true;
  });
  std::string erro;
  EXPECT_EQ(xoInstaladorPackageKit(servico.endereco)->xoInstalar("/tmp/x.deb", &cancelar, {}, erro),
            ResultadoInstalacao::falhou);
  cancelador.join();
  EXPECT_EQ(erro, "instalação cancelada");
  EXPECT_EQ(servico.xoChamadas().back(), "Cancel");
}

}  // namespace
}  // namespace vantor::testes
