#!/usr/bin/env bash
# Builds the program and its tests on Debian 13 and runs the suites that need
# no desktop there: in a root of Debian 13 (scripts/raiz-debian.sh, with what
# the tests need), through scripts/testar.sh itself, which builds with every
# warning an error and starts the same test environment as on Debian 12
# (Xvfb displays with a tray host, the local support server, MariaDB, TURN, a
# PulseAudio per sound test) but no GNOME or KDE desktop: the tests that need
# one skip with the reason; the whole-program tests (label `programa`) and
# the desktop-bed tests (label `wayland`) are left out. Without the
# sanitizers unless SUPORTE_SANITIZADORES=ON (README.md says so; the
# README's own command, run in a Debian 13 root, builds with them).
#
#   bash scripts/testar-debian13.sh [--bancadas] [CTEST_REGEX]
#   bash scripts/testar-debian13.sh --sob-carga VEZES CTEST_REGEX
#   bash scripts/testar-debian13.sh --bancada-audio [SEGUNDOS] [VEZES]
#
# --bancadas: in the larger root with GNOME 48 and KDE Plasma 6.3 (set
# `bancadas`), the desktops started as on Debian 12 and their tests run too
# (what they showed on Debian 13: docs/testes.md); the whole-program tests
# stay out unless SUPORTE_EXCLUIR_ROTULOS says otherwise (empty: none).
# --sob-carga: the same build, then instead of the suites the tests that
# match, VEZES times under a CPU load of their own (scripts/sob-carga.sh
# there, with its summary).
# --bancada-audio: no suite; builds bancada_audio (Release, no sanitizers,
# in build-bancada/ of the copy) in the test root and runs it VEZES times
# (1), SEGUNDOS per latency run (12), as an ordinary user with no way to
# raise a thread (scripts/bancada-usuario.sh; the root has no RealtimeKit),
# the load average printed before and after each run (docs/bancadas.md: both
# releases side by side; on Debian 12 the same is
# `bash scripts/bancada-voz-carga.sh 0 SEGUNDOS nenhum`).
#
# The copy of the tree and its build live in build-debian13/ (kept between
# runs: the build is incremental, its compiler cache too). Needs root
# (mmdebstrap, chroot).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
[ "$(id -u)" -eq 0 ] || { echo "testar-debian13: precisa de root (mmdebstrap, chroot)" >&2; exit 1; }

conjunto=testes
audio=()
if [ "${1:-}" = --bancada-audio ]; then
  audio=("${2:-12}" "${3:-1}")
  [[ ${audio[0]} =~ ^[0-9]+$ && ${audio[1]} =~ ^[0-9]+$ ]] ||
    { echo "testar-debian13: número inválido" >&2; exit 2; }
  set --
fi
sem_bancadas=(SUPORTE_SEM_BANCADAS=1 SUPORTE_EXCLUIR_ROTULOS='programa|wayland')
sob_carga=()
if [ "${1:-}" = --sob-carga ]; then
  [[ ${2:-} =~ ^[0-9]+$ && -n ${3:-} ]] ||
    { echo "testar-debian13: --sob-carga VEZES REGEX" >&2; exit 2; }
  printf -v comando '%q ' env SOB_CARGA_DENTRO=1 bash /obra/suporte/scripts/sob-carga.sh -n "$2" "$3"
  sob_carga=(SUPORTE_COMANDO_TESTES="$comando")
  set --
fi
if [ "${1:-}" = --bancadas ]; then
  conjunto=bancadas
  sem_bancadas=(SUPORTE_EXCLUIR_ROTULOS="${SUPORTE_EXCLUIR_ROTULOS-programa}")
  shift
fi
base=$(bash scripts/raiz-debian.sh preparar 13 "$conjunto")
pasta=${SUPORTE_PASTA_DEBIAN13:-$raiz/build-debian13}
arvore=$pasta/arvore
mkdir -p "$arvore" "$pasta/ccache" "$pasta/camada"
# The files git tracks, as they are now (changes not yet committed included;
# nothing else of the checkout); what did not change keeps its time, so the
# build stays incremental.
# rsync's --delete does nothing with a list of files: what the tree no longer
# has (a file moved or removed) is taken out of the copy by the list itself.
lista=$(mktemp)
git -C "$raiz" ls-files -z --cached |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done >"$lista"
if rsync -a --from0 --files-from="$lista" ./ "$arvore/" 2>/dev/null; then
  (cd "$arvore" && find . \( -path ./build-testes -o -path ./build-bancada \) -prune -o \( -type f -o -type l \) -printf '%P\0' |
    sort -z | comm -z -23 - <(sort -z "$lista") | xargs -0 -r rm -f --)
else
  # Without rsync: the whole copy again (the build folder stays).
  find "$arvore" -mindepth 1 -maxdepth 1 ! -name build-testes ! -name build-bancada -exec rm -rf {} +
  tar --null -T "$lista" -cf - | tar -xf - -C "$arvore"
fi
rm -f "$lista"

filtro=()
[ -n "${1:-}" ] && filtro=(SUPORTE_FILTRO_TESTES="$1")
# The layer over the root is made anew at each run (the root as it was made);
# the tree and the compiler cache are bound in from this machine.
rm -rf "$pasta/camada"
if [ ${#audio[@]} -gt 0 ]; then
  exec bash scripts/raiz-debian.sh executar "$base" "$pasta/camada" \
    --montar "$arvore:/obra/suporte" --montar "$pasta/ccache:/ccache" -- \
    env CCACHE_DIR=/ccache CCACHE_BASEDIR=/obra CCACHE_NOHASHDIR=1 /bin/bash -c '
      set -euo pipefail
      cd /obra/suporte
      cmake -S . -B build-bancada -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUPORTE_TESTES=ON >/dev/null
      cmake --build build-bancada --target bancada_audio
      source scripts/bancada-usuario.sh
      trap "usuario_encerrar; rm -rf \"\$usuario_pasta\"" EXIT
      usuario_preparar
      usuario_iniciar nenhum
      usuario_titulo nenhum 0
      for _ in $(seq 1 "$2"); do
        echo "carga média antes: $(cut -d" " -f1-3 /proc/loadavg)"
        usuario_executar SUPORTE_PULSE_ELEVADO=0 build-bancada/testes/voz/bancada_audio "$1"
        echo "carga média depois: $(cut -d" " -f1-3 /proc/loadavg)"
      done' bancada-audio "${audio[@]}"
fi
exec bash scripts/raiz-debian.sh executar "$base" "$pasta/camada" \
  --montar "$arvore:/obra/suporte" --montar "$pasta/ccache:/ccache" -- \
  env CCACHE_DIR=/ccache CCACHE_BASEDIR=/obra CCACHE_NOHASHDIR=1 \
  SUPORTE_SEM_INSTALAR=1 "${sem_bancadas[@]}" \
  SUPORTE_SANITIZADORES="${SUPORTE_SANITIZADORES:-OFF}" SUPORTE_AVISOS_COMO_ERROS=1 \
  SUPORTE_COMPILACAO_LEVE="${SUPORTE_COMPILACAO_LEVE:-OFF}" SUPORTE_SEM_LISTA_NOMES=1 \
  ${SUPORTE_SO_COMPILAR:+SUPORTE_SO_COMPILAR=1} \
  "${filtro[@]}" "${sob_carga[@]}" \
  bash /obra/suporte/scripts/testar.sh
