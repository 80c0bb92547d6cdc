#!/usr/bin/python3
# Keeps a virtual keyboard and pointer alive in a headless mutter (a seat with
# no real devices loses its keyboard whenever the last virtual one goes away)
# and leaves the overview GNOME Shell starts in.
import time

from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
sessao = bus.call_sync('org.gnome.Mutter.RemoteDesktop', '/org/gnome/Mutter/RemoteDesktop',
                       'org.gnome.Mutter.RemoteDesktop', 'CreateSession', None, None, 0, -1,
                       None).unpack()[0]


def chamar(metodo, parametros=None):
    return bus.call_sync('org.gnome.Mutter.RemoteDesktop', sessao,
                         'org.gnome.Mutter.RemoteDesktop.Session', metodo, parametros, None, 0,
                         -1, None)


def tecla(keysym):
    chamar('NotifyKeyboardKeysym', GLib.Variant('(ub)', (keysym, True)))
    chamar('NotifyKeyboardKeysym', GLib.Variant('(ub)', (keysym, False)))


chamar('Start')
tecla(0xffe1)  # Shift
chamar('NotifyPointerMotionRelative', GLib.Variant('(dd)', (0.0, 0.0)))
time.sleep(0.5)
tecla(0xff1b)  # Escape: out of the overview
print('mantendo', sessao, flush=True)
GLib.MainLoop().run()
