#!/usr/bin/python3
# The screen benchmark's scene, the same on X11 and on Wayland: a full-screen
# window of text scrolling 15 times a second. Commands on stdin, one a line:
# "cor RRGGBB" hides the text and turns the window that colour; "texto"
# scrolls again. Prints "pronto" once the window is shown.
import sys

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk, GLib, Gtk

LINHA = ('O atendente vê a tela e ajuda a configurar o sistema: cadastro, relatórios, '
         'backup, 0123456789 ')
estado = {'passo': 0, 'cor': None}

janela = Gtk.Window(title='Cena da bancada')
texto = Gtk.Label(xalign=0, yalign=0)
janela.add(texto)
css = Gtk.CssProvider()
Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css, 800)


def pintar():
    fundo = estado['cor'] or 'ffffff'
    css.load_from_data(('window { background: #%s; } label { color: black; '
                        'font: 11px monospace; }' % fundo).encode())


def passo():
    if estado['cor'] is None:
        estado['passo'] += 1
        p = estado['passo']
        linhas = []
        for i in range(80):
            n = (i + p // 5) % len(LINHA)
            linhas.append((LINHA[n:] + LINHA + LINHA)[:240])
        texto.set_text('\n'.join(linhas))
    return True


def comando(fonte, _condicao):
    linha = fonte.readline()
    if not linha:
        Gtk.main_quit()
        return False
    partes = linha.split()
    if partes and partes[0] == 'cor':
        estado['cor'] = partes[1]
        texto.hide()
    elif partes and partes[0] == 'texto':
        estado['cor'] = None
        texto.show()
    pintar()
    return True


def mostrada(*_):
    print('pronto', flush=True)
    return False


pintar()
passo()
janela.connect('map-event', mostrada)
janela.connect('destroy', Gtk.main_quit)
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, comando)
GLib.timeout_add(66, passo)
janela.fullscreen()
janela.show_all()
Gtk.main()
