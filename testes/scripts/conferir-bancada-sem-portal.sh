#!/usr/bin/env bash
# A check run by hand (it runs scripts/testar.sh itself, so it is no CTest
# test): the desktops' portal stopped, scripts/testar.sh must fail, not skip.
# The portal's D-Bus service is replaced, for the desktops this run starts,
# by one that cannot start (a service file earlier in XDG_DATA_DIRS), so both
# desktops report "o portal não respondeu"; the script starts each once more
# and then fails the run with its log, and the GNOME test given fails with the
# reason instead of skipping.
#
#   SUPORTE_PASTA_TESTES=$PWD/build-testes bash testes/scripts/conferir-bancada-sem-portal.sh
#
# Needs a build of the tests (testes_tela_wayland); five to fifteen minutes
# (each desktop is waited for twice).
set -uo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
export SUPORTE_PASTA_TESTES=${SUPORTE_PASTA_TESTES:-$raiz/build-testes}
dados=$(mktemp -d)
trap 'rm -rf "$dados"' EXIT

mkdir -p "$dados/share/dbus-1/services"
cat >"$dados/share/dbus-1/services/org.freedesktop.portal.Desktop.service" <<'FIM'
[D-BUS Service]
Name=org.freedesktop.portal.Desktop
Exec=/bin/false
FIM
saida=$dados/testar.log
XDG_DATA_DIRS="$dados/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" SUPORTE_SEM_COMPILAR=1 \
  SUPORTE_FILTRO_TESTES='TelaWayland.RecusaEncerraSemPerguntarDeNovo/gnome' \
  bash "$raiz/scripts/testar.sh" >"$saida" 2>&1
rc=$?

falhas=0
falhar() { echo "FALHOU: $*" >&2; falhas=$((falhas + 1)); }
[ "$rc" -ne 0 ] || falhar "scripts/testar.sh terminou com 0"
# Each desktop gives up on the portal after its own tries, or (tries being
# slow on a busy machine) the script's wait for it runs out first.
motivo='(o portal não respondeu em [0-9]+ s|não ficou pronta em [0-9]+ s)'
for bancada in "Wayland \(gnome\)" KDE; do
  grep -qE "^aviso: bancada $bancada não está pronta: $motivo; iniciando-a de novo" "$saida" ||
    falhar "a bancada $bancada não foi dada como não pronta e iniciada de novo"
  grep -qE "^FALHA: bancada $bancada ausente: $motivo \(o registro dela está acima" "$saida" ||
    falhar "a bancada $bancada não fez a execução falhar"
done
grep -q -- '---- .*/wayland/logs/shell.log (fim) ----' "$saida" ||
  falhar "o registro da bancada não foi mostrado"
grep -q 'RecusaEncerraSemPerguntarDeNovo/gnome .*Failed\|RecusaEncerraSemPerguntarDeNovo/gnome .*\*\*\*Failed' "$saida" ||
  falhar "o teste GNOME não falhou"
grep -q 'RecusaEncerraSemPerguntarDeNovo/gnome .*Skipped' "$saida" && falhar "o teste GNOME foi pulado"
if [ "$falhas" -ne 0 ]; then
  echo "(saída de scripts/testar.sh: $saida, copiada para /tmp/conferir-bancada-sem-portal.log)" >&2
  cp "$saida" /tmp/conferir-bancada-sem-portal.log
  exit 1
fi
echo "ok: scripts/testar.sh falhou (código $rc) com as duas bancadas sem portal, e o teste GNOME falhou"
