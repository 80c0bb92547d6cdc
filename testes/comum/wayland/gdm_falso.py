#!/usr/bin/python3
# The display manager as GNOME Shell asks for it on the system bus: with
# none, the shell has no lock screen (org.gnome.ScreenSaver is missing). It
# answers the version and accepts the session's registration, nothing more.
import sys

from gi.repository import Gio, GLib

XML = '''
<node>
  <interface name="org.gnome.DisplayManager.Manager">
    <method name="RegisterSession">
      <arg name="details" type="a{sv}" direction="in"/>
    </method>
    <method name="RegisterDisplay">
      <arg name="details" type="a{ss}" direction="in"/>
    </method>
    <property name="Version" type="s" access="read"/>
  </interface>
</node>
'''


def chamada(_c, _remetente, _objeto, _interface, _metodo, _parametros, invocacao):
    invocacao.return_value(None)


def propriedade(_c, _remetente, _objeto, _interface, nome):
    return GLib.Variant('s', '43.0') if nome == 'Version' else None


barramento = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
no = Gio.DBusNodeInfo.new_for_xml(XML)
barramento.register_object('/org/gnome/DisplayManager/Manager', no.interfaces[0], chamada,
                           propriedade, None)
laco = GLib.MainLoop()


def adquirido(*_):
    print('pronto', flush=True)


def perdido(*_):
    print('o nome org.gnome.DisplayManager não foi obtido', flush=True)
    sys.exit(1)


Gio.bus_own_name_on_connection(barramento, 'org.gnome.DisplayManager', Gio.BusNameOwnerFlags.NONE,
                               adquirido, perdido)
laco.run()
