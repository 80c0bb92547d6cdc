// A probe built into the test copy of the program (SuporteVantorTeste) only:
// when SUPORTE_SONDA names a Unix socket path, it listens there and answers
// one JSON line per request with one JSON line, so that a test in another
// process can read the windows a user sees (titles, controls, labels, texts)
// and press their buttons the way the window tests do (the toolkit's click
// event). Without the variable it does nothing. The work is done on the UI
// thread; a click is answered first and made afterwards, so a button that
// opens a modal box does not hold the answer back.
//
// Requests:
//   {"cmd": "janelas"}  -> {"ok": true, "janelas": [{"titulo", "visivel", "modal",
//                           "x", "y", "w", "h", "controles": [{"classe", "rotulo",
//                           "visivel", "habilitado", "foco", "valor"?, "x", "y", "w", "h"}]}]}
//                           ("foco": the control the toolkit gives the keys to)
//   {"cmd": "clicar", "janela": título, "rotulo": rótulo, "indice"?: n}
//                       -> {"ok": true} (the first (n-th) shown, enabled button with
//                           that exact label in the shown window with that title)
//   {"cmd": "menu", "janela": título, "rotulo": texto} -> the menu item of the
//                           window's menu bar with that text (no "&") is chosen
//   {"cmd": "escrever", "janela": título, "indice": n, "texto": t}
//                       -> the n-th shown text field of that window gets the text
//   {"cmd": "escolher", "janela": título, "indice": n, "item": i}
//                       -> the n-th shown choice/radio box gets item i (with its event)
//   {"cmd": "levantar", "janela": título} -> raises it
//   {"cmd": "foco", "janela": título} -> {"ok": true, "ativa": bool, "tipo": t, "texto"?: s}:
//                           whether the toolkit has that window as the active one and
//                           which of its native widgets holds the focus (GTK's type
//                           name, "" for none; an entry's text), also inside native
//                           boxes such as the file chooser
//   {"cmd": "ambiente", "nome": n} -> {"ok": true, "valor": text or null}: the
//                           variable as the programs it starts would inherit it
//   {"cmd": "cliquesIcone"} -> {"ok": true, "cliques": n}: the left-button presses
//                           that reached the notification-area icon's window (GTK's
//                           tray icon on an XEmbed tray host) so far, counted as GTK
//                           hands each to that window, before the program's own code

#include <gtk/gtk.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/module.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace {

using json = nlohmann::json;

std::string xaTexto(const wxString& texto) { return texto.utf8_string(); }

void xListarControles(wxWindow* janela, json& lista) {
  for (wxWindow* filho : janela->GetChildren()) {
    if (filho->IsTopLevel()) continue;
    json item;
    item["classe"] = xaTexto(filho->GetClassInfo()->GetClassName());
    item["rotulo"] = xaTexto(filho->GetLabel());
    item["visivel"] = filho->IsShownOnScreen();
    item["habilitado"] = filho->IsEnabled();
    item["foco"] = filho == wxWindow::FindFocus();
    if (auto* campo = dynamic_cast<wxTextCtrl*>(filho)) item["valor"] = xaTexto(campo->GetValue());
    if (auto* escolha = dynamic_cast<wxChoice*>(filho)) {
      item["valor"] = xaTexto(escolha->GetStringSelection());
    }
    if (auto* marca = dynamic_cast<wxCheckBox*>(filho)) item["marcado"] = marca->GetValue();
    const wxRect area = filho->GetScreenRect();
    item["x"] = area.x;
    item["y"] = area.y;
    item["w"] = area.width;
    item["h"] = area.height;
    lista.push_back(std::move(item));
    xListarControles(filho, lista);
  }
}

json xoJanelas() {
  json janelas = json::array();
  for (wxWindow* janela : wxTopLevelWindows) {
    auto* topo = dynamic_cast<wxTopLevelWindow*>(janela);
    if (topo == nullptr) continue;
    json item;
    item["titulo"] = xaTexto(topo->GetTitle());
    item["visivel"] = topo->IsShown();
    auto* dialogo = dynamic_cast<wxDialog*>(topo);
    item["modal"] = dialogo != nullptr && dialogo->IsModal();
    const wxRect area = topo->GetScreenRect();
    item["x"] = area.x;
    item["y"] = area.y;
    item["w"] = area.width;
    item["h"] = area.height;
    json controles = json::array();
    xListarControles(topo, controles);
    item["controles"] = std::move(controles);
    janelas.push_back(std::move(item));
  }
  return janelas;
}

wxTopLevelWindow* xoJanela(const std::string& titulo) {
  for (wxWindow* janela : wxTopLevelWindows) {
    auto* topo = dynamic_cast<wxTopLevelWindow*>(janela);
    if (topo != nullptr && topo->IsShown() && xaTexto(topo->GetTitle()) == titulo) return topo;
  }
  return nullptr;
}

template <typename Teste>
wxWindow* xoAchar(wxWindow* raiz, Teste teste) {
  for (wxWindow* filho : raiz->GetChildren()) {
    if (filho->IsTopLevel()) continue;
    if (teste(filho)) return filho;
    if (wxWindow* achado = xoAchar(filho, teste)) return achado;
  }
  return nullptr;
}

// The n-th shown window of type T under the window (depth first).
template <typename T>
T* xoEnesimo(wxWindow* raiz, int indice) {
  int visto = 0;
  wxWindow* achado = xoAchar(raiz, [&](wxWindow* w) {
    return dynamic_cast<T*>(w) != nullptr && w->IsShownOnScreen() && visto++ == indice;
  });
  return dynamic_cast<T*>(achado);
}

// Searched among GTK's own windows: a native box (the file chooser) is not
// one the toolkit above lists with its title.
json xoFoco(const std::string& titulo) {
  GtkWindow* nativa = nullptr;
  GList* janelas = gtk_window_list_toplevels();
  for (GList* i = janelas; i != nullptr && nativa == nullptr; i = i->next) {
    auto* janela = GTK_WINDOW(i->data);
    const char* seu = gtk_window_get_title(janela);
    if (gtk_widget_get_visible(GTK_WIDGET(janela)) && seu != nullptr && titulo == seu) {
      nativa = janela;
    }
  }
  g_list_free(janelas);
  if (nativa == nullptr) return {{"ok", false}, {"erro", "janela não encontrada"}};
  GtkWidget* foco = gtk_window_get_focus(nativa);
  json resposta = {{"ok", true},
                   {"ativa", gtk_window_is_active(nativa) != FALSE},
                   {"tipo", foco != nullptr ? G_OBJECT_TYPE_NAME(foco) : ""}};
  if (foco != nullptr && GTK_IS_ENTRY(foco))
    resposta["texto"] = gtk_entry_get_text(GTK_ENTRY(foco));
  return resposta;
}

void xClicar(wxWindow* botao) {
  if (auto* alternar = dynamic_cast<wxToggleButton*>(botao)) {
    alternar->SetValue(!alternar->GetValue());
    wxCommandEvent evento(wxEVT_TOGGLEBUTTON, botao->GetId());
    evento.SetEventObject(botao);
    evento.SetInt(alternar->GetValue() ? 1 : 0);
    botao->GetEventHandler()->ProcessEvent(evento);
    return;
  }
  if (auto* marca = dynamic_cast<wxCheckBox*>(botao)) {
    marca->SetValue(!marca->GetValue());
    wxCommandEvent evento(wxEVT_CHECKBOX, botao->GetId());
    evento.SetEventObject(botao);
    evento.SetInt(marca->GetValue() ? 1 : 0);
    botao->GetEventHandler()->ProcessEvent(evento);
    return;
  }
  if (auto* radio = dynamic_cast<wxRadioButton*>(botao)) {
    radio->SetValue(true);
    wxCommandEvent evento(wxEVT_RADIOBUTTON, botao->GetId());
    evento.SetEventObject(botao);
    evento.SetInt(1);
    botao->GetEventHandler()->ProcessEvent(evento);
    return;
  }
  wxCommandEvent evento(wxEVT_BUTTON, botao->GetId());
  evento.SetEventObject(botao);
  botao->GetEventHandler()->ProcessEvent(evento);
}

// The left-button presses GTK handed to the tray icon's window: told apart
// from a press the tray host took itself, or one that went nowhere.
int cliquesIcone = 0;

// On the UI thread, for every "button-press-event" of every widget.
gboolean xlAoPressionar(GSignalInvocationHint*, guint quantos, const GValue* valores, gpointer) {
  if (quantos < 2 || !G_VALUE_HOLDS_OBJECT(&valores[0])) return TRUE;
  auto* alvo = static_cast<GObject*>(g_value_get_object(&valores[0]));
  const auto* evento = static_cast<const GdkEventButton*>(g_value_get_boxed(&valores[1]));
  if (alvo != nullptr && std::string(G_OBJECT_TYPE_NAME(alvo)) == "GtkTrayIcon" &&
      evento != nullptr && evento->type == GDK_BUTTON_PRESS && evento->button == 1) {
    ++cliquesIcone;
  }
  return TRUE;  // stays for the next emission
}

// On the UI thread.
json xoAtender(const json& pedido) {
  const std::string cmd = pedido.value("cmd", "");
  if (cmd == "janelas") return {{"ok", true}, {"janelas", xoJanelas()}};
  if (cmd == "cliquesIcone") return {{"ok", true}, {"cliques", cliquesIcone}};
  if (cmd == "ambiente") {
    const char* valor = std::getenv(pedido.value("nome", "").c_str());
    return {{"ok", true}, {"valor", valor != nullptr ? json(valor) : json(nullptr)}};
  }
  if (cmd == "foco") return xoFoco(pedido.value("janela", ""));
  wxTopLevelWindow* janela = xoJanela(pedido.value("janela", ""));
  if (janela == nullptr) return {{"ok", false}, {"erro", "janela não encontrada"}};
  if (cmd == "levantar") {
    janela->Raise();
    return {{"ok", true}};
  }
  if (cmd == "clicar") {
    const wxString rotulo = wxString::FromUTF8(pedido.value("rotulo", ""));
    const int indice = pedido.value("indice", 0);
    int visto = 0;
    wxWindow* botao = xoAchar(janela, [&](wxWindow* w) {
      const bool clicavel = dynamic_cast<wxAnyButton*>(w) != nullptr ||
                            dynamic_cast<wxCheckBox*>(w) != nullptr ||
                            dynamic_cast<wxRadioButton*>(w) != nullptr;
      return clicavel && w->GetLabel() == rotulo && w->IsShownOnScreen() && w->IsEnabled() &&
             visto++ == indice;
    });
    if (botao == nullptr) return {{"ok", false}, {"erro", "botão não encontrado ou desabilitado"}};
    wxWeakRef<wxWindow> alvo(botao);
    wxTheApp->CallAfter([alvo] {
      if (alvo) xClicar(alvo.get());
    });
    return {{"ok", true}};
  }
  if (cmd == "menu") {
    auto* quadro = dynamic_cast<wxFrame*>(janela);
    wxMenuBar* barra = quadro != nullptr ? quadro->GetMenuBar() : nullptr;
    const wxString rotulo = wxString::FromUTF8(pedido.value("rotulo", ""));
    wxMenuItem* item = nullptr;
    for (std::size_t i = 0; barra != nullptr && item == nullptr && i < barra->GetMenuCount(); ++i) {
      for (wxMenuItem* candidato : barra->GetMenu(i)->GetMenuItems()) {
        if (candidato->GetItemLabelText() == rotulo && candidato->IsEnabled()) item = candidato;
      }
    }
    if (item == nullptr) return {{"ok", false}, {"erro", "item de menu não encontrado"}};
    const int id = item->GetId();
    wxWeakRef<wxTopLevelWindow> alvo(janela);
    wxTheApp->CallAfter([alvo, id] {
      if (!alvo) return;
      wxCommandEvent evento(wxEVT_MENU, id);
      evento.SetEventObject(alvo.get());
      alvo->GetEventHandler()->ProcessEvent(evento);
    });
    return {{"ok", true}};
  }
  const int indice = pedido.value("indice", 0);
  if (cmd == "escrever") {
    auto* campo = xoEnesimo<wxTextCtrl>(janela, indice);
    if (campo == nullptr) return {{"ok", false}, {"erro", "campo não encontrado"}};
    campo->SetFocus();
    campo->SetValue(wxString::FromUTF8(pedido.value("texto", "")));
    return {{"ok", true}};
  }
  if (cmd == "escolher") {
    const int item = pedido.value("item", 0);
    if (auto* escolha = xoEnesimo<wxChoice>(janela, indice)) {
      escolha->SetSelection(item);
      wxCommandEvent evento(wxEVT_CHOICE, escolha->GetId());
      evento.SetEventObject(escolha);
      evento.SetInt(item);
      escolha->GetEventHandler()->ProcessEvent(evento);
      return {{"ok", true}};
    }
    if (auto* caixa = xoEnesimo<wxRadioBox>(janela, indice)) {
      caixa->SetSelection(item);
      wxCommandEvent evento(wxEVT_RADIOBOX, caixa->GetId());
      evento.SetEventObject(caixa);
      evento.SetInt(item);
      caixa->GetEventHandler()->ProcessEvent(evento);
      return {{"ok", true}};
    }
    return {{"ok", false}, {"erro", "escolha não encontrada"}};
  }
  return {{"ok", false}, {"erro", "comando desconhecido"}};
}

class Sonda {
 public:
  explicit Sonda(const std::string& caminho) {
    soquete = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    if (soquete < 0 || caminho.size() >= sizeof(endereco.sun_path)) return;
    caminho.copy(endereco.sun_path, caminho.size());
    unlink(caminho.c_str());
    if (bind(soquete, reinterpret_cast<sockaddr*>(&endereco), sizeof(endereco)) != 0 ||
        listen(soquete, 4) != 0) {
      close(soquete);
      soquete = -1;
      return;
    }
    trabalhador = std::thread([this] { xServir(); });
  }
  ~Sonda() {
    parar = true;
    if (trabalhador.joinable()) trabalhador.join();
    if (soquete >= 0) close(soquete);
  }

 private:
  void xServir() {
    while (!parar) {
      pollfd pfd{soquete, POLLIN, 0};
      if (poll(&pfd, 1, 100) <= 0) continue;
      const int conexao = accept4(soquete, nullptr, nullptr, SOCK_CLOEXEC);
      if (conexao < 0) continue;
      xAtenderConexao(conexao);
      close(conexao);
    }
  }

  void xAtenderConexao(int conexao) {
    std::string pendente;
    while (!parar) {
      const std::size_t fim = pendente.find('\n');
      if (fim != std::string::npos) {
        const std::string linha = pendente.substr(0, fim);
        pendente.erase(0, fim + 1);
        const std::string resposta = xaResponder(linha) + "\n";
        std::size_t escrito = 0;
        while (escrito < resposta.size()) {
          const ssize_t n = write(conexao, resposta.data() + escrito, resposta.size() - escrito);
          if (n <= 0) return;
          escrito += static_cast<std::size_t>(n);
        }
        continue;
      }
      pollfd pfd{conexao, POLLIN, 0};
      if (poll(&pfd, 1, 100) <= 0) continue;
      char bloco[4096];
      const ssize_t n = read(conexao, bloco, sizeof(bloco));
      if (n <= 0) return;
      pendente.append(bloco, static_cast<std::size_t>(n));
    }
  }

  std::string xaResponder(const std::string& linha) {
    const json pedido = json::parse(linha, nullptr, false);
    if (!pedido.is_object()) return R"({"ok":false,"erro":"JSON inválido"})";
    auto promessa = std::make_shared<std::promise<std::string>>();
    std::future<std::string> resultado = promessa->get_future();
    wxTheApp->CallAfter([promessa, pedido] { promessa->set_value(xoAtender(pedido).dump()); });
    for (int i = 0; i < 300 && !parar; ++i) {
      if (resultado.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) {
        return resultado.get();
      }
    }
    return R"({"ok":false,"erro":"a interface não respondeu"})";
  }

  int soquete = -1;
  std::atomic<bool> parar{false};
  std::thread trabalhador;
};

class ModuloSonda : public wxModule {
 public:
  bool OnInit() override {
    const char* caminho = std::getenv("SUPORTE_SONDA");
    if (caminho != nullptr && *caminho != '\0') {
      sonda = std::make_unique<Sonda>(caminho);
      // The widget class is loaded for its signal to be found by name.
      gpointer classe = g_type_class_ref(GTK_TYPE_WIDGET);
      g_signal_add_emission_hook(g_signal_lookup("button-press-event", GTK_TYPE_WIDGET), 0,
                                 xlAoPressionar, nullptr, nullptr);
      g_type_class_unref(classe);
    }
    return true;
  }
  void OnExit() override { sonda.reset(); }

 private:
  std::unique_ptr<Sonda> sonda;
  wxDECLARE_DYNAMIC_CLASS(ModuloSonda);
};

wxIMPLEMENT_DYNAMIC_CLASS(ModuloSonda, wxModule);

}  // namespace
