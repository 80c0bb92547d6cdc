# What the load benchmarks share (sourced, run as root): the program runs as
# an ordinary user as a customer runs it (no CAP_SYS_NICE, RLIMIT_NICE and
# RLIMIT_RTPRIO 0), either with RealtimeKit as a Debian desktop has it or
# with no way at all to raise a thread.
#
# With RealtimeKit: a private system bus (the system bus's policy, on a
# socket of our own), rtkit-daemon on it as Debian starts it, and in place of
# polkit a stand-in that answers every request as polkit answers the user of
# the active desktop session (RealtimeKit's actions are allowed to the
# active session; this bed has no logind session to be active). Without:
# the system bus address points at nothing.
#
#   usuario_fixar_nucleos "$0" "$@"  with SUPORTE_NUCLEOS_BANCADA set (a taskset
#                                    list, e.g. 2-7), runs the whole script again
#                                    on those cores only: the build, the load and
#                                    the benchmark (nproc then counts them); unset,
#                                    every core
#   usuario_preparar                 creates $usuario_bancada when missing
#   usuario_iniciar rtkit|nenhum     starts the private bus and rtkit-daemon (rtkit)
#   usuario_executar cmd...          runs cmd as the ordinary user
#   usuario_encerrar                 stops what usuario_iniciar started
usuario_bancada=suporte-bancada
usuario_pasta=""
usuario_pids=()
usuario_barramento=""

usuario_fixar_nucleos() {
  local nucleos=${SUPORTE_NUCLEOS_BANCADA:-}
  [ -n "$nucleos" ] && [ -z "${SUPORTE_NUCLEOS_FIXADOS:-}" ] || return 0
  taskset -c "$nucleos" true 2>/dev/null ||
    { echo "SUPORTE_NUCLEOS_BANCADA inválido: $nucleos" >&2; exit 2; }
  SUPORTE_NUCLEOS_FIXADOS=1 exec taskset -c "$nucleos" bash "$@"
}

# The cores this run may use, for the headings.
usuario_nucleos() {
  taskset -cp $$ | sed 's/.*: //'
}

usuario_preparar() {
  if ! id "$usuario_bancada" >/dev/null 2>&1; then
    useradd -m -s /usr/sbin/nologin "$usuario_bancada"
  fi
  usuario_pasta=$(mktemp -d /tmp/bancada-usuario.XXXXXX)
  chmod 755 "$usuario_pasta"
  mkdir -p "$usuario_pasta/tmp"
  chown "$usuario_bancada:" "$usuario_pasta/tmp"
  chmod 700 "$usuario_pasta/tmp"
}

usuario_iniciar() {
  local modo=$1
  usuario_barramento="unix:path=$usuario_pasta/nenhum_barramento"
  [ "$modo" = rtkit ] || return 0
  [ -x /usr/libexec/rtkit-daemon ] || { echo "rtkit-daemon ausente (pacote rtkit)" >&2; return 1; }
  local socket=$usuario_pasta/system_bus_socket
  cat >"$usuario_pasta/barramento.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus.Introspectable"/>
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus.Properties"/>
  </policy>
  <policy user="root">
    <allow own="org.freedesktop.PolicyKit1"/>
  </policy>
  <includedir>/usr/share/dbus-1/system.d</includedir>
</busconfig>
EOF
  dbus-daemon --config-file="$usuario_pasta/barramento.conf" --nofork --nopidfile \
    >"$usuario_pasta/barramento.log" 2>&1 &
  usuario_pids+=($!)
  for _ in $(seq 1 100); do
    [ -S "$socket" ] && break
    sleep 0.05
  done
  chmod 666 "$socket"
  usuario_barramento="unix:path=$socket"
  DBUS_SYSTEM_BUS_ADDRESS=$usuario_barramento /usr/bin/python3 -c '
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib
XML = """<node><interface name="org.freedesktop.PolicyKit1.Authority">
<method name="CheckAuthorization"><arg type="(sa{sv})" direction="in"/>
<arg type="s" direction="in"/><arg type="a{ss}" direction="in"/>
<arg type="u" direction="in"/><arg type="s" direction="in"/>
<arg type="(bba{ss})" direction="out"/></method></interface></node>"""
def chamada(con, remetente, objeto, interface, metodo, args, inv):
    inv.return_value(GLib.Variant("((bba{ss}))", ((True, False, {}),)))
bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
bus.register_object("/org/freedesktop/PolicyKit1/Authority",
                    Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], chamada, None, None)
Gio.bus_own_name_on_connection(bus, "org.freedesktop.PolicyKit1", 0, None, None)
GLib.MainLoop().run()
' >"$usuario_pasta/polkit.log" 2>&1 &
  usuario_pids+=($!)
  # rtkit-daemon sets its own RLIMIT_FSIZE to 0: it may write to no file.
  DBUS_SYSTEM_BUS_ADDRESS=$usuario_barramento /usr/libexec/rtkit-daemon >/dev/null 2>&1 &
  usuario_pids+=($!)
  local nome
  for nome in org.freedesktop.PolicyKit1 org.freedesktop.RealtimeKit1; do
    local ok=""
    for _ in $(seq 1 100); do
      if DBUS_SYSTEM_BUS_ADDRESS=$usuario_barramento gdbus call --system \
        --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$nome" 2>/dev/null | grep -q true; then
        ok=1
        break
      fi
      sleep 0.1
    done
    [ -n "$ok" ] || { echo "$nome não apareceu no barramento privado" >&2; return 1; }
  done
}

usuario_executar() {
  prlimit --nice=0:0 --rtprio=0:0 -- \
    setpriv --reuid="$usuario_bancada" --regid="$usuario_bancada" --init-groups \
    --inh-caps=-all --bounding-set=-all --no-new-privs -- \
    env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$(getent passwd "$usuario_bancada" | cut -d: -f6)" \
    TMPDIR="$usuario_pasta/tmp" DBUS_SYSTEM_BUS_ADDRESS="$usuario_barramento" LANG=C.UTF-8 "$@"
}

usuario_encerrar() {
  local i
  for ((i = ${#usuario_pids[@]} - 1; i >= 0; i--)); do
    kill "${usuario_pids[$i]}" 2>/dev/null || true
    wait "${usuario_pids[$i]}" 2>/dev/null || true
  done
  usuario_pids=()
  usuario_barramento=""
}

# Starts `stress-ng --cpu N` (none for 0) in the background for the whole
# run; its pid goes into `carga`, which the caller's clean-up stops.
usuario_carga() {
  carga=""
  [ "$1" -gt 0 ] || return 0
  stress-ng --cpu "$1" --timeout 1800s >/dev/null 2>&1 &
  carga=$!
  sleep 2
}

# The heading of one mode's run (rtkit or nenhum) under N CPU workers.
usuario_titulo() {
  echo "== usuário comum, $([ "$1" = rtkit ] && echo "com RealtimeKit" || echo "sem como elevar"), stress-ng --cpu $2, núcleos $(usuario_nucleos)"
}
