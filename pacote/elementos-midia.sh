#!/bin/sh
# The GStreamer elements the program creates by name, each with its Debian
# package, one "elemento:pacote" a line: read from the program's own table
# (midia/ElementosMidia.cpp), so the package's checks and the program's start
# look for the same elements.
#
#   sh pacote/elementos-midia.sh
set -eu
raiz=$(cd "$(dirname "$0")/.." && pwd)
tabela=$raiz/midia/ElementosMidia.cpp
# The package constants (constexpr const char* kNome = "pacote";), then the
# rows ({"elemento", kNome},).
saida=$(awk '
  /constexpr const char\* k[A-Za-z]+ = "[^"]+";/ {
    nome = $4; valor = $6; gsub(/[";]/, "", valor); pacote[nome] = valor; next
  }
  /^ *\{"[a-z0-9]+", k[A-Za-z]+\},/ {
    linha = $0; gsub(/[ {},"]/, " ", linha); split(linha, campos, " ")
    if (!(campos[2] in pacote)) { print "pacote desconhecido: " campos[2] > "/dev/stderr"; exit 1 }
    print campos[1] ":" pacote[campos[2]]
  }' "$tabela")
if [ -z "$saida" ]; then
  echo "elementos-midia: nenhum elemento lido de $tabela" >&2
  exit 1
fi
printf '%s\n' "$saida"
