#include "tela/wayland/InibidorOcioDbus.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "tela/wayland/BarramentoGio.h"

namespace vantor {

namespace {

constexpr int kLimiteChamadaMs = 5000;
constexpr int kLimiteLiberacaoMs = 2000;
// The portal's Inhibit flag for "idle" (lock and blanking for inactivity).
constexpr guint32 kInibirOcio = 8;

// One inhibition: the connection that took it and what releases it.
class InibicaoDbus final : public InibidorOcio::Inibicao {
 public:
  InibicaoDbus(GDBusConnection* c, MeioInibicao m, std::string objeto, guint32 cookie)
      : conexao(c), meio(m), objeto(std::move(objeto)), cookie(cookie) {}

  ~InibicaoDbus() override {
    GVariant* r = nullptr;
    if (meio == MeioInibicao::portal) {
      r = g_dbus_connection_call_sync(conexao, "org.freedesktop.portal.Desktop", objeto.c_str(),
                                      "org.freedesktop.portal.Request", "Close", nullptr, nullptr,
                                      G_DBUS_CALL_FLAGS_NO_AUTO_START, kLimiteLiberacaoMs, nullptr,
                                      nullptr);
    } else {
      r = g_dbus_connection_call_sync(
          conexao, "org.freedesktop.ScreenSaver", objeto.c_str(), "org.freedesktop.ScreenSaver",
          "UnInhibit", g_variant_new("(u)", cookie), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
          kLimiteLiberacaoMs, nullptr, nullptr);
    }
    if (r != nullptr) g_variant_unref(r);
    g_dbus_connection_close_sync(conexao, nullptr, nullptr);
    g_object_unref(conexao);
  }

  std::string xaMeio() const override {
    return meio == MeioInibicao::portal ? "portal da área de trabalho"
                                        : "serviço de proteção de tela";
  }

 private:
  GDBusConnection* const conexao;
  const MeioInibicao meio;
  const std::string objeto;
  const guint32 cookie;
};

class InibidorOcioDbus final : public InibidorOcio {
 public:
  explicit InibidorOcioDbus(OpcoesInibidorOcio o) : opcoes(std::move(o)) {}

  std::unique_ptr<Inibicao> xoInibir(const std::string& motivo, std::string& erro) override {
    if (opcoes.meios.empty()) {
      erro = "nenhum meio de inibição configurado";
      return nullptr;
    }
    GDBusConnection* c = xoConectarBarramentoSessao(opcoes.barramento, erro);
    if (c == nullptr) return nullptr;
    std::string erros;
    for (MeioInibicao meio : opcoes.meios) {
      std::string objeto;
      guint32 cookie = 0;
      std::string e;
      const bool ok = meio == MeioInibicao::portal ? xlPeloPortal(c, motivo, objeto, e)
                                                   : xlPeloProtetor(c, motivo, objeto, cookie, e);
      if (ok) return std::make_unique<InibicaoDbus>(c, meio, std::move(objeto), cookie);
      if (!erros.empty()) erros += "; ";
      erros +=
          (meio == MeioInibicao::portal ? "portal (Inhibit): " : "org.freedesktop.ScreenSaver: ") +
          e;
    }
    g_dbus_connection_close_sync(c, nullptr, nullptr);
    g_object_unref(c);
    erro = erros;
    return nullptr;
  }

 private:
  bool xlPeloPortal(GDBusConnection* c, const std::string& motivo, std::string& objeto,
                    std::string& erro) {
    const std::string token = "suporte_ocio" + std::to_string(++contador);
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&b, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&b, "{sv}", "reason", g_variant_new_string(motivo.c_str()));
    GError* e = nullptr;
    GVariant* r = g_dbus_connection_call_sync(
        c, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Inhibit", "Inhibit",
        g_variant_new("(sua{sv})", "", kInibirOcio, &b), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, kLimiteChamadaMs, nullptr, &e);
    if (r == nullptr) {
      erro = xaErroGio(e);
      return false;
    }
    const gchar* caminho = nullptr;
    g_variant_get(r, "(&o)", &caminho);
    objeto = caminho;
    g_variant_unref(r);
    return true;
  }

  bool xlPeloProtetor(GDBusConnection* c, const std::string& motivo, std::string& objeto,
                      guint32& cookie, std::string& erro) {
    // The specification's object first; some services answer only on the
    // older one.
    for (const char* caminho : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
      GError* e = nullptr;
      GVariant* r = g_dbus_connection_call_sync(
          c, "org.freedesktop.ScreenSaver", caminho, "org.freedesktop.ScreenSaver", "Inhibit",
          g_variant_new("(ss)", opcoes.aplicacao.c_str(), motivo.c_str()), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, kLimiteChamadaMs, nullptr, &e);
      if (r != nullptr) {
        g_variant_get(r, "(u)", &cookie);
        g_variant_unref(r);
        objeto = caminho;
        return true;
      }
      const bool outroObjeto = g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
                               g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
                               g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE);
      erro = xaErroGio(e);
      if (!outroObjeto) return false;
    }
    return false;
  }

  const OpcoesInibidorOcio opcoes;
  std::atomic<unsigned> contador{0};
};

}  // namespace

std::unique_ptr<InibidorOcio> xoCriarInibidorOcio(OpcoesInibidorOcio opcoes) {
  return std::make_unique<InibidorOcioDbus>(std::move(opcoes));
}

std::vector<MeioInibicao> xoMeiosInibicaoSessao() {
  const char* tipo = std::getenv("XDG_SESSION_TYPE");
  if (tipo != nullptr && std::strcmp(tipo, "wayland") == 0)
    return {MeioInibicao::portal, MeioInibicao::protetorTela};
  return {MeioInibicao::protetorTela, MeioInibicao::portal};
}

}  // namespace vantor
