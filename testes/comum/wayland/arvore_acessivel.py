# Walks the accessibility tree for the Wayland test desktop's helpers.


def achar(a, pred, saida):
    """Appends to saida every object below a (a included) for which pred holds."""
    try:
        if pred(a):
            saida.append(a)
        for i in range(a.childCount):
            achar(a.getChildAtIndex(i), pred, saida)
    except Exception:
        pass
    return saida
