#include "tela/wayland/InibidorOcioDbus.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "midia/linux/ChamadasGlib.h"
#include "tela/wayland/BarramentoGio.h"

namespace vantor {

namespace {

constexpr int kLimiteChamadaMs = 5000;
constexpr int kLimiteLiberacaoMs = 2000;
// The portal's Inhibit flag for "idle" (lock and blanking for inactivity).
constexpr guint32 kInibirOcio = 8;

// One inhibition: the connection that took it and what releases it, and the
// calls that took it, which release it too.
class InibicaoDbus final : public InibidorOcio::Inibicao {
 public:
  InibicaoDbus(std::unique_ptr<ChamadasGlib> ch, GDBusConnection* c, MeioInibicao m,
               std::string objeto, guint32 cookie, std::string descricao, bool confirmada)
      : chamadas(std::move(ch)),
        conexao(c),
        meio(m),
        objeto(std::move(objeto)),
        cookie(cookie),
        descricao(std::move(descricao)),
        confirmada(confirmada) {}

  ~InibicaoDbus() override {
    GVariant* r = nullptr;
    if (meio == MeioInibicao::portal) {
      r = chamadas->xoChamar(conexao, "org.freedesktop.portal.Desktop", objeto.c_str(),
                             "org.freedesktop.portal.Request", "Close", nullptr, nullptr,
                             G_DBUS_CALL_FLAGS_NO_AUTO_START, kLimiteLiberacaoMs, nullptr);
    } else {
      r = chamadas->xoChamar(conexao, "org.freedesktop.ScreenSaver", objeto.c_str(),
                             "org.freedesktop.ScreenSaver", "UnInhibit",
                             g_variant_new("(u)", cookie), nullptr,
                             G_DBUS_CALL_FLAGS_NO_AUTO_START, kLimiteLiberacaoMs, nullptr);
    }
    if (r != nullptr) g_variant_unref(r);
    chamadas->xEncerrar();
    g_dbus_connection_close_sync(conexao, nullptr, nullptr);
    g_object_unref(conexao);
  }

  std::string xaMeio() const override { return descricao; }
  bool xlConfirmada() const override { return confirmada; }

 private:
  const std::unique_ptr<ChamadasGlib> chamadas;
  GDBusConnection* const conexao;
  const MeioInibicao meio;
  const std::string objeto;
  const guint32 cookie;
  const std::string descricao;
  const bool confirmada;
};

// Closes a portal request that is not kept (its inhibition, should the
// desktop still take it, goes with it).
void xFecharPedido(ChamadasGlib& chamadas, GDBusConnection* c, const std::string& objeto) {
  GVariant* r = chamadas.xoChamar(c, "org.freedesktop.portal.Desktop", objeto.c_str(),
                                  "org.freedesktop.portal.Request", "Close", nullptr, nullptr,
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kLimiteLiberacaoMs, nullptr);
  if (r != nullptr) g_variant_unref(r);
}

// What the portal said about one Inhibit request.
enum class RespostaPortal { confirmada, recusada, semResposta };

class InibidorOcioDbus final : public InibidorOcio {
 public:
  InibidorOcioDbus(OpcoesInibidorOcio o, std::shared_ptr<SequenciaGlib> glib, Relogio& relogio)
      : opcoes(std::move(o)), glib(std::move(glib)), relogio(relogio) {}

  std::unique_ptr<Inibicao> xoInibir(const std::string& motivo, std::string& erro) override {
    if (opcoes.meios.empty()) {
      erro = "nenhum meio de inibição configurado";
      return nullptr;
    }
    GDBusConnection* c = xoConectarBarramentoSessao(opcoes.barramento, erro);
    if (c == nullptr) return nullptr;
    // The calls of this inhibition, on the GLib sequence; the release's too.
    auto chamadas = std::make_unique<ChamadasGlib>(glib, relogio);
    // What was said by the ways tried before the one that holds.
    std::string erros;
    // A portal request the desktop has not answered: kept only when no
    // other way holds.
    std::string pedidoSemResposta;
    for (MeioInibicao meio : opcoes.meios) {
      std::string e;
      if (meio == MeioInibicao::portal) {
        std::string objeto;
        const RespostaPortal r = xePeloPortal(*chamadas, c, motivo, objeto, e);
        if (r == RespostaPortal::confirmada) {
          return std::make_unique<InibicaoDbus>(
              std::move(chamadas), c, meio, std::move(objeto), 0,
              xaDescricao(meio, "o desktop aceitou (resposta 0)", erros), true);
        }
        if (r == RespostaPortal::semResposta && pedidoSemResposta.empty())
          pedidoSemResposta = objeto;
      } else {
        std::string objeto;
        guint32 cookie = 0;
        if (xlPeloProtetor(*chamadas, c, motivo, objeto, cookie, e)) {
          if (!pedidoSemResposta.empty()) xFecharPedido(*chamadas, c, pedidoSemResposta);
          return std::make_unique<InibicaoDbus>(std::move(chamadas), c, meio, std::move(objeto), cookie,
                                                xaDescricao(meio, "", erros), true);
        }
      }
      if (!erros.empty()) erros += "; ";
      erros += xaNome(meio) + ": " + e;
    }
    if (!pedidoSemResposta.empty()) {
      // Nothing else holds: the request stays, should the desktop take it
      // late, and is told as unconfirmed.
      return std::make_unique<InibicaoDbus>(
          std::move(chamadas), c, MeioInibicao::portal, std::move(pedidoSemResposta), 0,
          "portal da área de trabalho, sem confirmação (" + erros + ")", false);
    }
    chamadas->xEncerrar();
    g_dbus_connection_close_sync(c, nullptr, nullptr);
    g_object_unref(c);
    erro = erros;
    return nullptr;
  }

 private:
  static std::string xaNome(MeioInibicao meio) {
    return meio == MeioInibicao::portal ? "portal (Inhibit)" : "org.freedesktop.ScreenSaver";
  }

  // How an inhibition holds, for the log: the way, what the desktop said
  // (`resposta`) and what the ways tried before it said (`antes`).
  static std::string xaDescricao(MeioInibicao meio, const std::string& resposta,
                                 const std::string& antes) {
    std::string d =
        meio == MeioInibicao::portal ? "portal da área de trabalho" : "serviço de proteção de tela";
    if (!resposta.empty()) d += ": " + resposta;
    if (!antes.empty()) d += "; antes, " + antes;
    return d;
  }

  // The portal's Inhibit. The call returns a request at once; the desktop's
  // backend answers later, with the request's Response signal: only a
  // Response of 0 says the desktop took the inhibition. `objeto` gets the
  // request (the handle that releases it) whenever the call was accepted.
  RespostaPortal xePeloPortal(ChamadasGlib& chamadas, GDBusConnection* c,
                              const std::string& motivo, std::string& objeto, std::string& erro) {
    const std::string token = "suporte_ocio" + std::to_string(++contador);
    // The Responses, taken on the GLib sequence under the calls' lock,
    // subscribed before the call so that an early answer is not lost.
    struct Respostas {
      ChamadasGlib* chamadas;
      std::map<std::string, guint32> porPedido;
    } respostas{&chamadas, {}};
    const guint assinatura = chamadas.xnAssinar(
        c, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request", "Response", nullptr,
        nullptr,
        [](GDBusConnection*, const gchar*, const gchar* caminho, const gchar*, const gchar*,
           GVariant* parametros, gpointer dados) {
          if (!g_variant_is_of_type(parametros, G_VARIANT_TYPE("(ua{sv})"))) return;
          guint32 codigo = 0;
          g_variant_get(parametros, "(ua{sv})", &codigo, nullptr);
          auto* r = static_cast<Respostas*>(dados);
          try {
            std::lock_guard<std::mutex> trava(r->chamadas->xoTrava());
            r->porPedido.emplace(caminho, codigo);
          } catch (const std::exception&) {
          }
          r->chamadas->xAvisar();
        },
        &respostas);
    const auto terminar = [&] { chamadas.xCancelarAssinatura(c, assinatura); };

    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&b, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&b, "{sv}", "reason", g_variant_new_string(motivo.c_str()));
    GError* e = nullptr;
    GVariant* r = chamadas.xoChamar(
        c, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Inhibit", "Inhibit",
        g_variant_new("(sua{sv})", "", kInibirOcio, &b), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, kLimiteChamadaMs, &e);
    if (r == nullptr) {
      terminar();
      erro = xaErroGio(e);
      return RespostaPortal::recusada;
    }
    const gchar* caminho = nullptr;
    g_variant_get(r, "(&o)", &caminho);
    objeto = caminho;
    g_variant_unref(r);

    // The desktop's time to answer, on the clock.
    std::optional<guint32> codigo;
    chamadas.xlEsperar([&] { return respostas.porPedido.count(objeto) != 0; },
                       relogio.xnAgoraMs() + opcoes.limiteRespostaMs);
    {
      std::lock_guard<std::mutex> trava(chamadas.xoTrava());
      const auto achada = respostas.porPedido.find(objeto);
      if (achada != respostas.porPedido.end()) codigo = achada->second;
    }
    terminar();
    if (!codigo) {
      erro = "o desktop não respondeu em " + std::to_string(opcoes.limiteRespostaMs) + " ms";
      return RespostaPortal::semResposta;
    }
    if (*codigo != 0) {
      // A refused request is gone on the portal's side already.
      erro = "o desktop recusou (resposta " + std::to_string(*codigo) + ")";
      return RespostaPortal::recusada;
    }
    return RespostaPortal::confirmada;
  }

  bool xlPeloProtetor(ChamadasGlib& chamadas, GDBusConnection* c, const std::string& motivo,
                      std::string& objeto, guint32& cookie, std::string& erro) {
    // The specification's object first; some services answer only on the
    // older one.
    for (const char* caminho : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
      GError* e = nullptr;
      GVariant* r = chamadas.xoChamar(
          c, "org.freedesktop.ScreenSaver", caminho, "org.freedesktop.ScreenSaver", "Inhibit",
          g_variant_new("(ss)", opcoes.aplicacao.c_str(), motivo.c_str()), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, kLimiteChamadaMs, &e);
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
  const std::shared_ptr<SequenciaGlib> glib;
  Relogio& relogio;
  std::atomic<unsigned> contador{0};
};

}  // namespace

std::unique_ptr<InibidorOcio> xoCriarInibidorOcio(OpcoesInibidorOcio opcoes,
                                                 std::shared_ptr<SequenciaGlib> glib,
                                                 Relogio& relogio) {
  return std::make_unique<InibidorOcioDbus>(std::move(opcoes), std::move(glib), relogio);
}

std::vector<MeioInibicao> xoMeiosInibicaoSessao() {
  const char* tipo = std::getenv("XDG_SESSION_TYPE");
  if (tipo != nullptr && std::strcmp(tipo, "wayland") == 0)
    return {MeioInibicao::portal, MeioInibicao::protetorTela};
  return {MeioInibicao::protetorTela, MeioInibicao::portal};
}

}  // namespace vantor
