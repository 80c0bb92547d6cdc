#include "tela/wayland/SessaoPortalGio.h"

#include "tela/wayland/RespostasPortal.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "tela/wayland/BarramentoGio.h"

namespace vantor {

namespace {

constexpr const char* kDestino = "org.freedesktop.portal.Desktop";
constexpr const char* kObjeto = "/org/freedesktop/portal/desktop";
constexpr const char* kRemota = "org.freedesktop.portal.RemoteDesktop";
constexpr const char* kTransmissao = "org.freedesktop.portal.ScreenCast";
constexpr int kLimiteChamadaMs = 25000;

// The version property of a portal interface; 0 when unknown.
unsigned xnVersao(GDBusConnection* c, const char* interface, std::string& erro) {
  GError* e = nullptr;
  GVariant* r = g_dbus_connection_call_sync(
      c, kDestino, kObjeto, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", interface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      kLimiteChamadaMs, nullptr, &e);
  if (r == nullptr) {
    erro = xaErroGio(e);
    return 0;
  }
  GVariant* v = nullptr;
  g_variant_get(r, "(v)", &v);
  const unsigned versao = g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(v) : 0;
  g_variant_unref(v);
  g_variant_unref(r);
  return versao;
}

class SessaoPortalGio final : public SessaoPortal {
 public:
  SessaoPortalGio(GDBusConnection* c, Relogio& relogio) : conexao(c), relogio(relogio) {
    const char* nome = g_dbus_connection_get_unique_name(conexao);
    remetente = nome != nullptr ? nome + 1 : "";
    for (char& ch : remetente) {
      if (ch == '.') ch = '_';
    }
    // The answers and the end of sessions are taken on a thread of their
    // own; subscribed here, while its context is this thread's default.
    contexto = g_main_context_new();
    laco = g_main_loop_new(contexto, FALSE);
    g_main_context_push_thread_default(contexto);
    assinaturaResposta = g_dbus_connection_signal_subscribe(
        conexao, kDestino, "org.freedesktop.portal.Request", "Response", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &SessaoPortalGio::xAoResposta, this, nullptr);
    assinaturaFechada = g_dbus_connection_signal_subscribe(
        conexao, kDestino, "org.freedesktop.portal.Session", "Closed", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &SessaoPortalGio::xAoFechada, this, nullptr);
    g_main_context_pop_thread_default(contexto);
    // A thread of its own: its GLib loop delivers the answers xlPedido blocks for.
    sinais = std::thread([this] {
      g_main_context_push_thread_default(contexto);
      g_main_loop_run(laco);
      g_main_context_pop_thread_default(contexto);
    });
  }

  ~SessaoPortalGio() override {
    xFechar();
    g_dbus_connection_signal_unsubscribe(conexao, assinaturaResposta);
    g_dbus_connection_signal_unsubscribe(conexao, assinaturaFechada);
    // The loop may not run yet (its thread just started): a quit now would be
    // lost and the join would wait for ever. The quit goes through the
    // loop's own context, where it runs as soon as the loop does.
    GSource* fim = g_idle_source_new();
    g_source_set_callback(
        fim,
        [](gpointer l) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(l));
          return G_SOURCE_REMOVE;
        },
        laco, nullptr);
    g_source_attach(fim, contexto);
    g_source_unref(fim);
    sinais.join();
    // Callbacks already queued on the context are dropped with it.
    for (auto& r : respostas) {
      if (r.second.second != nullptr) g_variant_unref(r.second.second);
    }
    g_main_loop_unref(laco);
    g_main_context_unref(contexto);
    g_dbus_connection_close_sync(conexao, nullptr, nullptr);
    g_object_unref(conexao);
  }

  bool xlIniciar(const std::string& janelaPai, int limiteMs, std::string& erro) override {
    const std::int64_t prazo = relogio.xnAgoraMs() + limiteMs;
    if (xlEncerrada()) {
      erro = kErroEncerrado;
      return false;
    }
    GVariant* resultado = nullptr;
    // CreateSession on the remote-desktop interface.
    std::string token = xaToken();
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&b, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&b, "{sv}", "session_handle_token",
                          g_variant_new_string(("s" + token).c_str()));
    if (!xlPedido(kRemota, "CreateSession", g_variant_new("(a{sv})", &b), token, prazo,
                  resultado, erro)) {
      return xlFalhar(erro);
    }
    std::string caminho;
    const bool sessaoLida = xlLerSessaoCriada(resultado, caminho, erro);
    g_variant_unref(resultado);
    if (!sessaoLida) return xlFalhar(erro);
    {
      std::lock_guard<std::mutex> trava(mutex);
      sessao = caminho;
      if (fechadaPeloPortal.count(sessao)) encerrada = fechadaNoPortal = true;
    }

    // Keyboard (1) and pointer (2).
    token = xaToken();
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&b, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&b, "{sv}", "types", g_variant_new_uint32(3));
    if (!xlPedido(kRemota, "SelectDevices", g_variant_new("(oa{sv})", sessao.c_str(), &b), token,
                  prazo, resultado, erro)) {
      return xlFalhar(erro);
    }
    g_variant_unref(resultado);

    // Monitors (1), as many as the user picks, cursor embedded in the
    // picture (2).
    token = xaToken();
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&b, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&b, "{sv}", "types", g_variant_new_uint32(1));
    g_variant_builder_add(&b, "{sv}", "multiple", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&b, "{sv}", "cursor_mode", g_variant_new_uint32(2));
    if (!xlPedido(kTransmissao, "SelectSources", g_variant_new("(oa{sv})", sessao.c_str(), &b),
                  token, prazo, resultado, erro)) {
      return xlFalhar(erro);
    }
    g_variant_unref(resultado);

    // The dialog.
    token = xaToken();
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&b, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    if (!xlPedido(kRemota, "Start",
                  g_variant_new("(osa{sv})", sessao.c_str(), janelaPai.c_str(), &b), token, prazo,
                  resultado, erro)) {
      return xlFalhar(erro);
    }
    InicioPortal inicio;
    const bool lido = xlLerInicio(resultado, inicio, erro);
    g_variant_unref(resultado);
    if (!lido) return xlFalhar(erro);
    std::lock_guard<std::mutex> trava(mutex);
    if (encerrada) {
      erro = kErroEncerrado;
      return false;
    }
    fluxos = std::move(inicio.fluxos);
    teclado = (inicio.dispositivos & kDispositivoTeclado) != 0;
    ponteiro = (inicio.dispositivos & kDispositivoPonteiro) != 0;
    iniciada = true;
    return true;
  }

  std::vector<FluxoPortal> xoFluxos() const override {
    std::lock_guard<std::mutex> trava(mutex);
    return iniciada ? fluxos : std::vector<FluxoPortal>{};
  }

  bool xlControlePermitido() const override {
    std::lock_guard<std::mutex> trava(mutex);
    return iniciada && (teclado || ponteiro);
  }

  bool xlEncerrada() const override {
    std::lock_guard<std::mutex> trava(mutex);
    return encerrada;
  }

  int xnAbrirPipeWire(std::string& erro) override {
    std::string caminho;
    {
      std::lock_guard<std::mutex> trava(mutex);
      if (!iniciada || encerrada) {
        erro = encerrada ? kErroEncerrado : "a sessão do portal não começou";
        return -1;
      }
      caminho = sessao;
    }
    GError* e = nullptr;
    GUnixFDList* saida = nullptr;
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    GVariant* r = g_dbus_connection_call_with_unix_fd_list_sync(
        conexao, kDestino, kObjeto, kTransmissao, "OpenPipeWireRemote",
        g_variant_new("(oa{sv})", caminho.c_str(), &b), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, kLimiteChamadaMs, nullptr, &saida, nullptr, &e);
    if (r == nullptr) {
      erro = "OpenPipeWireRemote: " + xaErroGio(e);
      return -1;
    }
    int indice = -1;
    const bool lido =
        xlLerIndiceDescritor(r, saida != nullptr ? g_unix_fd_list_get_length(saida) : 0, indice, erro);
    g_variant_unref(r);
    const int fd = lido ? g_unix_fd_list_get(saida, indice, &e) : -1;
    if (saida != nullptr) g_object_unref(saida);
    if (lido && fd < 0) erro = "OpenPipeWireRemote sem descritor" + (e ? ": " + xaErroGio(e) : "");
    return fd;
  }

  bool xlMoverPonteiro(uint32_t fluxo, double x, double y) override {
    std::lock_guard<std::mutex> trava(mutexEntrada);
    const std::string s = xaSessaoComControle(ponteiro);
    return !s.empty() && xlNotificar("NotifyPointerMotionAbsolute",
                                     g_variant_new("(oa{sv}udd)", s.c_str(), nullptr, fluxo, x, y));
  }

  bool xlBotao(int codigo, bool pressionado) override {
    std::lock_guard<std::mutex> trava(mutexEntrada);
    const std::string s = xaSessaoComControle(ponteiro);
    return !s.empty() &&
           xlNotificar("NotifyPointerButton", g_variant_new("(oa{sv}iu)", s.c_str(), nullptr, codigo,
                                                            pressionado ? 1u : 0u));
  }

  bool xlRoda(int passos) override {
    std::lock_guard<std::mutex> trava(mutexEntrada);
    const std::string s = xaSessaoComControle(ponteiro);
    return !s.empty() && xlNotificar("NotifyPointerAxisDiscrete",
                                     g_variant_new("(oa{sv}ui)", s.c_str(), nullptr, 0u, passos));
  }

  bool xlTecla(uint32_t keysym, bool pressionada) override {
    std::lock_guard<std::mutex> trava(mutexEntrada);
    const std::string s = xaSessaoComControle(teclado);
    return !s.empty() &&
           xlNotificar("NotifyKeyboardKeysym",
                       g_variant_new("(oa{sv}iu)", s.c_str(), nullptr, static_cast<gint32>(keysym),
                                     pressionada ? 1u : 0u));
  }

  bool xlCodigoTecla(uint32_t codigoEvdev, bool pressionada) override {
    std::lock_guard<std::mutex> trava(mutexEntrada);
    const std::string s = xaSessaoComControle(teclado);
    return !s.empty() &&
           xlNotificar("NotifyKeyboardKeycode",
                       g_variant_new("(oa{sv}iu)", s.c_str(), nullptr,
                                     static_cast<gint32>(codigoEvdev), pressionada ? 1u : 0u));
  }

  void xInterromper() override {
    {
      std::lock_guard<std::mutex> trava(mutex);
      interrompida = true;
      encerrada = true;
    }
    mudou.notify_all();
  }

  void xFechar() override {
    std::string caminho;
    {
      std::lock_guard<std::mutex> trava(mutex);
      encerrada = true;
      iniciada = false;
      if (!fechadaNoPortal) caminho = sessao;
      fechadaNoPortal = true;
    }
    mudou.notify_all();
    if (caminho.empty()) return;
    GVariant* r = g_dbus_connection_call_sync(conexao, kDestino, caminho.c_str(),
                                              "org.freedesktop.portal.Session", "Close", nullptr,
                                              nullptr, G_DBUS_CALL_FLAGS_NONE, kLimiteChamadaMs,
                                              nullptr, nullptr);
    if (r != nullptr) g_variant_unref(r);
  }

 private:
  std::string xaToken() { return "suporte" + std::to_string(++contador); }

  // Ends the session after a failure of xlIniciar (closing it on the
  // portal's side when it exists there).
  bool xlFalhar(const std::string&) {
    xFechar();
    return false;
  }

  // Calls a method that answers through a Request, then waits for its
  // Response. `resultado` gets the results on success.
  bool xlPedido(const char* interface, const char* metodo, GVariant* parametros,
                const std::string& token, std::int64_t prazo, GVariant*& resultado,
                std::string& erro) {
    const std::string pedido =
        std::string(kObjeto) + "/request/" + remetente + "/" + token;
    GError* e = nullptr;
    GVariant* r = g_dbus_connection_call_sync(conexao, kDestino, kObjeto, interface, metodo,
                                              parametros, G_VARIANT_TYPE("(o)"),
                                              G_DBUS_CALL_FLAGS_NONE, kLimiteChamadaMs, nullptr, &e);
    if (r == nullptr) {
      erro = std::string(metodo) + ": " + xaErroGio(e);
      return false;
    }
    g_variant_unref(r);
    std::unique_lock<std::mutex> trava(mutex);
    const auto pronto = [&] { return respostas.count(pedido) != 0 || encerrada; };
    // The deadline is the clock's: the wait wakes at least every 50 ms to read it.
    while (!pronto()) {
      const std::int64_t falta = prazo - relogio.xnAgoraMs();
      if (falta <= 0) break;
      mudou.wait_for(trava, std::chrono::milliseconds(std::min<std::int64_t>(falta, 50)));
    }
    const bool respondeu = pronto();
    const auto it = respostas.find(pedido);
    if (it == respostas.end()) {
      erro = interrompida ? "pedido ao portal interrompido"
             : respondeu  ? kErroEncerrado
                          : std::string(metodo) + ": o portal não respondeu a tempo";
      return false;
    }
    const guint32 codigo = it->second.first;
    resultado = it->second.second;
    respostas.erase(it);
    if (codigo != 0) {
      g_variant_unref(resultado);
      resultado = nullptr;
      erro = codigo == 1 ? std::string(kErroRecusado)
                         : std::string(metodo) + ": o portal recusou o pedido";
      return false;
    }
    return true;
  }

  static void xAoResposta(GDBusConnection*, const gchar*, const gchar* caminho, const gchar*,
                          const gchar*, GVariant* parametros, gpointer dados) {
    auto* s = static_cast<SessaoPortalGio*>(dados);
    uint32_t codigo = 2;
    GVariant* resultados = nullptr;
    if (!xlLerRespostaPedido(parametros, codigo, resultados)) return;
    // (The signals' thread: nothing may leave it by an exception.)
    try {
      std::lock_guard<std::mutex> trava(s->mutex);
      auto& r = s->respostas[caminho];
      if (r.second != nullptr) g_variant_unref(r.second);
      r = {codigo, resultados};
    } catch (const std::exception&) {
      g_variant_unref(resultados);
      return;
    }
    s->mudou.notify_all();
  }

  static void xAoFechada(GDBusConnection*, const gchar*, const gchar* caminho, const gchar*,
                         const gchar*, GVariant*, gpointer dados) {
    auto* s = static_cast<SessaoPortalGio*>(dados);
    {
      std::lock_guard<std::mutex> trava(s->mutex);
      if (s->sessao == caminho) {
        s->encerrada = true;
        s->iniciada = false;
        s->fechadaNoPortal = true;
      } else {
        try {
          s->fechadaPeloPortal.insert(caminho);
        } catch (const std::exception&) {
        }
      }
    }
    s->mudou.notify_all();
  }

  std::string xaSessaoComControle(bool permitido) {
    std::lock_guard<std::mutex> trava(mutex);
    return iniciada && !encerrada && permitido ? sessao : std::string();
  }

  bool xlNotificar(const char* metodo, GVariant* parametros) {
    GError* e = nullptr;
    GVariant* r = g_dbus_connection_call_sync(conexao, kDestino, kObjeto, kRemota, metodo,
                                              parametros, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                              kLimiteChamadaMs, nullptr, &e);
    if (r == nullptr) {
      g_clear_error(&e);
      return false;
    }
    g_variant_unref(r);
    return true;
  }

  GDBusConnection* conexao;
  Relogio& relogio;
  std::string remetente;
  GMainContext* contexto = nullptr;
  GMainLoop* laco = nullptr;
  std::thread sinais;
  guint assinaturaResposta = 0;
  guint assinaturaFechada = 0;
  std::atomic<unsigned> contador{0};

  mutable std::mutex mutex;
  std::condition_variable mudou;
  std::map<std::string, std::pair<guint32, GVariant*>> respostas;
  std::set<std::string> fechadaPeloPortal;
  std::string sessao;
  std::vector<FluxoPortal> fluxos;
  bool teclado = false;
  bool ponteiro = false;
  bool iniciada = false;
  bool encerrada = false;
  bool interrompida = false;
  bool fechadaNoPortal = false;  // Close called (or not needed)
  std::mutex mutexEntrada;
};

}  // namespace

std::unique_ptr<SessaoPortal> xoCriarSessaoPortal(const std::string& endereco, std::string& erro,
                                                  Relogio& relogio) {
  GDBusConnection* c = xoConectarBarramentoSessao(endereco, erro);
  if (c == nullptr) return nullptr;
  return std::make_unique<SessaoPortalGio>(c, relogio);
}

bool xlPortalDisponivel(const std::string& endereco, std::string& erro) {
  GDBusConnection* c = xoConectarBarramentoSessao(endereco, erro);
  if (c == nullptr) return false;
  std::string e1, e2;
  const unsigned remota = xnVersao(c, kRemota, e1);
  const unsigned transmissao = remota >= 1 ? xnVersao(c, kTransmissao, e2) : 0;
  g_dbus_connection_close_sync(c, nullptr, nullptr);
  g_object_unref(c);
  if (remota < 1) {
    erro = "o portal da área de trabalho não oferece acesso remoto" + (e1.empty() ? "" : ": " + e1);
    return false;
  }
  if (transmissao < 4) {
    erro = "o portal da área de trabalho não oferece a transmissão da tela (versão 4)" +
           (e2.empty() ? "" : ": " + e2);
    return false;
  }
  return true;
}

}  // namespace vantor
