#!/usr/bin/python3
# Answers the desktop portal's screen-sharing dialog through accessibility,
# as the customer would: picks every monitor, ticks "Allow remote
# interaction" (unless --sem-controle) and presses Share, or presses Cancel
# (--recusar). Exit code 0 once answered, 1 when no dialog came in time.
# GNOME 43's dialog (GTK 3) lists the monitors as list items and has push
# buttons; GNOME 48's (GTK 4) shows each monitor as a toggle button, its
# buttons as "button", and "Allow Remote Interaction" both as a row and as
# the switch in it (only the switch takes the toggle). KDE Plasma 6.3's
# (xdg-desktop-portal-kde) asks too, even a program without an app id
# (5.27 asked nothing): "Share" and "Cancel", no monitor to pick for remote
# control and no choice of a view-only share (--sem-controle: exit 2,
# nothing pressed); its "Allow restoring on future sessions" is left as it
# is.
import sys
import time

import pyatspi

from arvore_acessivel import achar

limite = float(sys.argv[sys.argv.index('--limite') + 1]) if '--limite' in sys.argv else 60


def acao(a, nomes):
    ac = a.queryAction()
    for i in range(ac.nActions):
        if ac.getName(i) in nomes:
            ac.doAction(i)
            return ac.getName(i)
    return None


def mostrado(a):
    try:
        estado = a.getState()
        return estado.contains(pyatspi.STATE_SHOWING) and not estado.contains(pyatspi.STATE_DEFUNCT)
    except Exception:
        return False


BOTOES = ('push button', 'button')
PERMITIR = 'allow remote interaction'


def acoes(a):
    try:
        ac = a.queryAction()
        return [ac.getName(i) for i in range(ac.nActions)]
    except Exception:
        return []


inicio = time.monotonic()
while True:
    d = pyatspi.Registry.getDesktop(0)
    apps = [d.getChildAtIndex(i) for i in range(d.childCount)]
    dialogos = []
    de_kde = []
    for app in apps:
        if app is not None and app.name == 'xdg-desktop-portal-gnome':
            achar(app, lambda a: a.getRoleName() == 'frame', dialogos)
        elif app is not None and app.name == 'xdg-desktop-portal-kde':
            achar(app, lambda a: a.getRoleName() in ('frame', 'dialog', 'window'), de_kde)
    dialogos += de_kde
    # A dialog just answered may linger in the tree, gone on the screen:
    # only one shown counts.
    dialogos = [d for d in dialogos if mostrado(d)]
    # (The last one shown with the buttons: KDE's may nest a window in one.)
    dialogo = None
    for candidato in reversed(dialogos):
        if achar(candidato, lambda a: a.getRoleName() in BOTOES and
                 ('Share' in a.name or 'Cancel' in a.name), []):
            dialogo = candidato
            break
    if dialogo is not None:
        break
    if time.monotonic() - inicio > limite:
        print('o diálogo não apareceu', flush=True)
        sys.exit(1)
    time.sleep(0.2)
kde = any(dialogo == d for d in de_kde)
print('diálogo %r após %.1f s' % (dialogo.name, time.monotonic() - inicio), flush=True)
itens = achar(dialogo, lambda a: a.getRoleName() in ('list item', 'check box', 'toggle button') + BOTOES, [])
PRESSIONAR = ('click', 'activate', 'press', 'Press')
if '--recusar' in sys.argv:
    cancelar = [i for i in itens if i.getRoleName() in BOTOES and 'Cancel' in i.name][0]
    print('cancelar', acao(cancelar, PRESSIONAR), flush=True)
    sys.exit(0)
if kde:
    if '--sem-controle' in sys.argv:
        print('este diálogo não tem como dar só a imagem: nada foi pressionado', flush=True)
        sys.exit(2)
    compartilhar = [i for i in itens if i.getRoleName() in BOTOES and 'Share' in i.name][0]
    print('compartilhar', acao(compartilhar, PRESSIONAR), flush=True)
    sys.exit(0)
monitores = [i for i in itens if i.getRoleName() == 'list item' and i.name.lower() != PERMITIR]
for monitor in monitores:
    try:
        monitor.parent.querySelection().selectChild(monitor.getIndexInParent())
    except Exception:
        acao(monitor, ('activate', 'click', 'select'))
# GNOME 48: a monitor not yet picked is a toggle button not pressed.
for monitor in [i for i in itens if i.getRoleName() == 'toggle button']:
    if not monitor.getState().contains(pyatspi.STATE_PRESSED):
        print('monitor', monitor.name, acao(monitor, ('click', 'activate', 'toggle')), flush=True)
querida = '--sem-controle' not in sys.argv


def marcada(caixa):
    try:
        caixa.clear_cache()
    except Exception:
        pass
    return caixa.getState().contains(pyatspi.STATE_CHECKED)


# The dialog reads the box when Share is pressed: its new state first. A
# toggle sent before the box could take it is sent again 10 s later. The
# box is looked up afresh each time: picking the monitors may rebuild it.
def caixas():
    cs = achar(dialogo, lambda a: a.getRoleName() == 'check box', [])
    # The row around GNOME 48's switch has no action of its own.
    return [c for c in cs if acoes(c)] or cs


inicio = time.monotonic()
enviado = None
while True:
    try:
        cs = caixas()
        pendentes = [c for c in cs if marcada(c) != querida]
        if (cs and not pendentes) or (not cs and time.monotonic() - inicio > 5):
            break
        for caixa in pendentes:
            estado = caixa.getState()
            # (Not "showing": with two monitors listed the box lies below
            # the dialog's scrolled view, and takes the toggle all the same.)
            if (estado.contains(pyatspi.STATE_VISIBLE) and estado.contains(pyatspi.STATE_SENSITIVE)
                    and (enviado is None or time.monotonic() - enviado > 10)):
                print('caixa', acao(caixa, ('activate', 'click', 'toggle')), flush=True)
                enviado = time.monotonic()
    except Exception:
        pass  # an object gone with a rebuild: found again on the next turn
    if time.monotonic() - inicio > 40:
        print('a caixa não mudou', flush=True)
        sys.exit(1)
    time.sleep(0.05)
compartilhar = achar(dialogo, lambda a: a.getRoleName() in BOTOES and 'Share' in a.name, [])[0]
print('compartilhar', acao(compartilhar, PRESSIONAR), flush=True)
