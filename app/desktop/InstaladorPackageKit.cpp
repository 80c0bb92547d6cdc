#include "app/desktop/InstaladorPackageKit.h"

#include "app/desktop/SondaAutenticacao.h"

#include <gio/gio.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "midia/linux/ChamadasGlib.h"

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
constexpr std::int64_t kTempoCancelarMs = 10000;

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

// What one transaction told through its signals (on the GLib sequence),
// read under the calls' lock.
struct Andamento {
  ChamadasGlib* chamadas = nullptr;
  bool terminou = false;
  guint32 saida = 0;
  bool comErro = false;
  guint32 codigoErro = 0;
  std::string detalhesErro;
  bool servicoSumiu = false;
  // Percentages not yet handed to the caller's progress, in order.
  std::vector<int> percentuais;
};

void xAoSinalTransacao(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* sinal, GVariant* parametros, gpointer dados) {
  auto* andamento = static_cast<Andamento*>(dados);
  const std::string nome = sinal;
  std::lock_guard<std::mutex> trava(andamento->chamadas->xoTrava());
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
  andamento->chamadas->xAvisar();
}

void xAoMudarPropriedades(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar*, GVariant* parametros, gpointer dados) {
  auto* andamento = static_cast<Andamento*>(dados);
  if (!g_variant_is_of_type(parametros, G_VARIANT_TYPE("(sa{sv}as)"))) return;
  GVariant* mudadas = g_variant_get_child_value(parametros, 1);
  guint32 percentual = 0;
  // 101 is PackageKit's "unknown".
  if (g_variant_lookup(mudadas, "Percentage", "u", &percentual) && percentual <= 100) {
    std::lock_guard<std::mutex> trava(andamento->chamadas->xoTrava());
    andamento->percentuais.push_back(static_cast<int>(percentual));
    andamento->chamadas->xAvisar();
  }
  g_variant_unref(mudadas);
}

// The service's name lost its owner: the daemon is gone.
void xAoMudarDono(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                  GVariant* parametros, gpointer dados) {
  auto* andamento = static_cast<Andamento*>(dados);
  const gchar* novo = nullptr;
  if (!g_variant_is_of_type(parametros, G_VARIANT_TYPE("(sss)"))) return;
  g_variant_get(parametros, "(&s&s&s)", nullptr, nullptr, &novo);
  if (novo == nullptr || *novo != '\0') return;
  std::lock_guard<std::mutex> trava(andamento->chamadas->xoTrava());
  andamento->servicoSumiu = true;
  andamento->chamadas->xAvisar();
}

class InstaladorPackageKit : public InstaladorPacotes {
 public:
  InstaladorPackageKit(std::shared_ptr<SequenciaGlib> s, Relogio& r, std::string endereco)
      : sequencia(std::move(s)), relogio(r), enderecoBarramento(std::move(endereco)) {}

  ResultadoInstalacao xoInstalar(const std::filesystem::path& arquivo,
                                 const std::atomic<bool>* cancelar,
                                 const std::function<void(int)>& progresso,
                                 std::string& erro) override {
    // The replies and the signals come on the GLib sequence; this call's
    // own work there ends with it.
    ChamadasGlib chamadas(sequencia, relogio);
    return xoInstalarComChamadas(chamadas, arquivo, cancelar, progresso, erro);
  }

 private:
  ResultadoInstalacao xoInstalarComChamadas(ChamadasGlib& chamadas,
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
        xoTransacao(chamadas, conexao, arquivo, kSimular | kSoConfiaveis, cancelar, semProgresso,
                    pedeNaoConfiavel, erro);
    if (resultado == ResultadoInstalacao::instalado || pedeNaoConfiavel) {
      erro.clear();
      const guint64 flags = pedeNaoConfiavel ? 0 : kSoConfiaveis;
      resultado = xoTransacao(chamadas, conexao, arquivo, flags, cancelar, progresso,
                              pedeNaoConfiavel, erro);
      if (pedeNaoConfiavel && flags != 0) {
        // Trusted in the simulation only: once more without the flag.
        erro.clear();
        resultado = xoTransacao(chamadas, conexao, arquivo, 0, cancelar, progresso,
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
  ResultadoInstalacao xoTransacao(ChamadasGlib& chamadas, GDBusConnection* conexao,
                                  const std::filesystem::path& arquivo, guint64 flags,
                                  const std::atomic<bool>* cancelar,
                                  const std::function<void(int)>& progresso, bool& pedeNaoConfiavel,
                                  std::string& erro) {
    pedeNaoConfiavel = false;
    GError* e = nullptr;
    GVariant* resposta = chamadas.xoChamar(conexao, kServico, kCaminho, kServico,
                                           "CreateTransaction", nullptr, G_VARIANT_TYPE("(o)"),
                                           G_DBUS_CALL_FLAGS_NONE, kTempoChamadaMs, &e);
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
    andamento.chamadas = &chamadas;
    // Subscribed before the call that starts the work: no signal is missed.
    const guint sinais =
        chamadas.xnAssinar(conexao, kServico, kInterfaceTransacao, nullptr, transacao.c_str(),
                           nullptr, &xAoSinalTransacao, &andamento);
    const guint propriedades = chamadas.xnAssinar(
        conexao, kServico, "org.freedesktop.DBus.Properties", "PropertiesChanged",
        transacao.c_str(), kInterfaceTransacao, &xAoMudarPropriedades, &andamento);
    const guint dono = chamadas.xnAssinar(conexao, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                          "NameOwnerChanged", "/org/freedesktop/DBus", kServico,
                                          &xAoMudarDono, &andamento);
    const ResultadoInstalacao resultado =
        xoExecutar(chamadas, conexao, transacao, arquivo, flags, cancelar, progresso, andamento,
                   erro);
    chamadas.xCancelarAssinatura(conexao, dono);
    chamadas.xCancelarAssinatura(conexao, propriedades);
    chamadas.xCancelarAssinatura(conexao, sinais);
    pedeNaoConfiavel = resultado == ResultadoInstalacao::falhou && andamento.terminou &&
                       andamento.saida == kSaidaPedeNaoConfiavel &&
                       (cancelar == nullptr || !cancelar->load());
    return resultado;
  }

  ResultadoInstalacao xoExecutar(ChamadasGlib& chamadas, GDBusConnection* conexao,
                                 const std::string& transacao, const std::filesystem::path& arquivo,
                                 guint64 flags, const std::atomic<bool>* cancelar,
                                 const std::function<void(int)>& progresso, Andamento& andamento,
                                 std::string& erro) {
    GError* e = nullptr;
    // The administrator's question may be shown; the daemon's texts in the
    // customer's language.
    const gchar* dicas[] = {"interactive=true", "locale=pt_BR.UTF-8", nullptr};
    GVariant* resposta = chamadas.xoChamar(conexao, kServico, transacao.c_str(),
                                           kInterfaceTransacao, "SetHints",
                                           g_variant_new("(^as)", dicas), nullptr,
                                           G_DBUS_CALL_FLAGS_NONE, kTempoChamadaMs, &e);
    if (resposta != nullptr) {
      g_variant_unref(resposta);
    } else {
      g_clear_error(&e);  // only hints: the install goes on without them
    }
    const gchar* arquivos[] = {arquivo.c_str(), nullptr};
    resposta = chamadas.xoChamar(conexao, kServico, transacao.c_str(), kInterfaceTransacao,
                                 "InstallFiles", g_variant_new("(t^as)", flags, arquivos), nullptr,
                                 G_DBUS_CALL_FLAGS_NONE, kTempoChamadaMs, &e);
    if (resposta == nullptr) {
      erro = "PackageKit recusou o pedido: " + xaErroGlib(e);
      return ResultadoInstalacao::falhou;
    }
    g_variant_unref(resposta);

    // Until the transaction ends; the caller's flag is read at least every
    // 50 ms. After a cancellation the clock gives it kTempoCancelarMs.
    bool cancelou = false;
    std::int64_t prazo = ChamadasGlib::kSemPrazo;
    for (;;) {
      chamadas.xlEsperar(
          [&] {
            return andamento.terminou || andamento.servicoSumiu ||
                   !andamento.percentuais.empty() ||
                   (!cancelou && cancelar != nullptr && cancelar->load());
          },
          prazo);
      std::vector<int> percentuais;
      bool fim = false;
      {
        std::lock_guard<std::mutex> trava(chamadas.xoTrava());
        percentuais.swap(andamento.percentuais);
        fim = andamento.terminou || andamento.servicoSumiu;
      }
      for (int p : percentuais) {
        if (progresso) progresso(p);
      }
      if (fim) break;
      if (!cancelou && cancelar != nullptr && cancelar->load()) {
        cancelou = true;
        prazo = relogio.xnAgoraMs() + kTempoCancelarMs;
        // Its answer is the transaction's end, as signals.
        g_dbus_connection_call(conexao, kServico, transacao.c_str(), kInterfaceTransacao,
                               "Cancel", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                               nullptr, nullptr);
      }
      if (cancelou && relogio.xnAgoraMs() >= prazo) break;
    }

    // Signals may still come until the subscriptions end: what they said so far.
    Andamento visto;
    {
      std::lock_guard<std::mutex> trava(chamadas.xoTrava());
      visto = andamento;
    }
    return xoDesfecho(chamadas, conexao, flags, cancelou, visto, erro);
  }

  static ResultadoInstalacao xoDesfecho(ChamadasGlib& chamadas, GDBusConnection* conexao,
                                        guint64 flags, bool cancelou, const Andamento& andamento,
                                        std::string& erro) {
    if (andamento.terminou && andamento.saida == kSaidaSucesso) {
      return ResultadoInstalacao::instalado;
    }
    if (andamento.comErro && andamento.codigoErro == kErroNaoAutorizado) {
      if (xlSemAutenticador(chamadas, conexao,
                            (flags & kSoConfiaveis) != 0 ? kAcaoConfiavel : kAcaoNaoConfiavel)) {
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

  std::shared_ptr<SequenciaGlib> sequencia;
  Relogio& relogio;
  std::string enderecoBarramento;
};

}  // namespace

std::unique_ptr<InstaladorPacotes> xoInstaladorPackageKit(std::shared_ptr<SequenciaGlib> sequencia,
                                                          Relogio& relogio,
                                                          const std::string& enderecoBarramento) {
  return std::make_unique<InstaladorPackageKit>(std::move(sequencia), relogio,
                                                enderecoBarramento);
}

}  // namespace vantor
