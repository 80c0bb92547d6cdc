// An owner's calls on the GLib sequence against a stand-in service on a
// private bus: a method that never answers, one that echoes, and a signal.
// Time limits run on a clock the test moves.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "midia/linux/ChamadasGlib.h"
#include "testes/comum/BarramentoTeste.h"
#include "testes/comum/Espera.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/RelogioTeste.h"

namespace vantor {
namespace {

using testes::BarramentoTeste;
using testes::RelogioTeste;

constexpr const char* kXml =
    "<node><interface name='teste.Servico'>"
    "<method name='Nunca'/>"
    "<method name='Eco'><arg type='s' direction='in'/><arg type='s' direction='out'/></method>"
    "<signal name='Sinal'/>"
    "</interface></node>";

// The service, on a sequence of its own: "Nunca" keeps its invocation (its
// answer comes at the end), "Eco" answers at once.
class ServicoTeste {
 public:
  ServicoTeste() {
    endereco = barramento.endereco;
    conexao = xoConectar();
    no = g_dbus_node_info_new_for_xml(kXml, nullptr);
    glib.xExecutar([this] {
      static const GDBusInterfaceVTable tabela = {&ServicoTeste::xAoMetodo, nullptr, nullptr, {}};
      registro = g_dbus_connection_register_object(conexao, "/teste", no->interfaces[0], &tabela,
                                                   this, nullptr, nullptr);
    });
    nome = g_dbus_connection_get_unique_name(conexao);
  }
  ~ServicoTeste() {
    glib.xExecutar([this] {
      for (GDBusMethodInvocation* i : pendentes) {
        g_dbus_method_invocation_return_dbus_error(i, "teste.Fim", "fim");
      }
      g_dbus_connection_unregister_object(conexao, registro);
    });
    g_dbus_connection_close_sync(conexao, nullptr, nullptr);
    g_object_unref(conexao);
    g_dbus_node_info_unref(no);
  }

  GDBusConnection* xoConectar() {
    return g_dbus_connection_new_for_address_sync(
        endereco.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
  }

  void xEmitir() {
    g_dbus_connection_emit_signal(conexao, nullptr, "/teste", "teste.Servico", "Sinal", nullptr,
                                  nullptr);
    g_dbus_connection_flush_sync(conexao, nullptr, nullptr);
  }

  // Calls that have come and not been answered.
  std::size_t xnPendentes() {
    std::size_t n = 0;
    glib.xExecutar([&] { n = pendentes.size(); });
    return n;
  }

  std::string endereco;
  std::string nome;

 private:
  static void xAoMetodo(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* metodo, GVariant* parametros, GDBusMethodInvocation* i,
                        gpointer dados) {
    auto* eu = static_cast<ServicoTeste*>(dados);
    if (std::string(metodo) == "Eco") {
      const gchar* texto = nullptr;
      g_variant_get(parametros, "(&s)", &texto);
      g_dbus_method_invocation_return_value(i, g_variant_new("(s)", texto));
    } else {
      eu->pendentes.push_back(i);
    }
  }

  SequenciaGlib glib;
  BarramentoTeste barramento;
  GDBusConnection* conexao = nullptr;
  GDBusNodeInfo* no = nullptr;
  guint registro = 0;
  std::vector<GDBusMethodInvocation*> pendentes;
};

struct Cliente {
  explicit Cliente(ServicoTeste& s) : servico(s), conexao(s.xoConectar()) {}
  ~Cliente() {
    g_dbus_connection_close_sync(conexao, nullptr, nullptr);
    g_object_unref(conexao);
  }
  GVariant* xoChamar(ChamadasGlib& chamadas, const char* metodo, GVariant* parametros,
                     GError** erro) {
    return chamadas.xoChamar(conexao, servico.nome.c_str(), "/teste", "teste.Servico", metodo,
                             parametros, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, erro);
  }
  // The same call, without parameters, from a thread of its own.
  std::future<GVariant*> xoChamarAoLado(ChamadasGlib& chamadas, const char* metodo, GError** erro) {
    return std::async(std::launch::async, [this, &chamadas, metodo, erro] {
      return xoChamar(chamadas, metodo, nullptr, erro);
    });
  }
  ServicoTeste& servico;
  GDBusConnection* conexao;
};

void xEsperarPendentes(ServicoTeste& servico, std::size_t n) {
  while (servico.xnPendentes() < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// What `futuro` brings, in at most 30 s; past that the test fails and the
// process ends (the call still waiting holds what the test would free).
template <typename T>
T xoEmTempo(std::future<T>& futuro, const char* oQue) {
  if (futuro.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << oQue << " esperou a sequência GLib parada";
    std::_Exit(1);
  }
  return futuro.get();
}

TEST(ChamadasGlib, RespostaChegaPelaSequencia) {
  ServicoTeste servico;
  Cliente cliente(servico);
  RelogioTeste relogio;
  ChamadasGlib chamadas(std::make_shared<SequenciaGlib>(), relogio);
  GError* e = nullptr;
  GVariant* r = cliente.xoChamar(chamadas, "Eco", g_variant_new("(s)", "olá"), &e);
  ASSERT_NE(r, nullptr) << e->message;
  const gchar* texto = nullptr;
  g_variant_get(r, "(&s)", &texto);
  EXPECT_STREQ(texto, "olá");
  g_variant_unref(r);
}

// The answer's time limit is the owner's clock: nothing ends the call while
// the clock stands still; once it passes the limit the call is cancelled and
// told as GIO's timeout.
TEST(ChamadasGlib, PrazoNoRelogioCancelaAChamada) {
  ServicoTeste servico;
  Cliente cliente(servico);
  RelogioTeste relogio;
  ChamadasGlib chamadas(std::make_shared<SequenciaGlib>(), relogio);
  GError* e = nullptr;
  auto resposta = cliente.xoChamarAoLado(chamadas, "Nunca", &e);
  xEsperarPendentes(servico, 1);
  relogio.xAvancar(4999);
  EXPECT_EQ(resposta.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  relogio.xAvancar(1);
  EXPECT_EQ(resposta.get(), nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(g_error_matches(e, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) << e->message;
  g_error_free(e);
  // The owner goes on: the next call is answered.
  GVariant* r = cliente.xoChamar(chamadas, "Eco", g_variant_new("(s)", "x"), nullptr);
  EXPECT_NE(r, nullptr);
  if (r != nullptr) g_variant_unref(r);
}

// The owner's end, with a call pending on another thread: the call returns
// cancelled, the end returns, and later calls fail at once. Another owner on
// the same sequence is not waited for.
TEST(ChamadasGlib, EncerrarComChamadaPendenteNaoTrava) {
  ServicoTeste servico;
  Cliente cliente(servico);
  RelogioTeste relogio;
  auto glib = std::make_shared<SequenciaGlib>();
  ChamadasGlib outro(glib, relogio);
  GError* eOutro = nullptr;
  auto doOutro = cliente.xoChamarAoLado(outro, "Nunca", &eOutro);
  xEsperarPendentes(servico, 1);
  {
    ChamadasGlib chamadas(glib, relogio);
    GError* e = nullptr;
    auto resposta = cliente.xoChamarAoLado(chamadas, "Nunca", &e);
    xEsperarPendentes(servico, 2);
    chamadas.xEncerrar();
    EXPECT_EQ(resposta.get(), nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED)) << e->message;
    g_clear_error(&e);
    EXPECT_EQ(cliente.xoChamar(chamadas, "Eco", g_variant_new("(s)", "x"), &e), nullptr);
    EXPECT_TRUE(g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED));
    g_clear_error(&e);
    EXPECT_EQ(chamadas.xnAssinar(cliente.conexao, nullptr, "teste.Servico", "Sinal", nullptr,
                                 nullptr, nullptr, nullptr),
              0u);
  }
  EXPECT_EQ(doOutro.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  outro.xEncerrar();
  EXPECT_EQ(doOutro.get(), nullptr);
  g_clear_error(&eOutro);
}

// A signal comes on the sequence's thread; once its subscription is
// cancelled, none comes any more.
TEST(ChamadasGlib, AssinaturaCanceladaNaoChamaMais) {
  ServicoTeste servico;
  Cliente cliente(servico);
  RelogioTeste relogio;
  ChamadasGlib chamadas(std::make_shared<SequenciaGlib>(), relogio);
  struct Contagem {
    ChamadasGlib* chamadas;
    int sinais = 0;
  } contagem{&chamadas};
  const guint assinatura = chamadas.xnAssinar(
      cliente.conexao, nullptr, "teste.Servico", "Sinal", "/teste", nullptr,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         gpointer dados) {
        auto* c = static_cast<Contagem*>(dados);
        std::lock_guard<std::mutex> t(c->chamadas->xoTrava());
        ++c->sinais;
        c->chamadas->xAvisar();
      },
      &contagem);
  ASSERT_NE(assinatura, 0u);
  // Subscribed on the bus once a call made after it was answered.
  GVariant* r = cliente.xoChamar(chamadas, "Eco", g_variant_new("(s)", "x"), nullptr);
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  servico.xEmitir();
  EXPECT_TRUE(chamadas.xlEsperar([&] { return contagem.sinais == 1; }, relogio.xnAgoraMs() + 1));
  chamadas.xCancelarAssinatura(cliente.conexao, assinatura);
  servico.xEmitir();
  // A call answered after the signal: the signal, had it been taken, came first.
  r = cliente.xoChamar(chamadas, "Eco", g_variant_new("(s)", "x"), nullptr);
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  std::lock_guard<std::mutex> t(chamadas.xoTrava());
  EXPECT_EQ(contagem.sinais, 1);
}

// A call made on the sequence's own thread, the only one that could bring
// its answer, fails at once and says why; the same owner's calls from
// another thread go on as before.
TEST(ChamadasGlib, ChamadaNaThreadDaSequenciaFalhaNaHora) {
  ServicoTeste servico;
  Cliente cliente(servico);
  RelogioTeste relogio;
  auto sequencia = std::make_shared<SequenciaGlib>();
  ChamadasGlib chamadas(sequencia, relogio);
  testes::MarcaLog marca;
  GError* e = nullptr;
  GVariant* r = nullptr;
  sequencia->xExecutar(
      [&] { r = cliente.xoChamar(chamadas, "Eco", g_variant_new("(s)", "olá"), &e); });
  EXPECT_EQ(r, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(g_error_matches(e, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) << e->message;
  g_clear_error(&e);
  EXPECT_EQ(marca.xnVezes("ChamadasGlib::xoChamar: recusado"), 1u) << marca.xaTexto();

  r = cliente.xoChamar(chamadas, "Eco", g_variant_new("(s)", "de novo"), &e);
  ASSERT_NE(r, nullptr) << e->message;
  g_variant_unref(r);
}

// A call made once the sequence stopped fails at once, says why and frees
// its parameters; a new sequence serves calls again, and refuses them the
// same way once it stopped in turn.
TEST(ChamadasGlib, ChamadaDepoisDaParadaFalhaNaHora) {
  ServicoTeste servico;
  Cliente cliente(servico);
  RelogioTeste relogio;
  for (int vez = 1; vez <= 2; ++vez) {
    SCOPED_TRACE(vez);
    auto glib = std::make_shared<SequenciaGlib>();
    ChamadasGlib chamadas(glib, relogio);
    GVariant* r = cliente.xoChamar(chamadas, "Eco", g_variant_new("(s)", "antes"), nullptr);
    ASSERT_NE(r, nullptr);
    g_variant_unref(r);
    glib->xParar();

    testes::MarcaLog marca;
    // The parameters tell when they are freed.
    static const char kDados[] = "depois";
    std::atomic<bool> liberados{false};
    GVariant* parametros = g_variant_new_from_data(
        G_VARIANT_TYPE("(s)"), kDados, sizeof kDados, TRUE,
        [](gpointer dados) { static_cast<std::atomic<bool>*>(dados)->store(true); }, &liberados);
    GError* e = nullptr;
    auto resposta = std::async(std::launch::async,
                               [&] { return cliente.xoChamar(chamadas, "Eco", parametros, &e); });
    EXPECT_EQ(xoEmTempo(resposta, "a chamada"), nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CLOSED)) << e->message;
    EXPECT_STREQ(e->message, "chamada D-Bus recusada: a sequência GLib já parou");
    g_clear_error(&e);
    EXPECT_TRUE(liberados);
    EXPECT_EQ(marca.xnVezes("ChamadasGlib::xoChamar: recusado, a sequência GLib já parou"), 1u)
        << marca.xaTexto();
  }
}

// A call still unanswered when the sequence stops: the stop cancels it and
// waits for GIO's callback, and the call fails saying why (nothing of it is
// left in a context nobody iterates: the leak check would tell). A wait for
// what only the sequence brings ends too.
TEST(ChamadasGlib, ParadaDaSequenciaTerminaAChamadaPendente) {
  ServicoTeste servico;
  Cliente cliente(servico);
  RelogioTeste relogio;
  auto glib = std::make_shared<SequenciaGlib>();
  ChamadasGlib chamadas(glib, relogio);
  GError* e = nullptr;
  auto resposta = cliente.xoChamarAoLado(chamadas, "Nunca", &e);
  xEsperarPendentes(servico, 1);
  auto espera = std::async(std::launch::async, [&] {
    return chamadas.xlEsperar([] { return false; }, ChamadasGlib::kSemPrazo);
  });
  glib->xParar();
  EXPECT_EQ(xoEmTempo(resposta, "a chamada"), nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CLOSED)) << e->message;
  EXPECT_STREQ(e->message, "a sequência GLib parou antes da resposta da chamada D-Bus");
  g_clear_error(&e);
  EXPECT_FALSE(xoEmTempo(espera, "a espera"));
}

// Calls made from several threads, over and over, while the sequence stops
// under them: each ends, answered or with the stop's error, whether its
// answer came before, during or after the stop (none waits for it, none is
// left in a context nobody iterates).
TEST(ChamadasGlib, ChamadasEmCursoNaParadaTerminamTodas) {
  ServicoTeste servico;
  Cliente cliente(servico);
  RelogioTeste relogio;
  auto glib = std::make_shared<SequenciaGlib>();
  ChamadasGlib chamadas(glib, relogio);
  std::atomic<int> respondidas{0};
  std::vector<std::future<std::string>> threads;
  for (int i = 0; i < 4; ++i) {
    threads.push_back(std::async(std::launch::async, [&]() -> std::string {
      for (;;) {
        GError* e = nullptr;
        GVariant* r = cliente.xoChamar(chamadas, "Eco", g_variant_new("(s)", "x"), &e);
        if (r != nullptr) {
          g_variant_unref(r);
          ++respondidas;
          continue;
        }
        const bool daParada = g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CLOSED);
        std::string texto = e->message;
        g_error_free(e);
        return daParada ? std::string() : texto;
      }
    }));
  }
  EXPECT_TRUE(testes::xlEsperar([&] { return respondidas >= 40; }, 30000));
  glib->xParar();
  for (auto& t : threads) EXPECT_EQ(xoEmTempo(t, "uma chamada"), "");
}

}  // namespace
}  // namespace vantor
