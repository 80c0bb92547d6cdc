// The icon as a StatusNotifierItem (libayatana-appindicator): the desktop's
// own panel draws it and its menu ("Abrir o Suporte", "Sair ..."). The
// picture is a PNG file in the program's folder, named through the item's
// icon theme path, since the panel runs in another process.

#include <libayatana-appindicator/app-indicator.h>
#include <wx/app.h>

#include "app/desktop/IconeBandejaSistema.h"
#include "base/Arquivos.h"
#include "base/Fabrica.h"
#include "dialogos/ThreadUi.h"

namespace vantor {

namespace {

constexpr const char* kNomeImagem = "suporte-vantor-bandeja";
constexpr int kLadoImagem = 64;

// What a menu item's handler reaches; its posting ends when the icon goes,
// since the menu may outlive it inside the library for a moment.
struct EstadoIndicador {
  PostagemUi postagem{wxTheApp};
  IconeBandeja::Acoes acoes;
};

struct AlvoItem {
  std::shared_ptr<EstadoIndicador> estado;
  bool sair = false;
};

void xAoItem(GtkMenuItem*, gpointer dados) {
  const AlvoItem& alvo = *static_cast<AlvoItem*>(dados);
  // Deferred: an action may destroy the icon and its menu.
  alvo.estado->postagem.xPostar([estado = alvo.estado, sair = alvo.sair] {
    const std::function<void()>& acao = sair ? estado->acoes.sair : estado->acoes.abrir;
    if (acao) acao();
  });
}

void xApagarAlvo(gpointer dados, GClosure*) { delete static_cast<AlvoItem*>(dados); }

GtkWidget* xoItem(const char* texto, const std::shared_ptr<EstadoIndicador>& estado, bool sair) {
  GtkWidget* item = gtk_menu_item_new_with_label(texto);
  g_signal_connect_data(item, "activate", G_CALLBACK(xAoItem), new AlvoItem{estado, sair},
                        xApagarAlvo, GConnectFlags(0));
  return item;
}

class IconeBandejaIndicador : public IconeBandeja {
 public:
  IconeBandejaIndicador(wxWindow* janela, AppIndicator* indicador,
                        std::shared_ptr<EstadoIndicador> estado)
      : janela(janela), indicador(indicador), estado(std::move(estado)) {}
  ~IconeBandejaIndicador() override {
    estado->postagem.xEncerrar();
    app_indicator_set_status(indicador, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicador);
  }

  void xMostrarBalao(const std::string& titulo, const std::string& texto) override {
    xMostrarAvisoBandeja(janela, titulo, texto);
  }

 private:
  wxWindow* janela;
  AppIndicator* indicador;
  std::shared_ptr<EstadoIndicador> estado;
};

}  // namespace

std::unique_ptr<IconeBandeja> xoCriarIconeIndicador(const PedidoIconeBandeja& pedido,
                                                    std::string& erro) {
  if (pedido.pasta.empty()) {
    erro = "sem pasta para a imagem do ícone";
    return nullptr;
  }
  const std::filesystem::path pasta = pedido.pasta / "bandeja";
  std::string falha;
  if (!xlCriarPastaRestrita(pasta, falha)) {
    erro = "pasta da imagem do ícone: " + falha;
    return nullptr;
  }
  const std::string png = xaPngIcone(pedido.fabrica, kLadoImagem);
  if (png.empty()) {
    erro = "não foi possível desenhar a imagem do ícone";
    return nullptr;
  }
  if (!xlGravarArquivoAtomico(pasta / (std::string(kNomeImagem) + ".png"), png, false, falha)) {
    erro = "imagem do ícone: " + falha;
    return nullptr;
  }

  auto estado = std::make_shared<EstadoIndicador>();
  estado->acoes = pedido.acoes;
  const std::string dica = xaDicaIconeBandeja(pedido.fabrica);
  // Made through its properties: the library's constructors are deprecated
  // since 0.5.93 (Debian 13), the properties are the same on every version.
  auto* indicador = static_cast<AppIndicator*>(g_object_new(
      APP_INDICATOR_TYPE, "id", xaIdentificadorApp().c_str(), "category", "ApplicationStatus",
      "icon-name", kNomeImagem, "icon-theme-path", pasta.c_str(), nullptr));
  if (indicador == nullptr) {
    erro = "não foi possível criar o indicador";
    return nullptr;
  }
  app_indicator_set_title(indicador, dica.c_str());
  app_indicator_set_icon_full(indicador, kNomeImagem, dica.c_str());
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), xoItem(kTextoAbrirBandeja, estado, false));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), xoItem(kTextoSairBandeja, estado, true));
  gtk_widget_show_all(menu);
  app_indicator_set_menu(indicador, GTK_MENU(menu));  // the indicator holds the menu
  app_indicator_set_status(indicador, APP_INDICATOR_STATUS_ACTIVE);
  return std::make_unique<IconeBandejaIndicador>(pedido.janela, indicador, std::move(estado));
}

}  // namespace vantor
