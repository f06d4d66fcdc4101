#!/usr/bin/env python3
"""A drop target of the test's own: a small XDND-aware window at a root position that takes a
drop, fetching the dragged image/png data and text/uri-list, and writes them to files.

Prints "ready" once the window is mapped, then, after a drop, "received <types>" (the types the
drag offered, in order); exit status 0, or 1 when no drop came in time. Needs python3-xlib."""

import argparse
import sys
import time

from Xlib import X, Xatom, display, error
from Xlib.protocol import event


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--at", nargs=2, type=int, required=True, metavar=("X", "Y"))
    ap.add_argument("--size", type=int, default=120)
    ap.add_argument("--png", required=True, help="file for the image/png data")
    ap.add_argument("--uris", required=True, help="file for the text/uri-list data")
    ap.add_argument("--timeout", type=float, default=30)
    args = ap.parse_args()

    d = display.Display()
    atom = lambda n: d.intern_atom(n)
    a = {n: atom(n) for n in ("XdndAware", "XdndSelection", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave",
                              "XdndDrop", "XdndFinished", "XdndActionCopy", "XdndTypeList", "INCR", "KA_DROP")}
    png, uris = atom("image/png"), atom("text/uri-list")
    root = d.screen().root
    win = root.create_window(args.at[0], args.at[1], args.size, args.size, 0, X.CopyFromParent, X.InputOutput,
                             X.CopyFromParent, background_pixel=d.screen().white_pixel, override_redirect=1,
                             event_mask=X.PropertyChangeMask)
    win.change_property(a["XdndAware"], Xatom.ATOM, 32, [5])
    win.map()
    d.sync()
    print("ready", flush=True)

    def send(to, kind, data):
        to.send_event(event.ClientMessage(window=to, client_type=a[kind], data=(32, data)))
        d.flush()

    def fetch(target, when, deadline):
        """The selection's data in one type, whole or in increments; None when refused."""
        win.convert_selection(a["XdndSelection"], target, a["KA_DROP"], when)
        d.flush()
        while time.monotonic() < deadline:
            while d.pending_events():
                ev = d.next_event()
                if ev.type == X.SelectionNotify and ev.requestor == win:
                    if ev.property == X.NONE:
                        return None
                    prop = win.get_full_property(a["KA_DROP"], X.AnyPropertyType)
                    win.delete_property(a["KA_DROP"])
                    d.flush()
                    if prop is None or prop.property_type != a["INCR"]:
                        return bytes(prop.value) if prop else b""
                    data = b""
                    while time.monotonic() < deadline:
                        ev = d.next_event()
                        if ev.type == X.PropertyNotify and ev.atom == a["KA_DROP"] and ev.state == X.PropertyNewValue:
                            piece = win.get_full_property(a["KA_DROP"], X.AnyPropertyType)
                            win.delete_property(a["KA_DROP"])
                            d.flush()
                            if piece is None or len(piece.value) == 0:
                                return data
                            data += bytes(piece.value)
                    return None
            time.sleep(0.01)
        return None

    deadline = time.monotonic() + args.timeout
    source, types = None, []
    while time.monotonic() < deadline:
        if not d.pending_events():
            time.sleep(0.01)
            continue
        ev = d.next_event()
        if ev.type != X.ClientMessage:
            continue
        l = ev.data[1]
        if ev.client_type == a["XdndEnter"]:
            source = d.create_resource_object("window", l[0])
            if l[1] & 1:
                prop = source.get_full_property(a["XdndTypeList"], Xatom.ATOM)
                types = list(prop.value) if prop else []
            else:
                types = [t for t in l[2:5] if t]
        elif ev.client_type == a["XdndPosition"] and source is not None:
            send(source, "XdndStatus", [win.id, 1 | 2, 0, 0, a["XdndActionCopy"]])
        elif ev.client_type == a["XdndDrop"] and source is not None:
            until = time.monotonic() + 10
            got_png = fetch(png, l[2], until) if png in types else None
            got_uris = fetch(uris, l[2], until) if uris in types else None
            with open(args.png, "wb") as f:
                f.write(got_png or b"")
            with open(args.uris, "wb") as f:
                f.write(got_uris or b"")
            send(source, "XdndFinished", [win.id, 1, a["XdndActionCopy"], 0, 0])
            names = [d.get_atom_name(t) for t in types]
            print("received " + " ".join(names), flush=True)
            return 0
    print("no drop came", file=sys.stderr)
    return 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    except error.DisplayError as e:
        print(f"no display: {e}", file=sys.stderr)
        sys.exit(1)
