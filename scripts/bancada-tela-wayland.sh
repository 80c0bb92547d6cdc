#!/usr/bin/env bash
# The remote screen on X11 and on Wayland side by side (not a test): builds
# bancada_tela_wayland without sanitizers in build-bancada/, starts a headless
# GNOME Wayland desktop of its own (scripts/wayland-testes.sh) and runs the
# benchmark on a private Xvfb and on that desktop, printing both columns. Beside
# the program a reader of the compositor's own ScreenCast (sonda_compositor.py)
# watches the same monitor, so that what the program adds to the compositor's
# change → frame time is measured in the same run.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"

bash scripts/instalar-dependencias.sh
compilacao="$raiz/build-bancada"
cmake -S . -B "$compilacao" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUPORTE_TESTES=ON >/dev/null
cmake --build "$compilacao" --target bancada_tela_wayland

pasta=$(mktemp -d /tmp/bancada-tela-wayland-XXXXXX)
bash scripts/wayland-testes.sh "$pasta/bancada" >"$pasta/bancada.log" 2>&1 &
bancada=$!
sonda=""
trap 'kill $sonda "$bancada" 2>/dev/null || true; wait $sonda "$bancada" 2>/dev/null || true; rm -rf "$pasta"' EXIT
export SUPORTE_WAYLAND_DBUS="unix:path=$pasta/bancada/run/bus"
export SUPORTE_WAYLAND_DISPLAY=wayland-suporte
export SUPORTE_WAYLAND_RUNTIME="$pasta/bancada/run"
DBUS_SESSION_BUS_ADDRESS="$SUPORTE_WAYLAND_DBUS" XDG_RUNTIME_DIR="$SUPORTE_WAYLAND_RUNTIME" \
  /usr/bin/python3 testes/tela/wayland/bancada/sonda_compositor.py >"$pasta/sonda.jsonl" &
sonda=$!
export SUPORTE_BANCADA_SONDA="$pasta/sonda.jsonl"
# No sound server is wanted here.
export PULSE_SERVER="unix:$pasta/sem-servidor-de-som"
"$compilacao/testes/tela/wayland/bancada_tela_wayland"
