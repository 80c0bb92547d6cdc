#!/usr/bin/python3
# Answers the desktop portal's screen-sharing dialog through accessibility,
# as the customer would: picks every monitor, ticks "Allow remote
# interaction" (unless --sem-controle) and presses Share, or presses Cancel
# (--recusar). Exit code 0 once answered, 1 when no dialog came in time.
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


inicio = time.monotonic()
while True:
    d = pyatspi.Registry.getDesktop(0)
    apps = [d.getChildAtIndex(i) for i in range(d.childCount)]
    dialogos = []
    for app in apps:
        if app is not None and app.name == 'xdg-desktop-portal-gnome':
            achar(app, lambda a: a.getRoleName() == 'frame', dialogos)
    botoes = []
    if dialogos:
        botoes = achar(dialogos[0], lambda a: a.getRoleName() == 'push button' and
                       ('Share' in a.name or 'Cancel' in a.name), [])
    if botoes:
        break
    if time.monotonic() - inicio > limite:
        print('o diálogo não apareceu', flush=True)
        sys.exit(1)
    time.sleep(0.2)
dialogo = dialogos[0]
print('diálogo após %.1f s' % (time.monotonic() - inicio), flush=True)
itens = achar(dialogo, lambda a: a.getRoleName() in ('list item', 'check box', 'push button'), [])
if '--recusar' in sys.argv:
    print('cancelar', acao([i for i in itens if 'Cancel' in i.name][0], ('click', 'activate', 'press')))
    sys.exit(0)
monitores = [i for i in itens if i.getRoleName() == 'list item' and i.name != 'Allow remote interaction']
for monitor in monitores:
    try:
        monitor.parent.querySelection().selectChild(monitor.getIndexInParent())
    except Exception:
        acao(monitor, ('activate', 'click', 'select'))
querida = '--sem-controle' not in sys.argv


def marcada(caixa):
    try:
        caixa.clear_cache()
    except Exception:
        pass
    return caixa.getState().contains(pyatspi.STATE_CHECKED)


# The dialog reads the box when Share is pressed: its new state first. A
# toggle sent before the box could take it is sent once more.
for caixa in [i for i in itens if i.getRoleName() == 'check box']:
    inicio = time.monotonic()
    while marcada(caixa) != querida and not (caixa.getState().contains(pyatspi.STATE_SHOWING) and
               caixa.getState().contains(pyatspi.STATE_SENSITIVE)):
        if time.monotonic() - inicio > 20:
            break
        time.sleep(0.05)
    for tentativa, limite in ((1, 10), (2, 30)):
        if marcada(caixa) == querida:
            break
        print('caixa', acao(caixa, ('activate', 'click', 'toggle')), flush=True)
        inicio = time.monotonic()
        while marcada(caixa) != querida and time.monotonic() - inicio < limite:
            time.sleep(0.05)
    if marcada(caixa) != querida:
        print('a caixa não mudou', flush=True)
        sys.exit(1)
compartilhar = [i for i in itens if i.getRoleName() == 'push button' and 'Share' in i.name][0]
print('compartilhar', acao(compartilhar, ('click', 'activate', 'press')), flush=True)
