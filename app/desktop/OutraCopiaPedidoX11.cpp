// The first copy's side of a second start: the request to show itself,
// a client message on its main window's X window, read by a GDK filter.

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/toplevel.h>

#include "app/desktop/OutraCopia.h"
#include "dialogos/ThreadUi.h"

namespace vantor {

namespace {

struct Ouvinte {
  explicit Ouvinte(wxTopLevelWindow& janela) : postagem(&janela) {}
  PostagemUi postagem;
  std::function<void()> aoPedido;
  Atom pedido = 0;
};

GdkFilterReturn xoFiltrar(GdkXEvent* bruto, GdkEvent*, gpointer dados) {
  const auto* evento = static_cast<const XEvent*>(bruto);
  auto* ouvinte = static_cast<Ouvinte*>(dados);
  if (evento->type != ClientMessage || evento->xclient.message_type != ouvinte->pedido) {
    return GDK_FILTER_CONTINUE;
  }
  // After this event's handling: the answer shows and raises the window.
  if (ouvinte->aoPedido) ouvinte->postagem.xPostar(ouvinte->aoPedido);
  return GDK_FILTER_REMOVE;
}

// The GDK window goes: its filters go with it, and so does the listener.
void xAoFimJanela(gpointer dados, GObject*) { delete static_cast<Ouvinte*>(dados); }

}  // namespace

void xOuvirPedidoMostrar(wxTopLevelWindow& janela, std::function<void()> aoPedido) {
  GtkWidget* widget = janela.GetHandle();
  if (widget == nullptr) return;
  gtk_widget_realize(widget);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return;
  auto* ouvinte = new Ouvinte(janela);
  ouvinte->aoPedido = std::move(aoPedido);
  ouvinte->pedido =
      gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(gdk), kPedidoMostrarJanela);
  gdk_window_add_filter(gdk, xoFiltrar, ouvinte);
  g_object_weak_ref(G_OBJECT(gdk), xAoFimJanela, ouvinte);
  // The window's destruction ends the posting: the GDK window, and with it
  // the listener, may go only later.
  janela.Bind(wxEVT_DESTROY,
              [&janela, postagem = ouvinte->postagem](wxWindowDestroyEvent& evento) mutable {
                evento.Skip();
                if (evento.GetEventObject() == &janela) postagem.xEncerrar();
              });
}

}  // namespace vantor
