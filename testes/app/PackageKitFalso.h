#pragma once

// A stand-in for packagekitd on a private bus (BarramentoTeste), for the tests of
// the PackageKit client: it owns the service's name and answers as
// packagekitd 1.2 with its Debian backend does (a transaction, its
// percentage, then ErrorCode and Finished; a simulation asks polkit
// nothing; a local file asked "only trusted" ends with
// "cannot-install-repo-unsigned" and NEED_UNTRUSTED; a file the daemon does
// not take is refused by the method itself), and, when asked, polkit's and
// logind's few methods the client uses after "not authorized". It keeps the
// calls it got, in order.

#include <gio/gio.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testes/comum/BarramentoTeste.h"

namespace vantor::testes {

constexpr const char* kXml = R"xml(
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
  <interface name="org.freedesktop.PolicyKit1.Authority">
    <method name="CheckAuthorization">
      <arg type="(sa{sv})" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{ss}" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="(bba{ss})" direction="out"/>
    </method>
    <method name="RegisterAuthenticationAgent">
      <arg type="(sa{sv})" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/>
    </method>
    <method name="UnregisterAuthenticationAgent">
      <arg type="(sa{sv})" direction="in"/><arg type="s" direction="in"/>
    </method>
  </interface>
  <interface name="org.freedesktop.login1.Manager">
    <method name="GetSessionByPID">
      <arg type="u" direction="in"/><arg type="o" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.login1.Session">
    <property name="Id" type="s" access="read"/>
  </interface>
</node>)xml";

// What polkit and logind say when PackageKit answered "not authorized".
enum class Autenticacao {
  semPolkit,   // nobody owns polkit's name on the bus
  regra,       // a rule said no: no password would help
  comAgente,   // a password was needed and the session has an agent
  semAgente,   // a password was needed and the session has no agent
  semSessao,   // a password was needed and the process is in no session
  semResposta,  // polkit takes CheckAuthorization and never answers it
};

// How the stand-in ends the transaction after InstallFiles. The "local"
// ones answer an "only trusted" request as the Debian backend answers a local
// file, then the request without the flag: installed, or refused by polkit.
enum class Desfecho {
  sucesso,
  naoAutorizado,
  conflito,
  aguardarCancelamento,
  ignorarCancelamento,  // as aguardarCancelamento, but Cancel ends nothing
  localInstalado,
  localRecusado,
  arquivoRecusado,
};

// A bus of its own with the stand-in service on its own thread.
class PackageKitFalso {
 public:
  explicit PackageKitFalso(Desfecho d, Autenticacao a = Autenticacao::semPolkit)
      : desfecho(d), autenticacao(a) {
    endereco = barramento.endereco;
  }
  ~PackageKitFalso() {
    if (laco != nullptr) {
      g_main_context_invoke(contexto, [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      }, laco);
    }
    if (thread.joinable()) thread.join();
    for (GDBusMethodInvocation* c : retidas) g_object_unref(c);
    if (laco != nullptr) g_main_loop_unref(laco);
    if (contexto != nullptr) g_main_context_unref(contexto);
    if (no != nullptr) g_dbus_node_info_unref(no);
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
        std::vector<const char*> nomes = {"org.freedesktop.PackageKit"};
        if (autenticacao != Autenticacao::semPolkit) {
          static const GDBusInterfaceVTable sessao = {nullptr, &PackageKitFalso::xoPropriedade,
                                                      nullptr, {}};
          ok = ok &&
               g_dbus_connection_register_object(conexao, "/org/freedesktop/PolicyKit1/Authority",
                                                 no->interfaces[2], &tabela, this, nullptr,
                                                 nullptr) > 0 &&
               g_dbus_connection_register_object(conexao, "/org/freedesktop/login1",
                                                 no->interfaces[3], &tabela, this, nullptr,
                                                 nullptr) > 0 &&
               g_dbus_connection_register_object(conexao, "/org/freedesktop/login1/session/_32",
                                                 no->interfaces[4], &sessao, this, nullptr,
                                                 nullptr) > 0;
          nomes.push_back("org.freedesktop.PolicyKit1");
          nomes.push_back("org.freedesktop.login1");
        }
        for (const char* nome : nomes) {
          GVariant* r = g_dbus_connection_call_sync(
              conexao, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
              "RequestName", g_variant_new("(su)", nome, 4u), G_VARIANT_TYPE("(u)"),
              G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
          ok = ok && r != nullptr;
          if (r != nullptr) g_variant_unref(r);
        }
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
  static GVariant* xoPropriedade(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar*, GError**, gpointer) {
    return g_variant_new_string("2");
  }

  // polkit's and logind's methods.
  void xAoPerguntaAutenticacao(const std::string& nome, GVariant* parametros,
                               GDBusMethodInvocation* chamada) {
    std::string linha = nome;
    if (nome == "CheckAuthorization") {
      const gchar* acao = nullptr;
      g_variant_get_child(parametros, 1, "&s", &acao);
      linha += std::string(" ") + acao;
    } else if (nome == "GetSessionByPID") {
      guint32 pid = 0;
      g_variant_get(parametros, "(u)", &pid);
      linha += pid == static_cast<guint32>(getpid()) ? " deste processo" : " de outro processo";
    } else {
      GVariant* sujeito = g_variant_get_child_value(parametros, 0);
      const gchar* tipo = nullptr;
      GVariant* detalhes = nullptr;
      g_variant_get(sujeito, "(&s@a{sv})", &tipo, &detalhes);
      const gchar* sessao = "";
      g_variant_lookup(detalhes, "session-id", "&s", &sessao);
      linha += std::string(" ") + tipo + " " + sessao;
      g_variant_unref(detalhes);
      g_variant_unref(sujeito);
    }
    {
      std::lock_guard<std::mutex> trava(mutex);
      chamadas.push_back(linha);
    }
    if (nome == "CheckAuthorization" && autenticacao == Autenticacao::semResposta) {
      retidas.push_back(chamada);
    } else if (nome == "CheckAuthorization") {
      const bool pedeSenha = autenticacao != Autenticacao::regra;
      g_dbus_method_invocation_return_value(
          chamada, g_variant_new("((bb@a{ss}))", FALSE, pedeSenha,
                                 g_variant_new_array(G_VARIANT_TYPE("{ss}"), nullptr, 0)));
    } else if (nome == "GetSessionByPID") {
      if (autenticacao == Autenticacao::semSessao) {
        g_dbus_method_invocation_return_dbus_error(chamada, "org.freedesktop.login1.NoSessionForPID",
                                                   "PID does not belong to any known session");
      } else {
        g_dbus_method_invocation_return_value(
            chamada, g_variant_new("(o)", "/org/freedesktop/login1/session/_32"));
      }
    } else if (nome == "RegisterAuthenticationAgent" && autenticacao == Autenticacao::comAgente) {
      g_dbus_method_invocation_return_dbus_error(
          chamada, "org.freedesktop.PolicyKit1.Error.Failed",
          "An authentication agent already exists for the given subject");
    } else {
      g_dbus_method_invocation_return_value(chamada, nullptr);
    }
  }

  static void xAoMetodo(GDBusConnection* conexao, const gchar*, const gchar* caminho,
                        const gchar* interface, const gchar* metodo, GVariant* parametros,
                        GDBusMethodInvocation* chamada, gpointer dados) {
    auto* eu = static_cast<PackageKitFalso*>(dados);
    const std::string nome = metodo;
    if (std::string(interface) != "org.freedesktop.PackageKit" &&
        std::string(interface) != "org.freedesktop.PackageKit.Transaction") {
      eu->xAoPerguntaAutenticacao(nome, parametros, chamada);
      return;
    }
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
      // A simulation asks polkit nothing: only a failure of the install
      // itself (not an authorisation) or an untrusted file ends it.
      const bool simulacao = (flags & 4u) != 0;
      Desfecho desfecho = eu->desfecho;
      if (simulacao && (desfecho == Desfecho::sucesso || desfecho == Desfecho::naoAutorizado)) {
        desfecho = Desfecho::sucesso;
      }
      if (simulacao && desfecho == Desfecho::localRecusado) desfecho = Desfecho::localInstalado;
      switch (desfecho) {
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
        case Desfecho::ignorarCancelamento:
        case Desfecho::arquivoRecusado:
          break;
        case Desfecho::localInstalado:
        case Desfecho::localRecusado:
          if ((flags & 2u) != 0) {
            emitir("ErrorCode",
                   g_variant_new("(us)", 50u, "Local packages cannot be authenticated"));
            emitir("Finished", g_variant_new("(uu)", 8u, 171u));
          } else if (desfecho == Desfecho::localInstalado) {
            emitir("Finished", g_variant_new("(uu)", 1u, 7243u));
          } else {
            emitir("ErrorCode", g_variant_new("(us)", 48u, "Failed to obtain authentication."));
            emitir("Finished", g_variant_new("(uu)", 2u, 0u));
          }
          emitir("Destroy", nullptr);
          break;
      }
    } else if (nome == "Cancel" && eu->desfecho != Desfecho::ignorarCancelamento) {
      emitir("ErrorCode", g_variant_new("(us)", 17u, "cancelled"));
      emitir("Finished", g_variant_new("(uu)", 3u, 10u));
    }
  }

  Desfecho desfecho;
  Autenticacao autenticacao;
  BarramentoTeste barramento;
  GMainContext* contexto = nullptr;
  GMainLoop* laco = nullptr;
  GDBusNodeInfo* no = nullptr;
  GDBusConnection* conexao = nullptr;
  std::thread thread;
  std::mutex mutex;
  std::vector<std::string> chamadas;
  int transacoes = 0;
  // The calls never answered (the service's thread only).
  std::vector<GDBusMethodInvocation*> retidas;
};

}  // namespace vantor::testes
