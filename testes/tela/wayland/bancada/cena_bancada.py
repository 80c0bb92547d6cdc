#!/usr/bin/python3
# The screen benchmark's scene, the same on X11 and on Wayland: a full-screen
# window of text scrolling 15 times a second. Commands on stdin, one a line:
# "cor RRGGBB" stops the text and fills the window with that colour; "texto"
# scrolls again. Prints "pronto" once the window is shown.
import sys

import gi

gi.require_version('Gtk', '3.0')
from gi.repository import GLib, Gtk

LINHA = ('O atendente vê a tela e ajuda a configurar o sistema: cadastro, relatórios, '
         'backup, 0123456789 ')
estado = {'passo': 0, 'cor': None}

janela = Gtk.Window(title='Cena da bancada')
area = Gtk.DrawingArea()
janela.add(area)


def desenhar(_w, cr):
    cor = estado['cor']
    if cor is not None:
        cr.set_source_rgb(*cor)
        cr.paint()
        return False
    cr.set_source_rgb(1, 1, 1)
    cr.paint()
    cr.set_source_rgb(0, 0, 0)
    cr.select_font_face('monospace')
    cr.set_font_size(13)
    passo = estado['passo']
    altura = area.get_allocated_height()
    y = 14 - (passo * 3) % 16
    while y < altura:
        n = (y // 16 + passo // 5) % len(LINHA)
        cr.move_to(4, y)
        cr.show_text((LINHA[n:] + LINHA + LINHA)[:300])
        y += 16
    return False


def passo():
    if estado['cor'] is None:
        estado['passo'] += 1
        area.queue_draw()
    return True


def comando(fonte, _condicao):
    linha = fonte.readline()
    if not linha:
        Gtk.main_quit()
        return False
    partes = linha.split()
    if partes and partes[0] == 'cor':
        v = int(partes[1], 16)
        estado['cor'] = ((v >> 16) / 255, ((v >> 8) & 0xFF) / 255, (v & 0xFF) / 255)
    elif partes and partes[0] == 'texto':
        estado['cor'] = None
    area.queue_draw()
    return True


def mostrada(*_):
    print('pronto', flush=True)
    return False


area.connect('draw', desenhar)
janela.connect('map-event', mostrada)
janela.connect('destroy', Gtk.main_quit)
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, comando)
GLib.timeout_add(66, passo)
janela.fullscreen()
janela.show_all()
Gtk.main()
