#!/usr/bin/python3
"""A stand-in for the desktop portal (RemoteDesktop + ScreenCast) on the
session bus of $DBUS_SESSION_BUS_ADDRESS, answering each request at once with
the results a scenario gives, so that the program's reading of every reply
can be tried, bad replies included.

  portal_falso.py CENARIO REGISTRO

CENARIO is a JSON file: {"CreateSession": "<GVariant text of the results>",
"Start": "<GVariant text>", "codigoStart": 0 (1: the customer refused),
"Inhibit": the code of the desktop's answer to an Inhibit request (null: it
never answers), "semRetorno": a method whose call is never answered,
"semResposta": a method whose request never gets its Response, "fecharEm": a
method (with the session as its first argument) whose request gets no
Response: the portal closes the session instead, "sinais": true to send every
millisecond a Response and a Closed of requests and sessions nobody made};
an absent reply is a sound one (a session path, devices 3 and one stream,
Inhibit answered 0). Every
call is written to REGISTRO, one line each ("CreateSession", "Start",
"Close /org/...", "NotifyPointerMotionAbsolute", ...), SelectSources with a
second line of its options ("SelectSources types=1 multiple=True"); "pronto"
once the name is owned.
"""
import json
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.portal.RemoteDesktop">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="SelectDevices"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="Start"><arg type="o" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="NotifyPointerMotionAbsolute"><arg type="o"/><arg type="a{sv}"/><arg type="u"/><arg type="d"/><arg type="d"/></method>
    <method name="NotifyPointerButton"><arg type="o"/><arg type="a{sv}"/><arg type="i"/><arg type="u"/></method>
    <method name="NotifyPointerAxisDiscrete"><arg type="o"/><arg type="a{sv}"/><arg type="u"/><arg type="i"/></method>
    <method name="NotifyKeyboardKeysym"><arg type="o"/><arg type="a{sv}"/><arg type="i"/><arg type="u"/></method>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Inhibit">
    <method name="Inhibit"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.portal.ScreenCast">
    <method name="SelectSources"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="OpenPipeWireRemote"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="h" direction="out"/></method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""
XML_PEDIDO = """
<node>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
  </interface>
</node>
"""
XML_SESSAO = """
<node>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
  </interface>
</node>
"""

cenario = json.load(open(sys.argv[1]))
registro = open(sys.argv[2], "a", buffering=1)
no = Gio.DBusNodeInfo.new_for_xml(XML)
no_sessao = Gio.DBusNodeInfo.new_for_xml(XML_SESSAO)
no_pedido = Gio.DBusNodeInfo.new_for_xml(XML_PEDIDO)
sessoes = []
pedidos = []
# The calls held by "semRetorno".
retidas = []


def anotar(linha):
    registro.write(linha + "\n")


def pedido(conexao, remetente, opcoes):
    token = opcoes.get("handle_token", "t")
    return "/org/freedesktop/portal/desktop/request/%s/%s" % (remetente[1:].replace(".", "_"), token)


def responder(conexao, caminho, codigo, resultados):
    def emitir():
        conexao.emit_signal(None, caminho, "org.freedesktop.portal.Request", "Response",
                            GLib.Variant.new_tuple(GLib.Variant("u", codigo), resultados))
        return False
    GLib.idle_add(emitir)


def emitir_fechada(conexao, caminho):
    def emitir():
        conexao.emit_signal(None, caminho, "org.freedesktop.portal.Session", "Closed",
                            GLib.Variant("(a{sv})", ({},)))
        return False
    GLib.idle_add(emitir)


def ao_sessao(conexao, remetente, caminho, interface, metodo, parametros, chamada):
    anotar("Close " + caminho)
    chamada.return_value(None)


def ao_metodo(conexao, remetente, caminho, interface, metodo, parametros, chamada):
    anotar(metodo)
    if metodo.startswith("Notify"):
        chamada.return_value(None)
        return
    if metodo == "OpenPipeWireRemote":
        chamada.return_dbus_error("org.freedesktop.portal.Error.Failed", "sem PipeWire aqui")
        return
    args = parametros.unpack()
    opcoes = args[0] if metodo == "CreateSession" else args[-1]
    if metodo == "Inhibit":
        # The request stays until closed; the desktop's answer as the
        # scenario says (null: none ever comes).
        handle = pedido(conexao, remetente, opcoes)
        anotar("Inhibit %d %s" % (args[1], handle))
        if handle not in pedidos:
            pedidos.append(handle)
            conexao.register_object(handle, no_pedido.interfaces[0], ao_sessao, None, None)
        chamada.return_value(GLib.Variant("(o)", (handle,)))
        codigo = cenario.get("Inhibit", 0)
        if codigo is not None:
            responder(conexao, handle, codigo, GLib.Variant("a{sv}", {}))
        return
    if metodo == "SelectSources":
        anotar("SelectSources types=%s multiple=%s" % (opcoes.get("types"), opcoes.get("multiple")))
    if metodo == cenario.get("semRetorno"):
        retidas.append(chamada)
        return
    handle = pedido(conexao, remetente, opcoes)
    chamada.return_value(GLib.Variant("(o)", (handle,)))
    if metodo == cenario.get("semResposta"):
        return
    if metodo == cenario.get("fecharEm"):
        emitir_fechada(conexao, args[0])
        return
    codigo = 0
    if metodo == "CreateSession":
        caminho_sessao = "/org/freedesktop/portal/desktop/session/%s/%s" % (
            remetente[1:].replace(".", "_"), opcoes.get("session_handle_token", "s"))
        texto = cenario.get("CreateSession", "{'session_handle': <'%s'>}" % caminho_sessao)
        resultados = GLib.Variant.parse(GLib.VariantType("a{sv}"), texto, None, None)
        if caminho_sessao not in sessoes:
            sessoes.append(caminho_sessao)
            conexao.register_object(caminho_sessao, no_sessao.interfaces[0], ao_sessao, None, None)
    elif metodo == "Start":
        texto = cenario.get("Start", "{'devices': <uint32 3>, 'streams': <[(uint32 7, "
                            "{'size': <(1920, 1080)>})]>}")
        resultados = GLib.Variant.parse(GLib.VariantType("a{sv}"), texto, None, None)
        codigo = cenario.get("codigoStart", 0)
    else:
        resultados = GLib.Variant("a{sv}", {})
    responder(conexao, handle, codigo, resultados)


def ao_propriedade(conexao, remetente, caminho, interface, nome):
    return GLib.Variant("u", 1 if interface.endswith("RemoteDesktop") else 4)


def ao_barramento(conexao, nome):
    for interface in no.interfaces:
        conexao.register_object("/org/freedesktop/portal/desktop", interface, ao_metodo,
                                ao_propriedade, None)
    if cenario.get("sinais"):
        def inundar():
            conexao.emit_signal(None, "/org/freedesktop/portal/desktop/request/x/y",
                                "org.freedesktop.portal.Request", "Response",
                                GLib.Variant("(ua{sv})", (0, {})))
            conexao.emit_signal(None, "/org/freedesktop/portal/desktop/session/x/y",
                                "org.freedesktop.portal.Session", "Closed",
                                GLib.Variant("(a{sv})", ({},)))
            return True
        GLib.timeout_add(1, inundar)


def ao_nome(conexao, nome):
    anotar("pronto")


laco = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                 ao_barramento, ao_nome, lambda *a: laco.quit())
laco.run()
