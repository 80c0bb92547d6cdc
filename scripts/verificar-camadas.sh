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
# - app/ keeps its device code beside its own library's files: the sources of
#   vantor_app_x11 and vantor_app_bandeja (app/CMakeLists.txt) and the
#   program's start-up, which picks them. The other files of app/ (vantor_app)
#   include no header of that device code.
DISPOSITIVOS_APP="OutraCopiaX11 OutraCopiaPedidoX11 IconeBandejaSistema IconeBandejaClassica IconeBandejaIndicador"
INICIO_APP="Principal Programa"
# - The support session (vantor_sessao, app/CMakeLists.txt) runs with no
#   toolkit: its files include no toolkit header (wx/, gtk/, gdk/), nothing of
#   dialogos/ (the windows' layer) and, of app/, only the session's own files.
SESSAO_APP="SessaoSuporte SessaoSuporteEncerramento SessaoSuporteTela SessaoComplementos VistaSessao MaquinaChamado RoteadorMensagens TextosStatus TarefaJanela Diagnostico ComplementosJanela ComplementosCompostos"
# - The parts' logic runs with no frame: their files (names matching these
#   patterns, but for the toolkit's views, Vista*Janela) include no toolkit
#   header, nothing of dialogos/ nor of a folder's windows (X/janela,
#   X/janelas) and, of app/, only the session's and the parts' own files.
PARTES_APP="Complemento* Vista* VisaoPedidoBackup CorTexto AnfitriaoComplementos ConferenciasGuardadas AgendaConsultaVersao AtualizacaoApp InstaladorPacotes"
# - Every top-level folder holding C or C++ code is in CAMADAS (or is testes/,
#   cmake's build folders aside): a new folder is placed in the order first.
set -euo pipefail
raiz=${1:-$(cd "$(dirname "$0")/.." && pwd)}

/usr/bin/python3 - "$raiz" "$CAMADA_COMUM" "${PERMITIDOS_NA_CAMADA[*]}" "$DISPOSITIVOS_APP" "$INICIO_APP" \
  "$SESSAO_APP" "$PARTES_APP" "${CAMADAS[@]}" <<'FIM'
import fnmatch
import os
import re
import sys

raiz = os.path.abspath(sys.argv[1])
camada_comum = sys.argv[2].split()
permitidos = {tuple(par.split(":")) for par in sys.argv[3].split()}
dispositivos_app = set(sys.argv[4].split())
inicio_app = set(sys.argv[5].split())
sessao_app = set(sys.argv[6].split())
partes_app = sys.argv[7].split()
camadas = [linha.split() for linha in sys.argv[8:]]
toolkit = ("wx/", "gtk/", "gdk/")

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
    if de == para and de_sub is None and para_sub is not None and not de_teste:
        return "a biblioteca de " + de + " não inclui suas subpastas (" + para + "/" + para_sub + ")"
    if de == para and de_sub is None and para_sub is not None and de_teste and not para_teste:
        return "os testes da biblioteca de " + de + " não incluem suas subpastas (" + para + "/" + para_sub + ")"
    if (de == para == "app" and not de_teste and not para_teste and de_sub is None and para_sub is None
            and base(arquivo) not in dispositivos_app | inicio_app and base(alvo) in dispositivos_app):
        return "a biblioteca de app não inclui o código de dispositivo de app (" + alvo + ")"
    if parte(arquivo):
        if para == "dialogos" and not para_teste:
            return "a lógica de uma parte não inclui dialogos (janelas)"
        if not para_teste and para_sub in ("janela", "janelas"):
            return "a lógica de uma parte não inclui janelas (" + para + "/" + para_sub + ")"
        if (para == "app" and not para_teste and para_sub is None
                and base(alvo) not in sessao_app and not parte(alvo)):
            return "a lógica de uma parte só inclui de app a sessão e as partes (" + alvo + ")"
    if de == "app" and not de_teste and de_sub is None and base(arquivo) in sessao_app:
        if para == "dialogos" and not para_teste:
            return "a sessão não inclui dialogos (janelas)"
        if (para == "app" and not para_teste and para_sub is None
                and base(alvo) not in sessao_app):
            return "a sessão só inclui de app os arquivos da sessão (" + alvo + ")"
    return None


def sessao(arquivo):
    """Whether `arquivo` (relative to the tree) is one of the session's files."""
    de, de_sub, de_teste = quem(arquivo)
    return de == "app" and not de_teste and de_sub is None and base(arquivo) in sessao_app


def parte(arquivo):
    """Whether `arquivo` (relative to the tree) is one of the parts' logic files."""
    de, de_sub, de_teste = quem(arquivo)
    nome = base(arquivo)
    return (de == "app" and not de_teste and de_sub is None and not nome.endswith("Janela")
            and nome not in sessao_app and any(fnmatch.fnmatchcase(nome, p) for p in partes_app))


def base(caminho):
    """A file's name without folder and extension."""
    return os.path.splitext(os.path.basename(caminho))[0]


falhas = []
for nome in sorted(sessao_app):
    if not any(os.path.exists(os.path.join(raiz, "app", nome + ext)) for ext in (".h", ".cpp")):
        falhas.append(f"scripts/verificar-camadas.sh: app/{nome} não existe (SESSAO_APP)")
for nome in sorted(dispositivos_app | inicio_app):
    if not os.path.exists(os.path.join(raiz, "app", nome + ".cpp")):
        falhas.append(f"scripts/verificar-camadas.sh: app/{nome}.cpp não existe (DISPOSITIVOS_APP, INICIO_APP)")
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
            de, _, de_teste = quem(arquivo)
            if (de_teste and de != "comum" and de not in nivel) or (not de_teste and pasta not in nivel):
                falhas.append(arquivo + ": a pasta " + (("testes/" + de) if de_teste else pasta)
                              + " não está na ordem das camadas (scripts/verificar-camadas.sh)")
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

for falha in falhas:
    print(falha, file=sys.stderr)
if falhas:
    print(f"camadas: {len(falhas)} inclusão(ões) contra a ordem das pastas", file=sys.stderr)
    sys.exit(1)
FIM
