// An owner's calls on the GLib sequence against a stand-in service on a
// private bus: a method that never answers, one that echoes, and a signal.
// Time limits run on a clock the test moves.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "midia/linux/ChamadasGlib.h"
#include "testes/comum/BarramentoTeste.h"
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
  ServicoTeste& servico;
  GDBusConnection* conexao;
};

void xEsperarPendentes(ServicoTeste& servico, std::size_t n) {
  while (servico.xnPendentes() < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
  auto resposta = std::async(std::launch::async,
                             [&] { return cliente.xoChamar(chamadas, "Nunca", nullptr, &e); });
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
  auto doOutro = std::async(std::launch::async,
                            [&] { return cliente.xoChamar(outro, "Nunca", nullptr, &eOutro); });
  xEsperarPendentes(servico, 1);
  {
    ChamadasGlib chamadas(glib, relogio);
    GError* e = nullptr;
    auto resposta = std::async(std::launch::async,
                               [&] { return cliente.xoChamar(chamadas, "Nunca", nullptr, &e); });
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
  EXPECT_TRUE(chamadas.xlEsperar([&] { return contagem.sinais == 1; },
                                 relogio.xnAgoraMs() + 1));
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

}  // namespace
}  // namespace vantor
