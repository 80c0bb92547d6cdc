#!/usr/bin/python3
"""The compositor alone, beside the program: reads the primary monitor through
mutter's own ScreenCast (org.gnome.Mutter.ScreenCast, no portal, no consent;
the pointer drawn in, as the program's share asks) into a GStreamer pipewiresrc and prints one JSON line per change of the
picture's centre colour, {"t": CLOCK_MONOTONIC seconds, "cor": "RRGGBB"}, as
the frame arrives. The benchmark sets each colour and reads these lines to
tell the compositor's own change → frame time from what the program adds.

Environment: DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR of the desktop.
Waits up to 300 s for mutter; ends on SIGTERM or when stdout closes."""
import json
import os
import sys
import time

import gi

gi.require_version("Gst", "1.0")
from gi.repository import Gio, GLib, Gst  # noqa: E402

SERVICO = "org.gnome.Mutter.ScreenCast"


def chamar(bus, caminho, interface, metodo, parametros):
    return bus.call_sync(SERVICO, caminho, interface, metodo, parametros, None,
                         Gio.DBusCallFlags.NONE, 10000, None)


def main():
    Gst.init(None)
    limite = time.monotonic() + 300
    while True:
        try:
            bus = Gio.DBusConnection.new_for_address_sync(
                os.environ["DBUS_SESSION_BUS_ADDRESS"],
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
            sessao = chamar(bus, "/org/gnome/Mutter/ScreenCast", SERVICO, "CreateSession",
                            GLib.Variant("(a{sv})", ({},))).unpack()[0]
            break
        except GLib.Error:
            if time.monotonic() > limite:
                print("sonda: o ScreenCast do mutter não respondeu", file=sys.stderr)
                return 1
            time.sleep(1)
    fluxo = chamar(bus, sessao, SERVICO + ".Session", "RecordMonitor",
                   GLib.Variant("(sa{sv})", ("", {"cursor-mode": GLib.Variant("u", 1)})))
    fluxo = fluxo.unpack()[0]
    laco = GLib.MainLoop()
    no = []

    def ao_fluxo(_c, _remetente, _caminho, _interface, _sinal, parametros):
        no.append(parametros.unpack()[0])
        laco.quit()

    bus.signal_subscribe(SERVICO, SERVICO + ".Stream", "PipeWireStreamAdded", fluxo, None,
                         Gio.DBusSignalFlags.NONE, ao_fluxo)
    chamar(bus, sessao, SERVICO + ".Session", "Start", None)
    GLib.timeout_add_seconds(30, laco.quit)
    laco.run()
    if not no:
        print("sonda: o fluxo do PipeWire não veio", file=sys.stderr)
        return 1
    pipeline = Gst.parse_launch(
        "pipewiresrc path=%d always-copy=true ! video/x-raw,format=BGRx ! "
        "appsink name=s sync=false max-buffers=1 drop=true emit-signals=true" % no[0])
    ultima = [None]

    def ao_quadro(sink):
        amostra = sink.emit("pull-sample")
        t = time.monotonic()
        s = amostra.get_caps().get_structure(0)
        largura, altura = s.get_value("width"), s.get_value("height")
        buffer = amostra.get_buffer()
        ok, mapa = buffer.map(Gst.MapFlags.READ)
        if ok:
            passo = len(mapa.data) // altura
            i = (altura // 2) * passo + (largura // 2) * 4
            b, g, r = mapa.data[i], mapa.data[i + 1], mapa.data[i + 2]
            buffer.unmap(mapa)
            cor = "%02X%02X%02X" % (r, g, b)
            if cor != ultima[0]:
                ultima[0] = cor
                try:
                    print(json.dumps({"t": t, "cor": cor}), flush=True)
                except BrokenPipeError:
                    laco.quit()
        return Gst.FlowReturn.OK

    pipeline.get_by_name("s").connect("new-sample", ao_quadro)
    pipeline.set_state(Gst.State.PLAYING)
    laco = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, lambda: laco.quit() or False)
    laco.run()
    pipeline.set_state(Gst.State.NULL)
    try:
        chamar(bus, sessao, SERVICO + ".Session", "Stop", None)
    except GLib.Error:
        pass  # the desktop ended first
    return 0


if __name__ == "__main__":
    sys.exit(main())
