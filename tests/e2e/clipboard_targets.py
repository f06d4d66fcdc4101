#!/usr/bin/env python3
"""Prints the types the CLIPBOARD's owner offers, in its order, one a line (TARGETS and the like
left out); exit status 1 when nobody owns it or it does not answer. Needs python3-xlib."""

import sys
import time

from Xlib import X, Xatom, display


def main():
    d = display.Display()
    win = d.screen().root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, X.InputOutput)
    clipboard, targets, prop = d.intern_atom("CLIPBOARD"), d.intern_atom("TARGETS"), d.intern_atom("KA_TARGETS")
    if d.get_selection_owner(clipboard) == X.NONE:
        print("nobody owns the clipboard", file=sys.stderr)
        return 1
    win.convert_selection(clipboard, targets, prop, X.CurrentTime)
    d.flush()
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        while d.pending_events():
            ev = d.next_event()
            if ev.type == X.SelectionNotify and ev.property != X.NONE:
                value = win.get_full_property(prop, Xatom.ATOM)
                skip = {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"}
                for a in value.value if value else []:
                    name = d.get_atom_name(a)
                    if name not in skip:
                        print(name)
                return 0
        time.sleep(0.01)
    print("the owner did not answer", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
