#!/usr/bin/python3
# Finds the "Stop Screen Sharing" button of GNOME Shell's top bar through
# accessibility and prints its centre ("x y", desktop pixels), for a test to
# stop the share as the customer does. Exit code 1 when it did not show.
import sys
import time

import pyatspi

from arvore_acessivel import achar


inicio = time.monotonic()
while True:
    d = pyatspi.Registry.getDesktop(0)
    botoes = []
    for i in range(d.childCount):
        app = d.getChildAtIndex(i)
        if app is not None and app.name == 'gnome-shell':
            achar(app, lambda a: a.name == 'Stop Screen Sharing' and
                  a.getState().contains(pyatspi.STATE_SHOWING), botoes)
    if botoes:
        break
    if time.monotonic() - inicio > 20:
        print('o botão do compartilhamento não apareceu', flush=True)
        sys.exit(1)
    time.sleep(0.2)
# The button reacts to a real press only: its centre is printed for the
# caller to click there.
x, y, largura, altura = botoes[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
print('%d %d' % (x + largura // 2, y + altura // 2), flush=True)
