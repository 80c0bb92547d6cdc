/*
 * Runs a chain of D-Bus calls to learn whether an action needs a password that nobody can be asked
 * for. polkit first tells, without interaction, whether a password would help; logind then gives
 * the process's session and its id; last, a brief agent registration tests whether that session
 * already has an agent. Each step uses the answer of the one before it. One GError serves the
 * whole chain, so it is cleared after a failed call before the next one may use it.
 */
#include "app/desktop/SondaAutenticacao.h"

#include <unistd.h>

#include <string>

namespace vantor {

namespace {

constexpr const char* kPolkit = "org.freedesktop.PolicyKit1";
constexpr const char* kCaminhoPolkit = "/org/freedesktop/PolicyKit1/Authority";
constexpr const char* kInterfacePolkit = "org.freedesktop.PolicyKit1.Authority";
// Where the probe for an authentication agent says it is; nothing answers
// there (it is registered for one round trip).
constexpr const char* kCaminhoSonda = "/br/com/vantor/Suporte/SondaAgente";
// Counts for each call separately, so the five calls of a full probe can add up to 50 s.
constexpr int kTempoPerguntaMs = 10000;

}  // namespace

bool xlSemAutenticador(ChamadasGlib& chamadas, GDBusConnection* conexao, const char* acao) {
  // A call whose answer is the only thing wanted, within kTempoPerguntaMs
  // of the caller's clock; nullptr with the error in `e`.
  const auto xoChamar = [&](const char* servico, const char* caminho, const char* interface,
                            const char* metodo, GVariant* parametros, const char* tipo,
                            GError** e) {
    // With no auto-start, a service that is not running makes the call fail instead of being
    // launched by the probe.
    return chamadas.xoChamar(conexao, servico, caminho, interface, metodo, parametros,
                             tipo != nullptr ? G_VARIANT_TYPE(tipo) : nullptr,
                             G_DBUS_CALL_FLAGS_NO_AUTO_START, kTempoPerguntaMs, e);
  };
  GError* e = nullptr;
  GVariantBuilder sujeito;
  g_variant_builder_init(&sujeito, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&sujeito, "{sv}", "name",
                        g_variant_new_string(g_dbus_connection_get_unique_name(conexao)));
  // The subject is the connection's unique bus name, so polkit judges the process that owns the
  // connection. Flags 0 forbid interaction, the null pointer stands for an empty details
  // dictionary, and g_variant_new consumes the builder.
  GVariant* resposta = xoChamar(
      kPolkit, kCaminhoPolkit, kInterfacePolkit, "CheckAuthorization",
      g_variant_new("((sa{sv})sa{ss}us)", "system-bus-name", &sujeito, acao, nullptr, 0u, ""),
      "((bba{ss}))", &e);
  if (resposta == nullptr) {
    g_clear_error(&e);
    return false;
  }
  gboolean autorizado = FALSE;
  gboolean pedeSenha = FALSE;
  g_variant_get(resposta, "((bb@a{ss}))", &autorizado, &pedeSenha, nullptr);
  g_variant_unref(resposta);
  // Only (false, true) goes on: an authorized action needs no agent, and (false, false) is a
  // refusal that no password would change.
  if (autorizado || !pedeSenha) return false;

  // The session polkit looks an agent up by.
  resposta = xoChamar("org.freedesktop.login1", "/org/freedesktop/login1",
                      "org.freedesktop.login1.Manager", "GetSessionByPID",
                      g_variant_new("(u)", static_cast<guint32>(getpid())), "(o)", &e);
  if (resposta == nullptr) {
    // No session: polkit finds no agent for this process either.
    g_clear_error(&e);
    return true;
  }
  const gchar* caminhoSessao = nullptr;
  g_variant_get(resposta, "(&o)", &caminhoSessao);
  // caminhoSessao points into resposta, so resposta may be released only after this call.
  GVariant* id = xoChamar("org.freedesktop.login1", caminhoSessao,
                          "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", "org.freedesktop.login1.Session", "Id"), "(v)",
                          &e);
  g_variant_unref(resposta);
  if (id == nullptr) {
    g_clear_error(&e);
    return false;
  }
  GVariant* valor = nullptr;
  g_variant_get(id, "(v)", &valor);
  g_variant_unref(id);
  // The property comes boxed in a variant, and g_variant_get_string accepts only string types, so
  // the type is checked first.
  if (!g_variant_is_of_type(valor, G_VARIANT_TYPE_STRING)) {
    g_variant_unref(valor);
    return false;
  }
  const std::string sessao = g_variant_get_string(valor, nullptr);
  g_variant_unref(valor);
  // Builds a new subject for each call, because the message built around it takes over the
  // floating value.
  const auto xoSujeitoSessao = [&sessao] {
    GVariantBuilder detalhes;
    g_variant_builder_init(&detalhes, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&detalhes, "{sv}", "session-id", g_variant_new_string(sessao.c_str()));
    return g_variant_new("(sa{sv})", "unix-session", &detalhes);
  };
  resposta = xoChamar(kPolkit, kCaminhoPolkit, kInterfacePolkit,
                      "RegisterAuthenticationAgent",
                      g_variant_new("(@(sa{sv})ss)", xoSujeitoSessao(), "pt_BR.UTF-8", kCaminhoSonda),
                      nullptr, &e);
  if (resposta == nullptr) {
    // polkit keeps one agent per session: refused, there is one.
    g_clear_error(&e);
    return false;
  }
  g_variant_unref(resposta);
  // The withdrawal must name the same subject and object path as the registration. Its outcome
  // does not change the answer, which the accepted registration already settled.
  resposta = xoChamar(kPolkit, kCaminhoPolkit, kInterfacePolkit,
                      "UnregisterAuthenticationAgent",
                      g_variant_new("(@(sa{sv})s)", xoSujeitoSessao(), kCaminhoSonda), nullptr,
                      &e);
  if (resposta != nullptr) g_variant_unref(resposta);
  g_clear_error(&e);
  return true;
}

}  // namespace vantor
