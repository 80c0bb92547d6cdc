/*
 * Drives one remote-desktop session of the desktop portal over a D-Bus connection of its own.
 * Starting goes through CreateSession, SelectDevices, SelectSources and Start in that order; each
 * sends a request and then waits until the Response signal for that request has been stored. The
 * signal handlers run on the GLib sequence's thread, share the session's state with the callers
 * under one lock and wake the waiting start. Once started, the PipeWire descriptor and the input
 * events go out as plain calls that name the session's path. Closing, interruption and the
 * portal's Closed signal each end the session for good.
 */
#include "tela/wayland/SessaoPortalGio.h"

#include "tela/wayland/RespostasPortal.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <set>

#include "base/Log.h"
#include "midia/linux/ChamadasGlib.h"
#include "tela/wayland/BarramentoGio.h"

namespace vantor {

namespace {

constexpr const char* kDestino = "org.freedesktop.portal.Desktop";
constexpr const char* kObjeto = "/org/freedesktop/portal/desktop";
constexpr const char* kRemota = "org.freedesktop.portal.RemoteDesktop";
constexpr const char* kTransmissao = "org.freedesktop.portal.ScreenCast";
// Limit of a single D-Bus call, 25 seconds. The user's time at the dialog does not count against
// it: that wait has the deadline given to xlIniciar.
constexpr int kLimiteChamadaMs = 25000;
constexpr const char* kErroInterrompido = "pedido ao portal interrompido";

// The version property of a portal interface; 0 when unknown.
unsigned xnVersao(ChamadasGlib& chamadas, GDBusConnection* c, const char* interface,
                  std::string& erro) {
  GError* e = nullptr;
  GVariant* r = chamadas.xoChamar(c, kDestino, kObjeto, "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", interface, "version"),
                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kLimiteChamadaMs,
                                  &e);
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

// Lock order: `mutexEntrada` first, then trava(). trava() is let go before each D-Bus call,
// because the handlers on the sequence's thread need it to deliver answers.
class SessaoPortalGio final : public SessaoPortal {
 public:
  SessaoPortalGio(GDBusConnection* c, std::shared_ptr<SequenciaGlib> glib, Relogio& relogio)
      : conexao(c),
        relogio(relogio),
        pedidos(std::make_unique<ChamadasGlib>(glib, relogio)),
        chamadas(std::make_unique<ChamadasGlib>(std::move(glib), relogio)) {
    const char* nome = g_dbus_connection_get_unique_name(conexao);
    // The portal builds request paths from the caller's unique name without its colon and with
    // dots turned into underscores: ":1.42" becomes "1_42". xlPedido relies on this to know the
    // path beforehand.
    remetente = nome != nullptr ? nome + 1 : "";
    for (char& ch : remetente) {
      if (ch == '.') ch = '_';
    }
    // The answers and the end of sessions come on the GLib sequence.
    assinaturaResposta = chamadas->xnAssinar(conexao, kDestino, "org.freedesktop.portal.Request",
                                             "Response", nullptr, nullptr,
                                             &SessaoPortalGio::xAoResposta, this);
    // Both subscriptions name no object path, so the handlers sort the signals by path themselves.
    // Being in place before the first request, they also catch an answer that overtakes the
    // method's own reply.
    assinaturaFechada = chamadas->xnAssinar(conexao, kDestino, "org.freedesktop.portal.Session",
                                            "Closed", nullptr, nullptr,
                                            &SessaoPortalGio::xAoFechada, this);
  }

  ~SessaoPortalGio() override {
    // Comes first, while `chamadas` still works: it sends Close for a session still open on the
    // portal's side.
    xFechar();
    // Cancelled on the sequence's thread: neither calls back from here on.
    chamadas->xCancelarAssinatura(conexao, assinaturaResposta);
    chamadas->xCancelarAssinatura(conexao, assinaturaFechada);
    // Nothing of this session is left pending on the sequence.
    pedidos->xEncerrar();
    chamadas->xEncerrar();
    // Answers that no xlPedido collected, for instance after its deadline, still hold a reference.
    // No lock is needed, as the handlers can no longer run.
    for (auto& r : respostas) {
      if (r.second.second != nullptr) g_variant_unref(r.second.second);
    }
    g_dbus_connection_close_sync(conexao, nullptr, nullptr);
    g_object_unref(conexao);
  }

  bool xlIniciar(const std::string& janelaPai, int limiteMs, std::string& erro) override {
    // One deadline for the waits of all four steps: with a limit of 120000 ms, 30000 ms spent on
    // the first three leave 90000 ms for the dialog.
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
      std::lock_guard<std::mutex> t(trava());
      sessao = caminho;
      // The Closed signal can arrive before the path is known here; xAoFechada then left it in
      // `fechadaPeloPortal`. Marking both flags ends the next wait at once and keeps xFechar from
      // calling Close on a session already gone.
      if (fechadaPeloPortal.count(sessao)) encerrada = fechadaNoPortal = true;
    }

    // Keyboard (1) and pointer (2).
    token = xaToken();
    // g_variant_new consumed the builder, so it must be initialised again before each step.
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
    // Held to the end, so a reader that takes the lock sees streams, permissions and `iniciada`
    // either all old or all new.
    std::lock_guard<std::mutex> t(trava());
    // The session may have ended after the answer came. xlFalhar must not be used here: xFechar
    // takes this same lock, which a std::mutex does not allow twice on one thread.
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
    std::lock_guard<std::mutex> t(trava());
    return iniciada ? fluxos : std::vector<FluxoPortal>{};
  }

  bool xlControlePermitido() const override {
    std::lock_guard<std::mutex> t(trava());
    return iniciada && (teclado || ponteiro);
  }

  bool xlEncerrada() const override {
    std::lock_guard<std::mutex> t(trava());
    return encerrada;
  }

  int xnAbrirPipeWire(std::string& erro) override {
    std::string caminho;
    {
      std::lock_guard<std::mutex> t(trava());
      if (!iniciada || encerrada) {
        erro = encerrada ? kErroEncerrado : "a sessão do portal não começou";
        return -1;
      }
      caminho = sessao;
    }
    GError* e = nullptr;
    // Descriptors travel beside the message: the reply's "h" is only an index into this list.
    GUnixFDList* saida = nullptr;
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    GVariant* r = chamadas->xoChamar(conexao, kDestino, kObjeto, kTransmissao, "OpenPipeWireRemote",
                                     g_variant_new("(oa{sv})", caminho.c_str(), &b),
                                     G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
                                     kLimiteChamadaMs, &e, &saida);
    if (r == nullptr) {
      erro = "OpenPipeWireRemote: " + xaErroGio(e);
      return -1;
    }
    int indice = -1;
    const bool lido =
        xlLerIndiceDescritor(r, saida != nullptr ? g_unix_fd_list_get_length(saida) : 0, indice, erro);
    g_variant_unref(r);
    // g_unix_fd_list_get duplicates the descriptor, so it outlives the list released next, and
    // whoever receives it must close it. A failed duplication gives -1 and sets `e`.
    const int fd = lido ? g_unix_fd_list_get(saida, indice, &e) : -1;
    if (saida != nullptr) g_object_unref(saida);
    if (lido && fd < 0) erro = "OpenPipeWireRemote sem descritor" + (e ? ": " + xaErroGio(e) : "");
    return fd;
  }

  bool xlMoverPonteiro(uint32_t fluxo, double x, double y) override {
    // Held through the whole call in each input method, so events from several threads go out one
    // after another, each call finished before the next begins.
    std::lock_guard<std::mutex> entrada(mutexEntrada);
    const std::string s = xaSessaoComControle(ponteiro);
    // Null for "a{sv}" makes an empty options dictionary. The && skips the call, and the building
    // of its arguments, when control is not granted or the session is over.
    return !s.empty() && xlNotificar("NotifyPointerMotionAbsolute",
                                     g_variant_new("(oa{sv}udd)", s.c_str(), nullptr, fluxo, x, y));
  }

  bool xlBotao(int codigo, bool pressionado) override {
    std::lock_guard<std::mutex> entrada(mutexEntrada);
    const std::string s = xaSessaoComControle(ponteiro);
    return !s.empty() &&
           xlNotificar("NotifyPointerButton", g_variant_new("(oa{sv}iu)", s.c_str(), nullptr, codigo,
                                                            pressionado ? 1u : 0u));
  }

  bool xlRoda(int passos) override {
    std::lock_guard<std::mutex> entrada(mutexEntrada);
    const std::string s = xaSessaoComControle(ponteiro);
    return !s.empty() && xlNotificar("NotifyPointerAxisDiscrete",
                                     g_variant_new("(oa{sv}ui)", s.c_str(), nullptr, 0u, passos));
  }

  bool xlTecla(uint32_t keysym, bool pressionada) override {
    std::lock_guard<std::mutex> entrada(mutexEntrada);
    const std::string s = xaSessaoComControle(teclado);
    return !s.empty() &&
           xlNotificar("NotifyKeyboardKeysym",
                       g_variant_new("(oa{sv}iu)", s.c_str(), nullptr, static_cast<gint32>(keysym),
                                     pressionada ? 1u : 0u));
  }

  bool xlCodigoTecla(uint32_t codigoEvdev, bool pressionada) override {
    std::lock_guard<std::mutex> entrada(mutexEntrada);
    const std::string s = xaSessaoComControle(teclado);
    return !s.empty() &&
           xlNotificar("NotifyKeyboardKeycode",
                       g_variant_new("(oa{sv}iu)", s.c_str(), nullptr,
                                     static_cast<gint32>(codigoEvdev), pressionada ? 1u : 0u));
  }

  // Cuts a start short from another thread. The flags are set before the wake-up, so xlPedido
  // finds them and reports the interruption rather than a D-Bus error. Close is not sent here:
  // that is left to xFechar, whose call goes through `chamadas`, which stays usable.
  void xInterromper() override {
    {
      std::lock_guard<std::mutex> t(trava());
      interrompida = true;
      encerrada = true;
    }
    // The start's call still unanswered is cancelled, its wait for the
    // portal's answer ends: xlIniciar returns at once.
    pedidos->xEncerrar();
  }

  // May be called repeatedly: the first call copies the path and sets `fechadaNoPortal`, so later
  // ones find nothing to close and return early. The same happens when the portal closed the
  // session itself.
  void xFechar() override {
    std::string caminho;
    {
      std::lock_guard<std::mutex> t(trava());
      encerrada = true;
      iniciada = false;
      if (!fechadaNoPortal) caminho = sessao;
      fechadaNoPortal = true;
    }
    pedidos->xAvisar();
    if (caminho.empty()) return;
    GVariant* r = chamadas->xoChamar(conexao, kDestino, caminho.c_str(),
                                     "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
                                     G_DBUS_CALL_FLAGS_NONE, kLimiteChamadaMs, nullptr);
    if (r != nullptr) g_variant_unref(r);
  }

 private:
  // The first token is "suporte1", the next "suporte2". Counting up keeps the request paths apart,
  // so a late answer to an old request cannot pass for a new one.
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
    // The path the portal will give this request, worked out before calling, for example
    // "/org/freedesktop/portal/desktop/request/1_42/suporte1". It is the key under which
    // xAoResposta stores the answer.
    const std::string pedido =
        std::string(kObjeto) + "/request/" + remetente + "/" + token;
    GError* e = nullptr;
    GVariant* r = pedidos->xoChamar(conexao, kDestino, kObjeto, interface, metodo, parametros,
                                    G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                                    kLimiteChamadaMs, &e);
    if (r == nullptr) {
      // An interruption also makes the call fail; the flag tells it from a failure of the portal,
      // so the caller gets the fitting reason.
      bool cortado = false;
      {
        std::lock_guard<std::mutex> t(trava());
        cortado = interrompida;
      }
      if (cortado) {
        g_clear_error(&e);
        erro = kErroInterrompido;
      } else {
        erro = std::string(metodo) + ": " + xaErroGio(e);
      }
      return false;
    }
    // This reply only confirms the request and carries its path, already known; the outcome comes
    // by signal.
    g_variant_unref(r);
    // The deadline is the clock's.
    pedidos->xlEsperar([&] { return respostas.count(pedido) != 0 || encerrada; }, prazo);
    std::lock_guard<std::mutex> t(trava());
    const bool respondeu = respostas.count(pedido) != 0 || encerrada;
    const auto it = respostas.find(pedido);
    // With nothing stored, `respondeu` can be true only through `encerrada`. Interruption is
    // reported first, then an ended session, then the deadline. An answer that did arrive is used
    // even if the session has ended since.
    if (it == respostas.end()) {
      erro = interrompida ? kErroInterrompido
             : respondeu  ? kErroEncerrado
                          : std::string(metodo) + ": o portal não respondeu a tempo";
      return false;
    }
    const guint32 codigo = it->second.first;
    // The reference passes from the map to the caller; erasing the entry keeps the destructor from
    // releasing it a second time.
    resultado = it->second.second;
    respostas.erase(it);
    if (codigo != 0) {
      g_variant_unref(resultado);
      resultado = nullptr;
      // 1: the customer said no. Any other answer ended the request without
      // her (KWin 6 without OpenGL compositing answers "Start" so after she
      // pressed "Share"): she and the attendant read what happened, the log
      // keeps the portal's own words.
      if (codigo == 1) {
        erro = kErroRecusado;
      } else {
        xLogAviso("portal: " + std::string(interface) + "." + metodo + " respondeu " +
                  std::to_string(codigo) + " (pedido terminado pela área de trabalho)");
        erro = "a área de trabalho não conseguiu compartilhar a tela";
      }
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
    // (The GLib sequence's thread: nothing may leave it by an exception.)
    try {
      std::lock_guard<std::mutex> t(s->trava());
      auto& r = s->respostas[caminho];
      if (r.second != nullptr) g_variant_unref(r.second);
      r = {codigo, resultados};
    } catch (const std::exception&) {
      // Only the steps before the map took the reference can throw, so it is still ours to
      // release.
      g_variant_unref(resultados);
      return;
    }
    s->pedidos->xAvisar();
  }

  static void xAoFechada(GDBusConnection*, const gchar*, const gchar* caminho, const gchar*,
                         const gchar*, GVariant*, gpointer dados) {
    auto* s = static_cast<SessaoPortalGio*>(dados);
    {
      std::lock_guard<std::mutex> t(s->trava());
      // Another path may be our own session, closed before xlIniciar read its path, so it is kept
      // for the check there.
      if (s->sessao == caminho) {
        s->encerrada = true;
        s->iniciada = false;
        // The session is gone on the portal's side: xFechar must not send Close to it.
        s->fechadaNoPortal = true;
      } else {
        try {
          s->fechadaPeloPortal.insert(caminho);
        } catch (const std::exception&) {
        }
      }
    }
    s->pedidos->xAvisar();
  }

  std::string xaSessaoComControle(bool permitido) {
    // An empty string means not allowed; the copy lets callers use the path after the lock is
    // gone.
    std::lock_guard<std::mutex> t(trava());
    return iniciada && !encerrada && permitido ? sessao : std::string();
  }

  bool xlNotificar(const char* metodo, GVariant* parametros) {
    GError* e = nullptr;
    // Waits for the reply, so true means the portal accepted the event, not merely that it was
    // sent.
    GVariant* r = chamadas->xoChamar(conexao, kDestino, kObjeto, kRemota, metodo, parametros,
                                     nullptr, G_DBUS_CALL_FLAGS_NONE, kLimiteChamadaMs, &e);
    if (r == nullptr) {
      g_clear_error(&e);
      return false;
    }
    g_variant_unref(r);
    return true;
  }

  // What the session's state is read and changed under (the signals' on
  // the sequence, the queries from any thread): the lock of the start's
  // waits, which the signals wake.
  std::mutex& trava() const { return pedidos->xoTrava(); }

  GDBusConnection* conexao;
  Relogio& relogio;
  // The start's calls and waits, which xInterromper cuts short; and the
  // session's other calls (input, the stream, the end), which last until
  // its destructor.
  const std::unique_ptr<ChamadasGlib> pedidos;
  // Must stay declared after `pedidos`: members are built in this order, and the constructor
  // copies `glib` into the first and moves it into the second.
  const std::unique_ptr<ChamadasGlib> chamadas;
  std::string remetente;
  guint assinaturaResposta = 0;
  guint assinaturaFechada = 0;
  std::atomic<unsigned> contador{0};

  // Under trava().
  std::map<std::string, std::pair<guint32, GVariant*>> respostas;
  std::set<std::string> fechadaPeloPortal;
  std::string sessao;
  std::vector<FluxoPortal> fluxos;
  bool teclado = false;
  bool ponteiro = false;
  bool iniciada = false;
  // Never goes back to false, so one object serves one session; a new start needs a new object.
  bool encerrada = false;
  bool interrompida = false;
  bool fechadaNoPortal = false;  // Close called (or not needed)
  std::mutex mutexEntrada;
};

}  // namespace

std::unique_ptr<SessaoPortal> xoCriarSessaoPortal(const std::string& endereco,
                                                  std::shared_ptr<SequenciaGlib> glib,
                                                  Relogio& relogio, std::string& erro) {
  GDBusConnection* c = xoConectarBarramentoSessao(endereco, erro);
  if (c == nullptr) return nullptr;
  return std::make_unique<SessaoPortalGio>(c, std::move(glib), relogio);
}

bool xlPortalDisponivel(const std::string& endereco, std::shared_ptr<SequenciaGlib> glib,
                        Relogio& relogio, std::string& erro) {
  GDBusConnection* c = xoConectarBarramentoSessao(endereco, erro);
  if (c == nullptr) return false;
  std::string e1, e2;
  unsigned remota = 0;
  unsigned transmissao = 0;
  {
    // Has its own scope so that it is destroyed before the connection it used is closed.
    ChamadasGlib chamadas(std::move(glib), relogio);
    remota = xnVersao(chamadas, c, kRemota, e1);
    transmissao = remota >= 1 ? xnVersao(chamadas, c, kTransmissao, e2) : 0;
  }
  g_dbus_connection_close_sync(c, nullptr, nullptr);
  g_object_unref(c);
  if (remota < 1) {
    erro = "o portal da área de trabalho não oferece acesso remoto" + (e1.empty() ? "" : ": " + e1);
    return false;
  }
  // Version 3 is refused, 4 passes. An unknown version is 0 and refused as well, with the query's
  // own reason added when there is one.
  if (transmissao < 4) {
    erro = "o portal da área de trabalho não oferece a transmissão da tela (versão 4)" +
           (e2.empty() ? "" : ": " + e2);
    return false;
  }
  return true;
}

}  // namespace vantor
