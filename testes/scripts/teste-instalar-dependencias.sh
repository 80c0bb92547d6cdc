#!/usr/bin/env bash
# scripts/instalar-dependencias.sh while another program holds apt's locks,
# against the real apt-get and dpkg-query pointed at a private root
# (APT_CONFIG, DPKG_ADMINDIR): no package source, nothing installed there, so
# every package is "missing", nothing is downloaded and nothing of the
# machine is touched. The locks are held as apt holds them (fcntl).
#   1. The lists' lock, then dpkg's, each held for a few seconds: the script
#      says it waits, waits for both, and apt goes on to the packages (which
#      it cannot find here) without a lock error.
#   2. The lists' lock held past SUPORTE_ESPERA_APT: the script gives up at
#      the limit with a clear message, before the lock is let go.
#   3. The lists' lock taken between the script's look and apt's (another
#      apt starting at that moment; apt-get update takes no lock in this
#      root, so an apt-get in front of the real one fails as apt does there):
#      apt's lock errors are not shown, the script says it waits, and goes
#      on once the lock is let go.
#   4. A lock file apt cannot open (held by nobody): after a few tries the
#      script fails with apt's own message.
#   5. While apt installs, a policy-rc.d forbids starting services, and it
#      goes after; a policy the machine has of its own stays as it was.
set -uo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
r=$(mktemp -d)
segurador=""
trap '[ -z "$segurador" ] || kill "$segurador" 2>/dev/null
  [ ! -s "$r/corrida.pid" ] || kill "$(cat "$r/corrida.pid")" 2>/dev/null
  rm -rf "$r"' EXIT

falhas=0
falhar() { echo "FALHOU: $*" >&2; falhas=$((falhas + 1)); }

mkdir -p "$r/var/lib/apt/lists/partial" "$r/var/lib/dpkg" "$r/var/cache/apt/archives/partial" \
  "$r/etc/apt/apt.conf.d" "$r/etc/apt/sources.list.d" "$r/etc/apt/preferences.d" \
  "$r/etc/apt/trusted.gpg.d" "$r/log" "$r/bin"
touch "$r/var/lib/dpkg/status" "$r/etc/apt/sources.list" "$r/var/lib/apt/lists/lock" \
  "$r/var/lib/dpkg/lock-frontend" "$r/var/lib/dpkg/lock"
cat >"$r/apt.conf" <<FIM
Dir::State "$r/var/lib/apt";
Dir::State::status "$r/var/lib/dpkg/status";
Dir::Cache "$r/var/cache/apt";
Dir::Etc "$r/etc/apt";
Dir::Log "$r/log";
FIM
export APT_CONFIG=$r/apt.conf DPKG_ADMINDIR=$r/var/lib/dpkg LC_ALL=C LANGUAGE=C
export SUPORTE_POLITICA_RC_D=$r/policy-rc.d
# sudo would drop APT_CONFIG: here it runs the command as it is.
printf '#!/bin/sh\nexec "$@"\n' >"$r/bin/sudo"
chmod +x "$r/bin/sudo"
export PATH="$r/bin:$PATH"

# apt must see the private root, or nothing runs.
status=$(apt-config shell x Dir::State::status/f)
if [ "$status" != "x='$r/var/lib/dpkg/status'" ]; then
  echo "FALHOU: o apt não leu a configuração privada ($status); nada foi executado" >&2
  exit 1
fi

# Holds each lock file given in turn, each until its file "solta-<n>" (from 1)
# appears in $r; "preso" in $r/segurador once the first is held.
cat >"$r/segurar.py" <<'FIM'
import fcntl, os, sys, time
pasta, travas = sys.argv[1], sys.argv[2:]
for n, trava in enumerate(travas, 1):
    with open(trava, "w") as f:
        fcntl.lockf(f, fcntl.LOCK_EX)
        if n == 1:
            with open(os.path.join(pasta, "segurador"), "w") as s:
                s.write("preso\n")
        while not os.path.exists(os.path.join(pasta, "solta-%d" % n)):
            time.sleep(0.05)
FIM
segurar() {
  rm -f "$r/segurador" "$r"/solta-*
  /usr/bin/python3 "$r/segurar.py" "$r" "$@" &
  segurador=$!
  esperar_que grep -qs preso "$r/segurador" || falhar "o segurador das travas não começou"
}
# Waits (up to 120 s) until the command succeeds.
esperar_que() {
  for _ in $(seq 1 1200); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# 1. The lists' lock, let go once the script says it waits; then dpkg's,
#    let go once the script (or apt for it) says it waits again.
segurar "$r/var/lib/apt/lists/lock" "$r/var/lib/dpkg/lock-frontend"
SUPORTE_ESPERA_APT=600 bash "$raiz/scripts/instalar-dependencias.sh" >"$r/saida" 2>&1 &
instalador=$!
if esperar_que grep -q 'aguardando até 600 s' "$r/saida"; then
  kill -0 "$instalador" 2>/dev/null || falhar "terminou com a trava presa: $(cat "$r/saida")"
  grep -q 'Reading package lists' "$r/saida" && falhar "o apt rodou com a trava presa"
else
  falhar "não disse que esperava a trava das listas: $(cat "$r/saida")"
fi
touch "$r/solta-1"
if esperar_que eval '[ "$(grep -c "aguardando até 600 s\|Waiting for cache lock" "$r/saida")" -ge 2 ]'; then
  grep -q 'Unable to locate package' "$r/saida" && falhar "o apt foi aos pacotes com a trava presa"
else
  falhar "não esperou a trava do dpkg: $(cat "$r/saida")"
fi
touch "$r/solta-2"
wait "$instalador"
rc=$?
wait "$segurador"
segurador=""
saida=$(cat "$r/saida")
[ "$rc" -ne 0 ] || falhar "terminou bem sem fontes de pacotes: $saida"
grep -q 'Could not get lock\|Unable to lock' <<<"$saida" && falhar "o apt parou numa trava: $saida"
grep -q 'Unable to locate package' <<<"$saida" || falhar "o apt não chegou aos pacotes: $saida"

# 2. The lists' lock held past the limit.
segurar "$r/var/lib/apt/lists/lock"
saida=$(SUPORTE_ESPERA_APT=2 bash "$raiz/scripts/instalar-dependencias.sh" 2>&1)
rc=$?
kill -0 "$segurador" 2>/dev/null || falhar "a trava foi solta antes do fim"
touch "$r/solta-1"
wait "$segurador"
segurador=""
[ "$rc" -ne 0 ] || falhar "terminou bem com a trava presa: $saida"
grep -q 'continua presa por outro programa depois de 2 s' <<<"$saida" ||
  falhar "não disse que desistiu da trava: $saida"
grep -q 'Reading package lists' <<<"$saida" && falhar "foi ao apt com a trava presa: $saida"

# 3. At the first `update` another program takes the lists' lock, after the
#    script looked, and apt fails on it with its own words.
rm -f "$r/segurador" "$r"/solta-*
listas=$r/var/lib/apt/lists
cat >"$r/bin/apt-get" <<FIM
#!/bin/sh
for a in "\$@"; do
  if [ "\$a" = update ] && [ ! -e "$r/corrida.pid" ]; then
    /usr/bin/python3 "$r/segurar.py" "$r" "$listas/lock" </dev/null >/dev/null 2>&1 &
    echo \$! >"$r/corrida.pid"
    while ! grep -qs preso "$r/segurador"; do sleep 0.05; done
    echo "Reading package lists..."
    echo "E: Could not get lock $listas/lock. It is held by process \$(cat "$r/corrida.pid") (python3)" >&2
    echo "N: Be aware that removing the lock file is not a solution and may break your system." >&2
    echo "E: Unable to lock directory $listas/" >&2
    exit 100
  fi
done
exec /usr/bin/apt-get "\$@"
FIM
chmod +x "$r/bin/apt-get"
SUPORTE_ESPERA_APT=600 bash "$raiz/scripts/instalar-dependencias.sh" >"$r/saida" 2>&1 &
instalador=$!
esperar_que grep -q 'aguardando até 600 s' "$r/saida" ||
  falhar "não disse que esperava a trava tomada depois da espera: $(cat "$r/saida")"
touch "$r/solta-1"
wait "$instalador"
rc=$?
saida=$(cat "$r/saida")
[ "$rc" -ne 0 ] || falhar "terminou bem sem fontes de pacotes: $saida"
grep -q 'Could not get lock\|Unable to lock' <<<"$saida" && falhar "mostrou o erro de trava do apt: $saida"
grep -q 'Unable to locate package' <<<"$saida" || falhar "o apt não chegou aos pacotes: $saida"
[ "$(grep -n 'aguardando até 600 s' <<<"$saida" | cut -d: -f1)" -lt \
  "$(grep -n 'o sistema de pacotes está livre' <<<"$saida" | cut -d: -f1)" ] ||
  falhar "não disse, depois de esperar, que o sistema de pacotes ficou livre: $saida"
rm -f "$r/bin/apt-get"

# 4. dpkg's front-end lock file is a folder: apt cannot open it, nobody holds
#    it.
rm -f "$r/var/lib/dpkg/lock-frontend"
mkdir "$r/var/lib/dpkg/lock-frontend"
saida=$(SUPORTE_ESPERA_APT=600 bash "$raiz/scripts/instalar-dependencias.sh" 2>&1)
rc=$?
rmdir "$r/var/lib/dpkg/lock-frontend"
touch "$r/var/lib/dpkg/lock-frontend"
[ "$rc" -ne 0 ] || falhar "terminou bem sem abrir a trava do dpkg: $saida"
grep -q "lock.*Is a directory" <<<"$saida" || falhar "não mostrou o erro do apt: $saida"
grep -q 'aguardando' <<<"$saida" && falhar "esperou uma trava que ninguém segura: $saida"

# 5. What invoke-rc.d would hear from the policy when apt installs.
cat >"$r/bin/apt-get" <<FIM
#!/bin/sh
case " \$* " in
  *" install "*)
    if [ -x "$r/policy-rc.d" ]; then "$r/policy-rc.d" mariadb.service start; echo "\$?" >>"$r/politica"
    else echo nenhuma >>"$r/politica"; fi
    ;;
esac
exec /usr/bin/apt-get "\$@"
FIM
chmod +x "$r/bin/apt-get"
rm -f "$r/politica"
saida=$(SUPORTE_ESPERA_APT=600 bash "$raiz/scripts/instalar-dependencias.sh" 2>&1)
[ "$(cat "$r/politica" 2>/dev/null)" = 101 ] ||
  falhar "o apt instalou sem a política que proíbe iniciar serviços ($(cat "$r/politica" 2>/dev/null)): $saida"
[ ! -e "$r/policy-rc.d" ] || falhar "a política ficou depois: $(cat "$r/policy-rc.d")"
printf '#!/bin/sh\n# a da máquina\nexit 0\n' >"$r/policy-rc.d"
chmod 755 "$r/policy-rc.d"
rm -f "$r/politica"
saida=$(SUPORTE_ESPERA_APT=600 bash "$raiz/scripts/instalar-dependencias.sh" 2>&1)
[ "$(cat "$r/politica" 2>/dev/null)" = 0 ] || falhar "a política da máquina não valeu: $saida"
grep -q 'a da máquina' "$r/policy-rc.d" 2>/dev/null || falhar "a política da máquina mudou ou sumiu"
rm -f "$r/bin/apt-get"

[ "$falhas" -eq 0 ] || exit 1
echo "ok"
