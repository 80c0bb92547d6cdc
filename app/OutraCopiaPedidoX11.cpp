// The first copy's side of a second start: the request to show itself,
// a client message on its main window's X window, read by a GDK filter.

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "app/OutraCopia.h"

namespace vantor {

namespace {

struct Ouvinte {
  wxWeakRef<wxTopLevelWindow> janela;
  std::function<void()> aoPedido;
  Atom pedido = 0;
};

GdkFilterReturn xoFiltrar(GdkXEvent* bruto, GdkEvent*, gpointer dados) {
  const auto* evento = static_cast<const XEvent*>(bruto);
  auto* ouvinte = static_cast<Ouvinte*>(dados);
  if (evento->type != ClientMessage || evento->xclient.message_type != ouvinte->pedido) {
    return GDK_FILTER_CONTINUE;
  }
  if (ouvinte->janela) {
    // After this event's handling: the answer shows and raises the window.
    ouvinte->janela->CallAfter([janela = ouvinte->janela, acao = ouvinte->aoPedido] {
      if (janela && acao) acao();
    });
  }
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
  auto* ouvinte = new Ouvinte;
  ouvinte->janela = &janela;
  ouvinte->aoPedido = std::move(aoPedido);
  ouvinte->pedido =
      gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(gdk), kPedidoMostrarJanela);
  gdk_window_add_filter(gdk, xoFiltrar, ouvinte);
  g_object_weak_ref(G_OBJECT(gdk), xAoFimJanela, ouvinte);
}

}  // namespace vantor
