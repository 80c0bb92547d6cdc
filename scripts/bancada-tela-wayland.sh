#!/usr/bin/env bash
# The remote screen on X11 and on Wayland side by side (not a test): builds
# bancada_tela_wayland without sanitizers in build-bancada/, starts a headless
# GNOME Wayland desktop of its own (scripts/wayland-testes.sh) and runs the
# benchmark on a private Xvfb and on that desktop, printing both columns. In
# the same run a reader of the compositor's own ScreenCast (sonda_compositor.py,
# started by the benchmark) watches the same monitor, alone and then beside the
# share, so that what the program adds to the compositor's change → frame time
# is measured.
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
trap 'kill "$bancada" 2>/dev/null || true; wait "$bancada" 2>/dev/null || true; rm -rf "$pasta"' EXIT
export SUPORTE_WAYLAND_DBUS="unix:path=$pasta/bancada/run/bus"
export SUPORTE_WAYLAND_DISPLAY=wayland-suporte
export SUPORTE_WAYLAND_RUNTIME="$pasta/bancada/run"
# No sound server is wanted here.
export PULSE_SERVER="unix:$pasta/sem-servidor-de-som"
"$compilacao/testes/tela/wayland/bancada_tela_wayland"
