#!/usr/bin/python3
# org.freedesktop.ScreenSaver on a session bus (its address the first
# argument, else this session's), as X11 desktops and the desktop portal's
# GTK backend use it: records each Inhibit and UnInhibit, one line each on
# stdout ("inibir <cookie> <application> | <reason>", "liberar <cookie>"),
# after "pronto" once it owns the name. --recusar answers Inhibit with an
# error.
import sys

from gi.repository import Gio, GLib

XML = '''
<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="Inhibit">
      <arg name="application_name" type="s" direction="in"/>
      <arg name="reason_for_inhibit" type="s" direction="in"/>
      <arg name="cookie" type="u" direction="out"/>
    </method>
    <method name="UnInhibit">
      <arg name="cookie" type="u" direction="in"/>
    </method>
    <method name="GetActive">
      <arg type="b" direction="out"/>
    </method>
    <signal name="ActiveChanged">
      <arg type="b"/>
    </signal>
  </interface>
</node>
'''

argumentos = [a for a in sys.argv[1:] if not a.startswith('--')]
recusar = '--recusar' in sys.argv
if argumentos:
    barramento = Gio.DBusConnection.new_for_address_sync(
        argumentos[0], Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
else:
    barramento = Gio.bus_get_sync(Gio.BusType.SESSION, None)
proximo = [41]


def chamada(_c, _remetente, _objeto, _interface, metodo, parametros, invocacao):
    if metodo == 'Inhibit':
        if recusar:
            invocacao.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied', 'recusado')
            return
        app, motivo = parametros.unpack()
        proximo[0] += 1
        print('inibir %d %s | %s' % (proximo[0], app, motivo), flush=True)
        invocacao.return_value(GLib.Variant('(u)', (proximo[0],)))
    elif metodo == 'UnInhibit':
        print('liberar %d' % parametros.unpack()[0], flush=True)
        invocacao.return_value(None)
    else:
        invocacao.return_value(GLib.Variant('(b)', (False,)))


no = Gio.DBusNodeInfo.new_for_xml(XML)
for objeto in ('/org/freedesktop/ScreenSaver', '/ScreenSaver'):
    barramento.register_object(objeto, no.interfaces[0], chamada, None, None)


def perdido(*_):
    print('o nome org.freedesktop.ScreenSaver não foi obtido', flush=True)
    sys.exit(1)


Gio.bus_own_name_on_connection(barramento, 'org.freedesktop.ScreenSaver', Gio.BusNameOwnerFlags.NONE,
                               lambda *_: print('pronto', flush=True), perdido)
GLib.MainLoop().run()
