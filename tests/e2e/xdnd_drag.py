#!/usr/bin/env python3
"""A file manager's side of an XDND drag: offers FILE... as text/uri-list to an X window at
a root position, drops when the window accepts and hands over the data it asks for.

Prints "accepted" or "refused" (while over the window, or at the drop); exit status 0, or 1 when the window stops answering.
Needs python3-xlib (Debian's package)."""

import argparse
import sys
import time
import urllib.parse

from Xlib import X, Xatom, display
from Xlib.protocol import event

XDND_VERSION = 5


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--window", type=lambda v: int(v, 0), required=True, help="the target's X window id")
    ap.add_argument("--at", nargs=2, type=int, required=True, metavar=("X", "Y"), help="root position")
    ap.add_argument("--never-send", action="store_true",
                    help="a hung source: never answer a request for the files (the list of types still goes)")
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()

    d = display.Display()
    atom = lambda name: d.intern_atom(name)
    a = {n: atom(n) for n in ("XdndAware", "XdndSelection", "XdndEnter", "XdndPosition", "XdndStatus",
                              "XdndLeave", "XdndDrop", "XdndFinished", "XdndActionCopy", "TARGETS")}
    uri_list = atom("text/uri-list")
    payload = "".join("file://" + urllib.parse.quote(f) + "\r\n" for f in args.files).encode()

    root = d.screen().root
    source = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, X.InputOutput,
                                event_mask=X.PropertyChangeMask)
    source.set_selection_owner(a["XdndSelection"], X.CurrentTime)
    target = d.create_resource_object("window", args.window)
    aware = target.get_full_property(a["XdndAware"], Xatom.ATOM)
    if not aware:
        print("the window is no XDND target", file=sys.stderr)
        return 1
    version = min(XDND_VERSION, aware.value[0])

    def send(kind, data):
        target.send_event(event.ClientMessage(window=target, client_type=a[kind], data=(32, data)))
        d.flush()

    def serve(ev):
        """Answers a request for the dragged data (or for the list of its types)."""
        prop = ev.property or ev.target
        if ev.target == uri_list and args.never_send:
            return
        if ev.target == uri_list:
            ev.requestor.change_property(prop, uri_list, 8, payload)
        elif ev.target == a["TARGETS"]:
            ev.requestor.change_property(prop, Xatom.ATOM, 32, [uri_list, a["TARGETS"]])
        else:
            prop = X.NONE
        ev.requestor.send_event(event.SelectionNotify(time=ev.time, requestor=ev.requestor, selection=ev.selection,
                                                      target=ev.target, property=prop))
        d.flush()

    def wait_for(kind, timeout=5.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while d.pending_events():
                ev = d.next_event()
                if ev.type == X.SelectionRequest:
                    serve(ev)
                elif ev.type == X.ClientMessage and ev.client_type == a[kind]:
                    return ev
            time.sleep(0.01)
        return None

    send("XdndEnter", [source.id, version << 24, uri_list, 0, 0])
    x, y = args.at
    send("XdndPosition", [source.id, 0, (x << 16) | y, X.CurrentTime, a["XdndActionCopy"]])
    t0 = time.monotonic()
    status = wait_for("XdndStatus")
    print(f"status after {time.monotonic() - t0:.2f} s", file=sys.stderr)
    if status is None:
        print("no XdndStatus from the window", file=sys.stderr)
        return 1
    if not status.data[1][1] & 1:
        send("XdndLeave", [source.id, 0, 0, 0, 0])
        print("refused")
        return 0
    send("XdndDrop", [source.id, 0, X.CurrentTime, 0, 0])
    t0 = time.monotonic()
    finished = wait_for("XdndFinished", timeout=15.0)
    print(f"finished after {time.monotonic() - t0:.2f} s", file=sys.stderr)
    if finished is None:
        print("no XdndFinished from the window", file=sys.stderr)
        return 1
    # From version 5 on, the window may still refuse at the drop, once it has seen the data.
    if version >= 5 and not finished.data[1][1] & 1:
        print("refused")
        return 0
    print("accepted")
    return 0


if __name__ == "__main__":
    sys.exit(main())
