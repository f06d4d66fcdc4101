#!/usr/bin/env python3
"""A clipboard owner that never answers: takes CLIPBOARD on the display and then ignores every
request for it, as a hung program does. Prints "ready" once it owns it; runs until killed.
Needs python3-xlib."""

import sys
import time

from Xlib import X, display


def main():
    d = display.Display()
    win = d.screen().root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, X.InputOutput)
    clipboard = d.intern_atom("CLIPBOARD")
    win.set_selection_owner(clipboard, X.CurrentTime)
    d.sync()
    if d.get_selection_owner(clipboard) != win:
        print("could not own the clipboard", file=sys.stderr)
        return 1
    print("ready", flush=True)
    while True:
        while d.pending_events():
            d.next_event()  # requests are read and never answered
        time.sleep(0.05)


if __name__ == "__main__":
    sys.exit(main())
