#!/usr/bin/python3
"""A client of the accessibility bus for the end-to-end tests: finds kovra's windows through the
registry as a screen reader does, and prints or presses what it finds.

  atspi_client.py tree                 every showing window: one line per object, depth-first,
                                       "DEPTH|ROLE|NAME|X Y W H|ACTIONS|STATES|TEXT" (the box in screen pixels,
                                       the text's lines joined by \\n)
  atspi_client.py press WINDOW NAME [TIMES]
                                       presses the push button NAME in the showing window WINDOW, TIMES
                                       times in a row (once unless told)
  atspi_client.py focus WINDOW         the innermost focusable, focused object's "ROLE|NAME" in WINDOW
  atspi_client.py caret WINDOW         the focused text's "CARET|SELECTIONS|SELECTED TEXT"
  atspi_client.py select WINDOW START END
                                       selects START to END of the focused text through the bus
  atspi_client.py listen               prints "ready", then each window:activate and
                                       object:state-changed:focused as "TYPE|ROLE|NAME|DETAIL1", until ended
Exit status 2 when the program is not on the bus or the window or button is not there.
"""
import sys

import pyatspi


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "kovra":
            return app
    print("kovra is not on the accessibility bus", file=sys.stderr)
    sys.exit(2)


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def windows():
    return [w for w in application() if w is not None and showing(w)]


def window_named(name):
    for w in windows():
        if w.name == name:
            return w
    print(f"no showing window {name!r}", file=sys.stderr)
    sys.exit(2)


def text_of(acc):
    try:
        text = acc.queryText()
    except NotImplementedError:
        return ""
    return text.getText(0, text.characterCount).replace("\\", "\\\\").replace("\n", "\\n")


def actions_of(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return ""
    return ",".join(action.getName(i) for i in range(action.nActions))


STATES = {
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_FOCUSABLE: "focusable",
    pyatspi.STATE_READ_ONLY: "read-only",
    pyatspi.STATE_MULTI_LINE: "multi-line",
    pyatspi.STATE_ACTIVE: "active",
    pyatspi.STATE_EDITABLE: "editable",
}


def states_of(acc):
    state = acc.getState()
    return ",".join(name for s, name in STATES.items() if state.contains(s))


def walk(acc, depth, out):
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    out.append("|".join([str(depth), acc.getRoleName(), acc.name, f"{box.x} {box.y} {box.width} {box.height}",
                         actions_of(acc), states_of(acc), text_of(acc)]))
    for child in acc:
        if child is not None:
            walk(child, depth + 1, out)


def press(window, name, times):
    def find(acc):
        if acc.getRole() == pyatspi.ROLE_PUSH_BUTTON and acc.name == name:
            return acc
        for child in acc:
            found = child is not None and find(child)
            if found:
                return found
        return None

    button = find(window_named(window))
    if not button:
        print(f"no push button {name!r} in {window!r}", file=sys.stderr)
        sys.exit(2)
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "press":
            for _ in range(times):
                action.doAction(i)
            return
    print(f"{name!r} has no press action", file=sys.stderr)
    sys.exit(2)


def focused(acc):
    """The innermost object that takes the focus and has it: a text box's edge holds the focus for its
    text, and Qt marks the text's inner parts focused too."""
    for child in acc:
        found = child is not None and focused(child)
        if found:
            return found
    state = acc.getState()
    return acc if state.contains(pyatspi.STATE_FOCUSED) and state.contains(pyatspi.STATE_FOCUSABLE) else None


def listen():
    def heard(event):
        source = event.source
        print(f"{event.type}|{source.getRoleName()}|{source.name}|{event.detail1}", flush=True)

    pyatspi.Registry.registerEventListener(heard, "window:activate", "object:state-changed:focused")
    print("ready", flush=True)
    pyatspi.Registry.start()


def main(argv):
    if argv[1:2] == ["tree"]:
        out = []
        for w in windows():
            walk(w, 0, out)
        print("\n".join(out))
    elif argv[1:2] == ["press"] and len(argv) in (4, 5):
        press(argv[2], argv[3], int(argv[4]) if len(argv) == 5 else 1)
    elif argv[1:2] == ["focus"] and len(argv) == 3:
        acc = focused(window_named(argv[2]))
        print(f"{acc.getRoleName()}|{acc.name}" if acc else "")
    elif argv[1:2] == ["listen"]:
        listen()
    elif argv[1:2] == ["caret"] and len(argv) == 3:
        text = focused(window_named(argv[2])).queryText()
        selected = ""
        if text.getNSelections() > 0:
            start, end = text.getSelection(0)
            selected = text.getText(start, end)
        print(f"{text.caretOffset}|{text.getNSelections()}|{selected}")
    elif argv[1:2] == ["select"] and len(argv) == 5:
        text = focused(window_named(argv[2])).queryText()
        if not text.addSelection(int(argv[3]), int(argv[4])):
            sys.exit(2)
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


main(sys.argv)
