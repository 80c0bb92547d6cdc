# What the test desktops (scripts/wayland-testes.sh, scripts/kde-testes.sh)
# share, sourced with $pasta (their folder) and $nome_bancada set: the
# folder made anew (run/, logs/, home/), the state file, and on SIGTERM the
# stop of everything started (the pids in $pids, newest first).
run=$pasta/run
logs=$pasta/logs
rm -rf "$pasta"
mkdir -p "$run" "$logs" "$pasta/home"
chmod 700 "$run"
pids=()

estado() { printf '%s\n' "$1" >"$pasta/estado.tmp" && mv "$pasta/estado.tmp" "$pasta/estado"; }
encerrar() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  for p in "${pids[@]}"; do
    for _ in $(seq 1 50); do
      kill -0 "$p" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$p" 2>/dev/null || true
  done
  exit 0
}
trap encerrar TERM INT HUP
ausente() {
  estado "ausente: $1"
  echo "bancada $nome_bancada ausente: $1" >&2
  # Stays until stopped, so that the caller's stop finds it.
  while :; do sleep 1; done
}
