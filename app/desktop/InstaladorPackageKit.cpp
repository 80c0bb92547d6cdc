#include "app/desktop/InstaladorPackageKit.h"

#include "app/desktop/SondaAutenticacao.h"

#include <gio/gio.h>

#include <cstdint>

namespace vantor {

namespace {

constexpr const char* kServico = "org.freedesktop.PackageKit";
constexpr const char* kCaminho = "/org/freedesktop/PackageKit";
constexpr const char* kInterfaceTransacao = "org.freedesktop.PackageKit.Transaction";
// PackageKit's enumerations as the bus carries them.
constexpr guint64 kSoConfiaveis = 1u << 1;     // PK_TRANSACTION_FLAG_ENUM_ONLY_TRUSTED
constexpr guint64 kSimular = 1u << 2;          // PK_TRANSACTION_FLAG_ENUM_SIMULATE
constexpr guint32 kSaidaSucesso = 1;           // PK_EXIT_ENUM_SUCCESS
constexpr guint32 kSaidaPedeNaoConfiavel = 8;  // PK_EXIT_ENUM_NEED_UNTRUSTED
constexpr guint32 kErroNaoAutorizado = 48;     // PK_ERROR_ENUM_NOT_AUTHORIZED
// A method of the service, not the administrator's answer (that comes as
// signals): the daemon's start by the bus included.
constexpr int kTempoChamadaMs = 60000;
// After a cancellation, how long the transaction has to say it finished.
constexpr gint64 kTempoCancelarUs = 10 * G_USEC_PER_SEC;

// The polkit actions PackageKit asks for an InstallFiles with and without
// "only trusted".
constexpr const char* kAcaoConfiavel = "org.freedesktop.packagekit.package-install";
constexpr const char* kAcaoNaoConfiavel = "org.freedesktop.packagekit.package-install-untrusted";

// The error's text without the bus's remote error name ("GDBus.Error:…: ").
std::string xaErroGlib(GError* e) {
  if (e != nullptr) g_dbus_error_strip_remote_error(e);
  std::string texto = e != nullptr && e->message != nullptr ? e->message : "erro desconhecido";
  if (e != nullptr) g_error_free(e);
  return texto;
}

// The bus has nobody to start or answer for the name.
bool xlSemServico(const GError* e) {
  return e != nullptr &&
         (g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
          g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
          g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND) ||
          g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_EXEC_FAILED) ||
          g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_CHILD_EXITED) ||
          g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
          g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT));
}

// What one transaction told through its signals (on this thread's context).
struct Andamento {
  bool terminou = false;
  guint32 saida = 0;
  bool comErro = false;
  guint32 codigoErro = 0;
  std::string detalhesErro;
  bool servicoSumiu = false;
  const std::function<void(int)>* progresso = nullptr;
};

void xAoSinalTransacao(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* sinal, GVariant* parametros, gpointer dados) {
  auto* andamento = static_cast<Andamento*>(dados);
  const std::string nome = sinal;
  if (nome == "ErrorCode" && g_variant_is_of_type(parametros, G_VARIANT_TYPE("(us)"))) {
    guint32 codigo = 0;
    const gchar* detalhes = nullptr;
    g_variant_get(parametros, "(u&s)", &codigo, &detalhes);
    // The first error is the cause; later ones follow from it.
    if (!andamento->comErro) {
      andamento->comErro = true;
      andamento->codigoErro = codigo;
      andamento->detalhesErro = detalhes != nullptr ? detalhes : "";
    }
  } else if (nome == "Finished" && g_variant_is_of_type(parametros, G_VARIANT_TYPE("(uu)"))) {
    guint32 saida = 0;
    guint32 duracao = 0;
    g_variant_get(parametros, "(uu)", &saida, &duracao);
    andamento->terminou = true;
    andamento->saida = saida;
  } else if (nome == "Destroy") {
    // Gone without Finished: the daemon dropped the transaction.
    if (!andamento->terminou) andamento->servicoSumiu = true;
  }
}

void xAoMudarPropriedades(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar*, GVariant* parametros, gpointer dados) {
  auto* andamento = static_cast<Andamento*>(dados);
  if (!g_variant_is_of_type(parametros, G_VARIANT_TYPE("(sa{sv}as)"))) return;
  GVariant* mudadas = g_variant_get_child_value(parametros, 1);
  guint32 percentual = 0;
  // 101 is PackageKit's "unknown".
  if (g_variant_lookup(mudadas, "Percentage", "u", &percentual) && percentual <= 100 &&
      andamento->progresso != nullptr && *andamento->progresso) {
    (*andamento->progresso)(static_cast<int>(percentual));
  }
  g_variant_unref(mudadas);
}

void xAoSumirServico(GDBusConnection*, const gchar*, gpointer dados) {
  static_cast<Andamento*>(dados)->servicoSumiu = true;
}

gboolean xlAcordar(gpointer) { return G_SOURCE_CONTINUE; }

class InstaladorPackageKit : public InstaladorPacotes {
 public:
  explicit InstaladorPackageKit(std::string endereco) : enderecoBarramento(std::move(endereco)) {}

  ResultadoInstalacao xoInstalar(const std::filesystem::path& arquivo,
                                 const std::atomic<bool>* cancelar,
                                 const std::function<void(int)>& progresso,
                                 std::string& erro) override {
    // The signals come on a context of this call's own, iterated here.
    GMainContext* contexto = g_main_context_new();
    g_main_context_push_thread_default(contexto);
    const ResultadoInstalacao resultado = xoInstalarNoContexto(contexto, arquivo, cancelar,
                                                               progresso, erro);
    // What the connection still had queued for this context goes with it.
    while (g_main_context_iteration(contexto, FALSE)) {
    }
    g_main_context_pop_thread_default(contexto);
    g_main_context_unref(contexto);
    return resultado;
  }

 private:
  ResultadoInstalacao xoInstalarNoContexto(GMainContext* contexto,
                                           const std::filesystem::path& arquivo,
                                           const std::atomic<bool>* cancelar,
                                           const std::function<void(int)>& progresso,
                                           std::string& erro) {
    GError* e = nullptr;
    gchar* endereco = enderecoBarramento.empty()
                          ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &e)
                          : g_strdup(enderecoBarramento.c_str());
    if (endereco == nullptr) {
      erro = "sem barramento do sistema: " + xaErroGlib(e);
      return ResultadoInstalacao::semServico;
    }
    GDBusConnection* conexao = g_dbus_connection_new_for_address_sync(
        endereco,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &e);
    g_free(endereco);
    if (conexao == nullptr) {
      erro = "sem barramento do sistema: " + xaErroGlib(e);
      return ResultadoInstalacao::semServico;
    }
    // As PackageKit's own clients (PkTask) ask: first a simulation as a
    // trusted package only, which polkit is not asked for. The Debian
    // backend never trusts a local file (it cannot check where it came from:
    // its size and SHA-256 were checked here): the simulation ends asking
    // for an untrusted install, and the install goes without the flag, so
    // polkit asks the administrator once, for that action. A simulation
    // that fails otherwise is the answer, with nobody asked.
    bool pedeNaoConfiavel = false;
    const std::function<void(int)> semProgresso;
    ResultadoInstalacao resultado =
        xoTransacao(contexto, conexao, arquivo, kSimular | kSoConfiaveis, cancelar, semProgresso,
                    pedeNaoConfiavel, erro);
    if (resultado == ResultadoInstalacao::instalado || pedeNaoConfiavel) {
      erro.clear();
      const guint64 flags = pedeNaoConfiavel ? 0 : kSoConfiaveis;
      resultado = xoTransacao(contexto, conexao, arquivo, flags, cancelar, progresso,
                              pedeNaoConfiavel, erro);
      if (pedeNaoConfiavel && flags != 0) {
        // Trusted in the simulation only: once more without the flag.
        erro.clear();
        resultado = xoTransacao(contexto, conexao, arquivo, 0, cancelar, progresso,
                                pedeNaoConfiavel, erro);
      }
      if (pedeNaoConfiavel) erro = "PackageKit pediu de novo uma instalação sem verificação";
    }
    g_dbus_connection_close_sync(conexao, nullptr, nullptr);
    g_object_unref(conexao);
    return resultado;
  }

  // One transaction installing `arquivo` with `flags`. `pedeNaoConfiavel`:
  // it ended asking for the install without "only trusted" (and the result
  // is falhou).
  ResultadoInstalacao xoTransacao(GMainContext* contexto, GDBusConnection* conexao,
                                  const std::filesystem::path& arquivo, guint64 flags,
                                  const std::atomic<bool>* cancelar,
                                  const std::function<void(int)>& progresso, bool& pedeNaoConfiavel,
                                  std::string& erro) {
    pedeNaoConfiavel = false;
    GError* e = nullptr;
    GVariant* resposta = g_dbus_connection_call_sync(
        conexao, kServico, kCaminho, kServico, "CreateTransaction", nullptr,
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kTempoChamadaMs, nullptr, &e);
    if (resposta == nullptr) {
      const bool ausente = xlSemServico(e);
      erro = (ausente ? "PackageKit não está disponível: " : "PackageKit: ") + xaErroGlib(e);
      return ausente ? ResultadoInstalacao::semServico : ResultadoInstalacao::falhou;
    }
    const gchar* caminhoTransacao = nullptr;
    g_variant_get(resposta, "(&o)", &caminhoTransacao);
    const std::string transacao = caminhoTransacao;
    g_variant_unref(resposta);

    Andamento andamento;
    andamento.progresso = &progresso;
    // Subscribed before the call that starts the work: no signal is missed.
    const guint sinais = g_dbus_connection_signal_subscribe(
        conexao, kServico, kInterfaceTransacao, nullptr, transacao.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &xAoSinalTransacao, &andamento, nullptr);
    const guint propriedades = g_dbus_connection_signal_subscribe(
        conexao, kServico, "org.freedesktop.DBus.Properties", "PropertiesChanged",
        transacao.c_str(), kInterfaceTransacao, G_DBUS_SIGNAL_FLAGS_NONE, &xAoMudarPropriedades,
        &andamento, nullptr);
    const guint vigia = g_bus_watch_name_on_connection(conexao, kServico,
                                                       G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                       &xAoSumirServico, &andamento, nullptr);
    const ResultadoInstalacao resultado =
        xoExecutar(contexto, conexao, transacao, arquivo, flags, cancelar, andamento, erro);
    pedeNaoConfiavel = resultado == ResultadoInstalacao::falhou && andamento.terminou &&
                       andamento.saida == kSaidaPedeNaoConfiavel &&
                       (cancelar == nullptr || !cancelar->load());
    g_bus_unwatch_name(vigia);
    g_dbus_connection_signal_unsubscribe(conexao, propriedades);
    g_dbus_connection_signal_unsubscribe(conexao, sinais);
    return resultado;
  }

  ResultadoInstalacao xoExecutar(GMainContext* contexto, GDBusConnection* conexao,
                                 const std::string& transacao, const std::filesystem::path& arquivo,
                                 guint64 flags, const std::atomic<bool>* cancelar,
                                 Andamento& andamento, std::string& erro) {
    GError* e = nullptr;
    // The administrator's question may be shown; the daemon's texts in the
    // customer's language.
    const gchar* dicas[] = {"interactive=true", "locale=pt_BR.UTF-8", nullptr};
    GVariant* resposta = g_dbus_connection_call_sync(
        conexao, kServico, transacao.c_str(), kInterfaceTransacao, "SetHints",
        g_variant_new("(^as)", dicas), nullptr, G_DBUS_CALL_FLAGS_NONE, kTempoChamadaMs, nullptr,
        &e);
    if (resposta != nullptr) {
      g_variant_unref(resposta);
    } else {
      g_clear_error(&e);  // only hints: the install goes on without them
    }
    const gchar* arquivos[] = {arquivo.c_str(), nullptr};
    resposta =
        g_dbus_connection_call_sync(conexao, kServico, transacao.c_str(), kInterfaceTransacao,
                                    "InstallFiles", g_variant_new("(t^as)", flags, arquivos),
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, kTempoChamadaMs, nullptr, &e);
    if (resposta == nullptr) {
      erro = "PackageKit recusou o pedido: " + xaErroGlib(e);
      return ResultadoInstalacao::falhou;
    }
    g_variant_unref(resposta);

    // A tick so the wait looks at the cancellation flag.
    GSource* tique = g_timeout_source_new(100);
    g_source_set_callback(tique, &xlAcordar, nullptr, nullptr);
    g_source_attach(tique, contexto);
    bool cancelou = false;
    gint64 limite = 0;
    while (!andamento.terminou && !andamento.servicoSumiu) {
      g_main_context_iteration(contexto, TRUE);
      if (cancelar != nullptr && cancelar->load() && !cancelou) {
        cancelou = true;
        limite = g_get_monotonic_time() + kTempoCancelarUs;
        g_dbus_connection_call(conexao, kServico, transacao.c_str(), kInterfaceTransacao,
                               "Cancel", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                               nullptr, nullptr);
      }
      if (cancelou && g_get_monotonic_time() > limite) break;
    }
    g_source_destroy(tique);
    g_source_unref(tique);

    if (andamento.terminou && andamento.saida == kSaidaSucesso) {
      return ResultadoInstalacao::instalado;
    }
    if (andamento.comErro && andamento.codigoErro == kErroNaoAutorizado) {
      if (xlSemAutenticador(conexao, (flags & kSoConfiaveis) != 0 ? kAcaoConfiavel
                                                                   : kAcaoNaoConfiavel)) {
        erro = "PackageKit: " + andamento.detalhesErro;
        return ResultadoInstalacao::semAutenticador;
      }
      erro = "o administrador não autorizou a instalação";
      return ResultadoInstalacao::recusado;
    }
    if (cancelou) {
      erro = "instalação cancelada";
    } else if (andamento.comErro) {
      erro = "PackageKit: " + andamento.detalhesErro;
    } else if (!andamento.terminou) {
      erro = "o PackageKit parou antes de terminar a instalação";
    } else {
      erro = "PackageKit terminou sem instalar (saída " + std::to_string(andamento.saida) + ")";
    }
    return ResultadoInstalacao::falhou;
  }

  std::string enderecoBarramento;
};

}  // namespace

std::unique_ptr<InstaladorPacotes> xoInstaladorPackageKit(const std::string& enderecoBarramento) {
  return std::make_unique<InstaladorPackageKit>(enderecoBarramento);
}

}  // namespace vantor
