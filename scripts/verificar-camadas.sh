#!/usr/bin/env bash
# The order of the code's folders, and the check that no #include runs against
# it. Fails naming the file and line of each include that does.
#
#   bash scripts/verificar-camadas.sh [raiz]     (raiz: the tree, by default this one)
#
# The layers, lowest first. A folder may include itself and the folders of any
# lower layer; within a layer only the pairs in PERMITIDOS_NA_CAMADA. It is the
# order of the libraries' link lines (each folder's CMakeLists.txt).
CAMADAS=(
  "recursos"
  "base"
  "servidor"
  "midia dialogos"
  "tela voz chat backup contratante"
  "app"
  "pacote"
)
# "de:para": `de` may include `para`, both of one layer.
PERMITIDOS_NA_CAMADA=("contratante:backup")
# Besides that:
# - A folder's own library (its top-level files) does not include its
#   subfolders: those are its device and window libraries, built on it.
# - Only tests include testes/. A test of folder X (testes/X/...) may include
#   what X's code may include, the tests' helpers of those folders
#   (testes/Y/... for each such Y) and testes/comum.
# - testes/comum (the helpers every folder's tests share) may include the
#   folders up to the layer of CAMADA_COMUM.
CAMADA_COMUM="midia dialogos"
# - app/ keeps its code in rooms (its subfolders, each a library of
#   app/CMakeLists.txt), lowest first: a room's files include app/ only from
#   their own room and the rooms below. No code file stands at app/'s top level.
SALAS_APP="sessao partes janelas desktop"
# - Upward includes between app/'s rooms that the code still has, each
#   "arquivo:incluido" under app/. One that no longer includes it is a
#   failure too, so that the list only shrinks.
SUBIDAS_APP=""
# - app/desktop/ keeps the program's device code beside its own library's
#   files: the sources of vantor_app_x11 and vantor_app_bandeja
#   (app/desktop/CMakeLists.txt) and the program's start-up, which picks them.
#   No other file of app/ includes a header of that device code.
DISPOSITIVOS_APP="desktop/OutraCopiaX11 desktop/OutraCopiaPedidoX11 desktop/IconeBandejaSistema desktop/IconeBandejaClassica desktop/IconeBandejaIndicador"
INICIO_APP="desktop/Principal desktop/Programa"
# - The parts' logic (app/partes/) runs with no frame: its files include no
#   toolkit header, nothing of dialogos/ nor of a folder's windows (X/janela,
#   X/janelas) and, of app/, only the session and the parts (the rooms' order).
# - The support session (app/sessao/, vantor_sessao) runs with no toolkit:
#   its files, and its tests (testes/app/sessao/, testes_sessao), include no
#   toolkit header (wx/, gtk/, gdk/), nothing of dialogos/ (the windows'
#   layer) and, of app/, only the session's own room; its files include
#   nothing of contratante/ nor backup/, which it does not link.
# - Every top-level folder holding C or C++ code is in CAMADAS (or is testes/,
#   cmake's build folders aside): a new folder is placed in the order first.
set -euo pipefail
raiz=${1:-$(cd "$(dirname "$0")/.." && pwd)}

/usr/bin/python3 - "$raiz" "$CAMADA_COMUM" "${PERMITIDOS_NA_CAMADA[*]}" "$DISPOSITIVOS_APP" "$INICIO_APP" \
  "$SALAS_APP" "$SUBIDAS_APP" "${CAMADAS[@]}" <<'FIM'
import os
import re
import sys

raiz = os.path.abspath(sys.argv[1])
camada_comum = sys.argv[2].split()
permitidos = {tuple(par.split(":")) for par in sys.argv[3].split()}
dispositivos_app = set(sys.argv[4].split())
inicio_app = set(sys.argv[5].split())
salas_app = sys.argv[6].split()
subidas_app = {tuple(par.split(":")) for par in sys.argv[7].split()}
camadas = [linha.split() for linha in sys.argv[8:]]
toolkit = ("wx/", "gtk/", "gdk/")
# The subsystems the session (vantor_sessao) links none of: what needs them
# runs in the rooms above it (the diagnostic, the parts).
SUBSISTEMAS_FORA_SESSAO = ("contratante", "backup")

nivel = {pasta: i for i, camada in enumerate(camadas) for pasta in camada}
nivel_comum = nivel[camada_comum[0]]
extensoes = (".h", ".hpp", ".c", ".cc", ".cpp")
# Both forms: the compiler finds "x" beside the file or from the tree's root
# (an include directory), <x> from the tree's root too.
inclusao = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


def pode(de, para):
    """Whether folder `de`'s code may include folder `para`'s."""
    return de == para or nivel[para] < nivel[de] or (de, para) in permitidos


def quem(caminho):
    """(folder, subfolder or None, is a test) of a path relative to the tree."""
    partes = caminho.split("/")
    teste = partes[0] == "testes"
    if teste:
        partes = partes[1:]
    pasta = partes[0] if len(partes) > 1 else ""
    sub = partes[1] if len(partes) > 2 else None
    return pasta, sub, teste


def motivo(arquivo, alvo):
    """Why `arquivo` may not include `alvo` (both relative to the tree), or None."""
    de, de_sub, de_teste = quem(arquivo)
    para, para_sub, para_teste = quem(alvo)
    if para not in nivel and not para_teste:
        return None  # not one of ours (a toolkit's header written with quotes)
    if para_teste and not de_teste:
        return "só os testes incluem testes/"
    if de_teste and de == "comum":
        if para_teste and para == "comum":
            return None
        if para_teste or nivel.get(para, len(camadas)) > nivel_comum:
            return "testes/comum só inclui até a camada de " + " e ".join(camada_comum)
        return None
    if para_teste and para == "comum":
        return None
    if para not in nivel:
        return "testes/" + para + " não é uma pasta da ordem das camadas"
    if not pode(de, para):
        return de + " não pode incluir " + para
    # app/ has no library of its own: its subfolders are its rooms (below).
    if de == para == "app":
        pass
    elif de == para and de_sub is None and para_sub is not None and not de_teste:
        return "a biblioteca de " + de + " não inclui suas subpastas (" + para + "/" + para_sub + ")"
    elif de == para and de_sub is None and para_sub is not None and de_teste and not para_teste:
        return "os testes da biblioteca de " + de + " não incluem suas subpastas (" + para + "/" + para_sub + ")"
    if de == para == "app" and not de_teste and not para_teste:
        if de_sub not in salas_app or para_sub not in salas_app:
            return None  # a file outside the rooms, refused on its own
        subida = (no_app(arquivo), no_app(alvo))
        if subida in subidas_app:
            subidas_achadas.add(subida)
        elif salas_app.index(para_sub) > salas_app.index(de_sub):
            return ("app/" + de_sub + " não inclui app/" + para_sub + " (salas de app, de baixo para cima: "
                    + " → ".join(salas_app) + ")")
        if (no_app(arquivo, sem_extensao=True) not in dispositivos_app | inicio_app
                and no_app(alvo, sem_extensao=True) in dispositivos_app):
            return "a biblioteca de app não inclui o código de dispositivo de app (" + alvo + ")"
    if de == "app" and de_sub == "sessao" and para == "dialogos" and not para_teste:
        return "a sessão não inclui dialogos (janelas)"
    if (de == "app" and de_sub == "sessao" and not de_teste and para in SUBSISTEMAS_FORA_SESSAO
            and not para_teste):
        return "a sessão não inclui " + para + " (vantor_sessao não o liga)"
    if parte(arquivo):
        if para == "dialogos" and not para_teste:
            return "a lógica de uma parte não inclui dialogos (janelas)"
        if not para_teste and para_sub in ("janela", "janelas"):
            return "a lógica de uma parte não inclui janelas (" + para + "/" + para_sub + ")"
    if (de == "app" and de_sub == "sessao" and de_teste and para == "app" and not para_teste
            and para_sub != "sessao"):
        return "os testes da sessão só incluem de app a sessão (" + alvo + ")"
    return None


def sessao(arquivo):
    """Whether `arquivo` (relative to the tree) is one of the session's files or tests."""
    de, de_sub, _ = quem(arquivo)
    return de == "app" and de_sub == "sessao"


def parte(arquivo):
    """Whether `arquivo` (relative to the tree) is one of the parts' logic files."""
    de, de_sub, de_teste = quem(arquivo)
    return de == "app" and de_sub == "partes" and not de_teste


def no_app(caminho, sem_extensao=False):
    """A path under app/ without "app/" (and, if asked, without its extension)."""
    caminho = caminho.split("/", 1)[1]
    return os.path.splitext(caminho)[0] if sem_extensao else caminho


def base(caminho):
    """A file's name without folder and extension."""
    return os.path.splitext(os.path.basename(caminho))[0]


falhas = []
for nome in sorted(dispositivos_app | inicio_app):
    if not os.path.exists(os.path.join(raiz, "app", nome + ".cpp")):
        falhas.append(f"scripts/verificar-camadas.sh: app/{nome}.cpp não existe (DISPOSITIVOS_APP, INICIO_APP)")
subidas_achadas = set()
for pasta in sorted(os.listdir(raiz)):
    caminho_pasta = os.path.join(raiz, pasta)
    if pasta.startswith(".") or not os.path.isdir(caminho_pasta):
        continue
    # Build folders (what .gitignore leaves out: build/, build-*/), such as
    # the copy scripts/empacotar.sh builds the package from, are no part of it.
    if pasta == "build" or pasta.startswith("build-"):
        continue
    for atual, subpastas, arquivos in os.walk(caminho_pasta):
        # A cmake build folder (generated sources) is no part of the tree.
        if "CMakeCache.txt" in arquivos:
            subpastas[:] = []
            continue
        subpastas.sort()
        for nome in sorted(arquivos):
            if not nome.endswith(extensoes):
                continue
            completo = os.path.join(atual, nome)
            arquivo = os.path.relpath(completo, raiz)
            de, de_sub, de_teste = quem(arquivo)
            if (de_teste and de != "comum" and de not in nivel) or (not de_teste and pasta not in nivel):
                falhas.append(arquivo + ": a pasta " + (("testes/" + de) if de_teste else pasta)
                              + " não está na ordem das camadas (scripts/verificar-camadas.sh)")
                continue
            if not de_teste and de == "app" and de_sub not in salas_app:
                falhas.append(arquivo + ": o código de app fica nas suas salas (app/"
                              + ", app/".join(salas_app) + "; scripts/verificar-camadas.sh)")
                continue
            with open(completo, encoding="utf-8", errors="replace") as texto:
                for numero, linha in enumerate(texto, 1):
                    achado = inclusao.match(linha)
                    if not achado:
                        continue
                    aspas, angulos = achado.groups()
                    incluido = aspas or angulos
                    escrito = f'"{aspas}"' if aspas is not None else f"<{angulos}>"
                    # As the compiler looks: beside the file first (quotes
                    # only), else from the tree's root. <x> that the tree does
                    # not hold is a system header.
                    vizinho = os.path.normpath(os.path.join(atual, incluido))
                    da_raiz = os.path.normpath(os.path.join(raiz, incluido))
                    if sessao(arquivo) and incluido.startswith(toolkit):
                        falhas.append(f"{arquivo}:{numero}: {escrito}: a sessão não inclui o toolkit")
                        continue
                    if parte(arquivo) and incluido.startswith(toolkit):
                        falhas.append(f"{arquivo}:{numero}: {escrito}: a lógica de uma parte não inclui o toolkit")
                        continue
                    if angulos is not None:
                        if not os.path.exists(da_raiz):
                            continue
                        alvo = da_raiz
                    else:
                        alvo = vizinho if os.path.exists(vizinho) else da_raiz
                    alvo = os.path.relpath(alvo, raiz)
                    if alvo.startswith(".."):
                        falhas.append(f"{arquivo}:{numero}: {escrito} sai da árvore")
                        continue
                    por_que = motivo(arquivo, alvo)
                    if por_que:
                        falhas.append(f"{arquivo}:{numero}: {escrito}: {por_que}")

for de, para in sorted(subidas_app - subidas_achadas):
    falhas.append(f"scripts/verificar-camadas.sh: app/{de} não inclui mais app/{para}: tire-a de SUBIDAS_APP")

for falha in falhas:
    print(falha, file=sys.stderr)
if falhas:
    print(f"camadas: {len(falhas)} inclusão(ões) contra a ordem das pastas", file=sys.stderr)
    sys.exit(1)
FIM
