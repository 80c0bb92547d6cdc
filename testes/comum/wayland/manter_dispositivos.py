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


def visao_geral():
    # (Taken as shown while the shell does not answer yet.)
    try:
        return bus.call_sync('org.gnome.Shell', '/org/gnome/Shell',
                             'org.freedesktop.DBus.Properties', 'Get',
                             GLib.Variant('(ss)', ('org.gnome.Shell', 'OverviewActive')), None,
                             0, -1, None).unpack()[0]
    except GLib.Error:
        return True


chamar('Start')
tecla(0xffe1)  # Shift
chamar('NotifyPointerMotionRelative', GLib.Variant('(dd)', (0.0, 0.0)))
# Escape until the overview is gone: the first keys of a new device may be
# lost (GNOME 48 with two monitors stayed in the overview, where no window
# gets the pointer).
prazo = time.monotonic() + 20
while True:
    time.sleep(0.5)
    if not visao_geral():
        break
    if time.monotonic() > prazo:
        print('a visão geral não fechou', flush=True)
        break
    tecla(0xff1b)  # Escape
print('mantendo', sessao, flush=True)
GLib.MainLoop().run()
