#!/usr/bin/python3
# A native window that logs what it receives, one line each, to a file:
# "shown", "motion" (the first pointer motion only), "click X Y button N",
# "key NAME", "scroll DIRECTION", "text TEXT" (the entry's text after each
# change). args: title colour(#rrggbb) logfile [monitor]; maximised, or with
# a monitor's number (from 0) full screen on that monitor, and then "shown"
# only once it is there. A colour written into "<logfile>.cor" becomes the
# window's (looked at every 5 ms), logged as "cor COLOUR". With a file
# "<logfile>.ruido" holding "WIDTHxHEIGHT" when the window starts, a region
# that size, 320 px right and 200 px down from the window's corner, shows
# changing noise 20 times a second (a busy part of the screen, like a video):
# away from the points at 1/8 and 3/4 of the screen where a picture's colour
# is read.
import os
import sys

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk, GLib, Gtk

titulo, cor, arquivo = sys.argv[1], sys.argv[2], sys.argv[3]
log = open(arquivo, 'a', buffering=1)
janela = Gtk.Window(title=titulo)
janela.set_default_size(900, 700)
janela.move(0, 0)
css = Gtk.CssProvider()
css.load_from_data(('window { background: %s; }' % cor).encode())
Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css, 800)
caixa = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
campo = Gtk.Entry()
caixa.pack_start(Gtk.Label(label=titulo), True, True, 0)
caixa.pack_start(campo, False, False, 0)
try:
    with open(arquivo + '.ruido') as f:
        largura, altura = (int(v) for v in f.read().strip().split('x'))
except (OSError, ValueError):
    largura = altura = 0
if largura > 0 and altura > 0:
    gi.require_version('GdkPixbuf', '2.0')
    from gi.repository import GdkPixbuf
    sobre = Gtk.Overlay()
    sobre.add(caixa)
    ruido = Gtk.Image()
    ruido.set_halign(Gtk.Align.START)
    ruido.set_valign(Gtk.Align.START)
    ruido.set_margin_start(320)
    ruido.set_margin_top(200)
    sobre.add_overlay(ruido)
    janela.add(sobre)
    # A few pictures of noise made once, shown in turn: each differs from
    # the one before in every pixel.
    quadros_ruido = [GdkPixbuf.Pixbuf.new_from_bytes(
        GLib.Bytes.new(os.urandom(largura * altura * 3)), GdkPixbuf.Colorspace.RGB, False, 8,
        largura, altura, largura * 3) for _ in range(7)]
    vez_ruido = [0]

    def mudar_ruido():
        vez_ruido[0] = (vez_ruido[0] + 1) % len(quadros_ruido)
        ruido.set_from_pixbuf(quadros_ruido[vez_ruido[0]])
        return True

    mudar_ruido()
    GLib.timeout_add(50, mudar_ruido)
else:
    janela.add(caixa)
janela.add_events(Gdk.EventMask.BUTTON_PRESS_MASK | Gdk.EventMask.KEY_PRESS_MASK)


def tecla(_j, e):
    log.write('key %s\n' % Gdk.keyval_name(e.keyval))
    return False


def clique(_j, e):
    log.write('click %d %d button %d\n' % (e.x_root, e.y_root, e.button))
    return False


def rolar(_j, e):
    log.write('scroll %s\n' % e.direction.value_nick)
    return False


movido = []


def movimento(_j, _e):
    if not movido:
        movido.append(1)
        log.write('motion\n')
    return False


janela.add_events(Gdk.EventMask.SCROLL_MASK | Gdk.EventMask.POINTER_MOTION_MASK)
janela.connect('motion-notify-event', movimento)
janela.connect('key-press-event', tecla)
janela.connect('button-press-event', clique)
janela.connect('scroll-event', rolar)
campo.connect('changed', lambda c: log.write('text %s\n' % c.get_text()))
janela.connect('destroy', Gtk.main_quit)
janela.show_all()
monitor = int(sys.argv[4]) if len(sys.argv) > 4 else None
if monitor is None:
    janela.maximize()
else:
    janela.fullscreen_on_monitor(Gdk.Screen.get_default(), monitor)


def mostrar():
    log.write('shown %s\n' % type(Gdk.Display.get_default()).__name__)


verificacoes = [0]


def no_monitor():
    # Polled until the window is full screen on the monitor asked for (GDK's
    # monitor of a Wayland window is the output its surface entered; no
    # signal tells of it): then "shown". False ends the polling.
    exibicao = Gdk.Display.get_default()
    janela_gdk = janela.get_window()
    if janela_gdk is None or not janela_gdk.get_state() & Gdk.WindowState.FULLSCREEN:
        return True
    if exibicao.get_monitor_at_window(janela_gdk) == exibicao.get_monitor(monitor):
        mostrar()
        return False
    # mutter 48 gives a window asked full screen on a monitor before it was
    # first placed that monitor's size but leaves it on the primary one; the
    # window, once placed, asked again moves there (once a second at most).
    if verificacoes[0] % 10 == 0:
        janela.fullscreen_on_monitor(Gdk.Screen.get_default(), monitor)
    verificacoes[0] += 1
    return True


def mostrada(*_):
    if monitor is None:
        mostrar()
    elif no_monitor():
        GLib.timeout_add(100, no_monitor)
    return False


janela.connect('map-event', mostrada)
arquivo_cor = arquivo + '.cor'
cor_atual = [cor]


def nova_cor():
    try:
        with open(arquivo_cor) as f:
            pedida = f.read().strip()
    except OSError:
        return True
    if pedida and pedida != cor_atual[0]:
        cor_atual[0] = pedida
        css.load_from_data(('window { background: %s; }' % pedida).encode())
        log.write('cor %s\n' % pedida)
    return True


GLib.timeout_add(5, nova_cor)
Gtk.main()
