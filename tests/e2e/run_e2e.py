#!/usr/bin/env python3
"""End-to-end test of the staged program in a real X server.

Starts Xvfb and openbox, starts ./kaResize from <stage>/Linux/Release as a user would,
drives it with xdotool and checks pixels of root-window screenshots (ImageMagick's
`import`, converted to PPM and read here). Standard library only.

Exit status: 0 passed, 1 failed, 77 skipped (no X server can be started here; with
KA_E2E_REQUIRED=1 in the environment, as CI sets it, that is a failure instead).
Screenshots go to --out; those of a failing step are named in the log.
"""

import argparse
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIP = 77
SCREEN_W, SCREEN_H = 1280, 1024

# Form layout, in client coordinates.
CLIENT_W, CLIENT_H = 654, 425
TOOLBAR_H = 34
BUTTON1 = (8, 5, 75, 25)
BUTTON2 = (87, 5, 75, 25)
PANEL2 = (168, 6, 66, 24)
SWATCH_W, SWATCH_H = 58, 16
SWATCH_GREY, SWATCH_WHITE = (215, 215, 215), (255, 255, 255)
HANDLE = 8

PICTURE = "arrow_on_white.png"  # asymmetric shape on pure white, bottom-left pixel white
PICKED = (0x20, 0xA0, 0x40)

# Lines that Qt itself prints in a bare X session; anything else on stderr fails step 8.
HARMLESS_STDERR = [
    re.compile(r"^QStandardPaths: "),
    re.compile(r"^qt\.qpa\.(xkeyboard|xcb): .*(xkb|keymap|compose)", re.I),
    re.compile(r"^qt\.accessibility\.atspi: "),
]


class StepFailed(Exception):
    pass


class Skip(Exception):
    pass


# ---------------------------------------------------------------------------------------
# pictures


class Picture:
    def __init__(self, width, height, rgb):
        self.w, self.h, self.rgb = width, height, rgb  # rgb: bytes, 3 per pixel, top row first

    def px(self, x, y):
        i = (y * self.w + x) * 3
        return tuple(self.rgb[i : i + 3])

    def inside(self, x, y):
        return 0 <= x < self.w and 0 <= y < self.h


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        m = re.compile(rb"\s*(#[^\n]*\n\s*)*(\S+)").match(data, pos)
        fields.append(m.group(2))
        pos = m.end()
    if fields[0] != b"P6" or fields[3] != b"255":
        raise RuntimeError(f"{path}: not an 8-bit binary PPM")
    w, h = int(fields[1]), int(fields[2])
    pos += 1
    return Picture(w, h, data[pos : pos + w * h * 3])


def read_png(path):
    """8-bit RGB or RGBA, non-interlaced: what tools/make_assets.py writes."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, ihdr = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos : pos + 8])
        body = data[pos + 8 : pos + 8 + n]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    w, h, depth, ctype, _, _, interlace = ihdr
    if depth != 8 or ctype not in (2, 6) or interlace:
        raise RuntimeError(f"{path}: only 8-bit RGB/RGBA PNGs are read here")
    bpp = 3 if ctype == 2 else 4
    raw = zlib.decompress(idat)
    stride = w * bpp
    out, prev, alpha = bytearray(), bytearray(stride), bytearray()
    for y in range(h):
        kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = row
        for x in range(w):
            out.extend(row[x * bpp : x * bpp + 3])
            alpha.append(row[x * bpp + 3] if bpp == 4 else 255)
    pic = Picture(w, h, bytes(out))
    pic.alpha = bytes(alpha)  # one byte a pixel, 255 for an RGB file
    return pic


def write_png(path, w, h, px):
    """8-bit RGB PNG of px(x, y) -> (r, g, b)."""
    raw = b"".join(b"\0" + bytes(c for x in range(w) for c in px(x, y)) for y in range(h))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def read_bmp24(path):
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h, _, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 24:
        raise RuntimeError(f"{path}: expected a 24-bit BMP")
    stride = (w * 3 + 3) & ~3
    out = bytearray()
    for y in range(abs(h)):
        src = (abs(h) - 1 - y) if h > 0 else y
        row = data[offset + src * stride : offset + src * stride + w * 3]
        for x in range(w):
            b, g, r = row[x * 3 : x * 3 + 3]
            out.extend((r, g, b))
    return Picture(w, abs(h), bytes(out))


def close(a, b, tol):
    return all(abs(p - q) <= tol for p, q in zip(a, b))


def dark(c):
    return sum(c) < 3 * 90


def lum(c):
    return (c[0] * 299 + c[1] * 587 + c[2] * 114) // 1000


# ---------------------------------------------------------------------------------------
# the session


class Session:
    def __init__(self, args):
        self.stage = os.path.abspath(args.stage)
        self.out = os.path.abspath(args.out)
        self.shots = os.path.join(self.out, "e2e-shots")
        self.work = os.path.join(self.out, "e2e-work")
        self.procs = []
        self.display = None
        self.app = None
        self.win = None
        self.origin = (0, 0)  # client origin on the screen
        self.last_shot = None
        self.t0 = time.monotonic()

    # ---- processes -------------------------------------------------------------------

    def env(self):
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)  # ctest runs the unit tests offscreen; not this one
        env.pop("WAYLAND_DISPLAY", None)
        env["DISPLAY"] = self.display
        env["HOME"] = os.path.join(self.work, "home")
        env["XDG_RUNTIME_DIR"] = os.path.join(self.work, "runtime")
        env["XDG_CONFIG_HOME"] = os.path.join(self.work, "home", ".config")
        # The steps use the toolkit's English mnemonics (the colour dialog's "HTML:").
        env.pop("LANGUAGE", None)
        env["LC_ALL"] = "C.UTF-8"
        return env

    def run(self, *cmd, check=True, timeout=10):
        try:
            r = subprocess.run(cmd, env=self.env(), capture_output=True, text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise StepFailed(f"{' '.join(cmd)} did not finish within {timeout} s")
        if check and r.returncode != 0:
            raise StepFailed(f"{' '.join(cmd)} failed ({r.returncode}): {r.stderr.strip()}")
        return r.stdout

    def start_x(self):
        for tool in ("Xvfb", "openbox", "xdotool", "import", "convert", "xwininfo", "xprop"):
            if not shutil.which(tool):
                raise Skip(f"{tool} is not installed (tools/install-deps.sh --tests installs it)")
        # The drag source needs python3-xlib, which the system's interpreter finds.
        self.xlib_python = next((py for py in (sys.executable, "/usr/bin/python3")
                                 if subprocess.run([py, "-c", "import Xlib"], capture_output=True).returncode == 0),
                                None)
        if not self.xlib_python:
            raise Skip("python3-xlib is not installed (tools/install-deps.sh --tests installs it)")
        for d in (self.shots, self.work):
            shutil.rmtree(d, ignore_errors=True)
            os.makedirs(d)
        os.makedirs(os.path.join(self.work, "home"))
        os.makedirs(os.path.join(self.work, "runtime"), mode=0o700)

        # -displayfd lets the server pick a free display, so parallel runs do not collide.
        rfd, wfd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(wfd), "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24", "-nolisten", "tcp"],
            pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "xvfb.log"), "w"))
        os.close(wfd)
        self.procs.append(xvfb)
        got = b""
        deadline = time.monotonic() + 15
        os.set_blocking(rfd, False)
        while not got.endswith(b"\n") and time.monotonic() < deadline and xvfb.poll() is None:
            try:
                got += os.read(rfd, 64)
            except BlockingIOError:
                time.sleep(0.05)
        os.close(rfd)
        if not got.strip().isdigit():
            with open(os.path.join(self.work, "xvfb.log")) as f:
                tail = f.read()[-400:]
            raise Skip(f"Xvfb could not be started: {tail.strip() or 'no display number'}")
        self.display = ":" + got.strip().decode()
        log(f"Xvfb on {self.display}")

        self.procs.append(subprocess.Popen(
            ["openbox", "--sm-disable"], env=self.env(),
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "openbox.log"), "w")))
        self.wait(lambda: "window id #" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False),
                  10, "openbox did not start")

    def start_app(self, *args, env=None):
        folder = os.path.join(self.stage, "Linux", "Release")
        exe = os.path.join(folder, "kaResize")
        if not os.access(exe, os.X_OK):
            raise StepFailed(f"{exe} is missing: build the 'stage' target")
        self.stderr_path = os.path.join(self.out, "e2e-kaResize.stderr")
        self.app = subprocess.Popen(["./kaResize", *args], cwd=folder, env={**self.env(), **(env or {})}, stdin=subprocess.DEVNULL,
                                    stdout=open(os.path.join(self.out, "e2e-kaResize.stdout"), "w"),
                                    stderr=open(self.stderr_path, "w"))
        self.procs.append(self.app)

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()

    # ---- windows, input, screenshots --------------------------------------------------

    def app_windows(self):
        """Visible top-level windows of the program, as xdotool finds them."""
        if self.app.poll() is not None:
            raise StepFailed(f"the program ended early with status {self.app.returncode}")
        r = self.run("xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid), ".", check=False)
        # Popups (a line edit's completer, menus, tool tips) bypass the window manager.
        return [int(w) for w in r.split()
                if "Override Redirect State: no" in self.run("xwininfo", "-id", w, check=False)]

    def geometry(self, win):
        info = self.run("xwininfo", "-id", str(win))
        g = {k: int(v) for k, v in re.findall(r"^\s*(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", info, re.M)}
        return g["Absolute upper-left X"], g["Absolute upper-left Y"], g["Width"], g["Height"]

    def frame_extents(self, win):
        r = self.run("xprop", "-id", str(win), "_NET_FRAME_EXTENTS", check=False)
        m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", r)
        return tuple(int(v) for v in m.groups()) if m else (0, 0, 0, 0)

    def wait(self, cond, timeout, what):
        deadline = time.monotonic() + timeout
        while True:
            v = cond()
            if v:
                return v
            if time.monotonic() > deadline:
                raise StepFailed(what)
            time.sleep(0.1)

    def new_window(self, before, what, timeout=10):
        """Waits for a window of the program that was not in `before` (a dialog)."""
        def found():
            new = [w for w in self.app_windows() if w not in before]
            return new[-1] if new else None
        w = self.wait(found, timeout, f"{what} did not appear")
        self.run("xdotool", "windowactivate", "--sync", str(w), check=False)
        self.wait(lambda: self.run("xdotool", "getactivewindow", check=False).strip() == str(w), 5,
                  f"{what} did not take the focus")
        return w

    def gone(self, win, what, timeout=10):
        self.wait(lambda: win not in self.app_windows(), timeout, f"{what} did not close")

    def shot(self, name):
        path = os.path.join(self.shots, name + ".ppm")
        self.run("import", "-silent", "-window", "root", "-depth", "8", path, timeout=20)
        pic = read_ppm(path)
        self.last_shot = path
        return pic

    def shot_until(self, name, cond, timeout, what):
        """Screenshots until cond(picture) returns None (no complaint), or the time is up;
        the last complaint names the failure."""
        deadline = time.monotonic() + timeout
        while True:
            pic = self.shot(name)
            problem = cond(pic)
            if problem is None:
                return pic
            if time.monotonic() > deadline:
                raise StepFailed(f"{what}: {problem}")
            time.sleep(0.15)

    def screen(self, x, y):
        return self.origin[0] + x, self.origin[1] + y

    def mouse(self, x, y):
        X, Y = self.screen(x, y)
        self.run("xdotool", "mousemove", str(X), str(Y))
        want = f"x:{X} y:{Y} "
        self.wait(lambda: self.run("xdotool", "getmouselocation").startswith(want), 3,
                  f"the pointer does not reach ({X}, {Y})")

    def click(self, x, y):
        self.mouse(x, y)
        self.run("xdotool", "click", "1")

    def drag(self, start, end, steps=12):
        self.mouse(*start)
        self.run("xdotool", "mousedown", "1")
        time.sleep(0.05)
        for i in range(1, steps + 1):
            self.mouse(start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps)
            time.sleep(0.02)
        time.sleep(0.05)
        self.run("xdotool", "mouseup", "1")

    def drop(self, files, x, y, extra=(), timings=None):
        """Drags files over the window at client (x, y) as a file manager does (XDND) and
        drops them if the window takes them; returns "accepted" or "refused". `timings`, a list,
        gets the helper's lines on how long the window took to answer."""
        X, Y = self.screen(x, y)
        helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xdnd_drag.py")
        r = subprocess.run([self.xlib_python, helper, "--window", str(self.win), "--at", str(X), str(Y), *extra,
                            *files], env=self.env(), capture_output=True, text=True, timeout=30)
        if r.returncode != 0:
            raise StepFailed(f"the drag of {files} failed: {r.stderr.strip()}")
        if timings is not None:
            timings.extend(l for l in r.stderr.splitlines() if " after " in l)
        return r.stdout.strip()

    def keys(self, *keys):
        self.run("xdotool", "key", "--delay", "60", *keys)

    def type(self, text):
        self.run("xdotool", "type", "--delay", "15", text)


# ---------------------------------------------------------------------------------------
# checks on a screenshot; each returns None or what is wrong


def client_px(s, pic, x, y):
    X, Y = s.screen(x, y)
    return pic.px(X, Y) if pic.inside(X, Y) else None


def texture_at(tex, cx, cy):
    """Texture pixel expected at container position (cx, cy): tiled from the origin."""
    return tex.px(cx % tex.w, cy % tex.h)


def check_texture(s, pic, tex, rect, skip=lambda x, y: False, tol=2, need=0.995):
    """Container area rect (x, y, w, h in container coordinates) shows the texture."""
    x0, y0, w, h = rect
    total = bad = 0
    first = None
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            if skip(x, y):
                continue
            total += 1
            got = client_px(s, pic, x, y + TOOLBAR_H)
            if got is None or not close(got, texture_at(tex, x, y), tol):
                bad += 1
                first = first or (x, y, got, texture_at(tex, x, y))
    if total and (total - bad) / total < need:
        return (f"{bad} of {total} pixels of container area {rect} are not the tiled texture; "
                f"first at container ({first[0]}, {first[1]}): {first[2]}, texture {first[3]}")
    return None


def check_content(s, pic, rect, expected, skip, tol=24, need=0.97):
    """Container rect shows expected(x, y) -> rgb (in rect coordinates) at most pixels."""
    x0, y0, w, h = rect
    total = bad = 0
    first = None
    for y in range(h):
        for x in range(w):
            if skip(x, y):
                continue
            want = expected(x, y)
            if want is None:
                continue
            total += 1
            got = client_px(s, pic, x0 + x, y0 + y + TOOLBAR_H)
            if got is None or not close(got, want, tol):
                bad += 1
                first = first or (x, y, got, want)
    if not total:
        return f"nothing to compare in {rect}"
    if (total - bad) / total < need:
        return (f"{bad} of {total} pixels of the picture at {rect} differ; first at ({first[0]}, {first[1]}) "
                f"of the picture: {first[2]}, expected {first[3]}")
    return None


def handle_squares(rect):
    """The eight handle squares (x, y, w, h) of an element with bounds rect."""
    x, y, w, h = rect
    r, b, cx, cy, hh = x + w, y + h, x + w // 2, y + h // 2, HANDLE // 2
    anchors = [(x, y), (cx, y), (r, y), (r, cy), (r, b), (cx, b), (x, b), (x, cy)]
    return [(ax - hh, ay - hh, HANDLE, HANDLE) for ax, ay in anchors]


def in_rect(x, y, r):
    return r[0] <= x < r[0] + r[2] and r[1] <= y < r[1] + r[3]


def near_selection(rect, margin=1):
    """skip(x, y) for rect coordinates: the outline, the handles and a margin around them."""
    x0, y0, w, h = rect
    squares = [(hx - x0 - margin, hy - y0 - margin, hw + 2 * margin, hh + 2 * margin)
               for hx, hy, hw, hh in handle_squares(rect)]
    return lambda x, y: (x <= margin or y <= margin or x >= w - 1 - margin or y >= h - 1 - margin
                         or any(in_rect(x, y, q) for q in squares))


def check_selection(s, pic, rect):
    """Dotted outline on the element's bounds and eight handles (black ring, white inside)."""
    x0, y0, w, h = rect
    edges = {
        "top": [(x, y0) for x in range(x0 + HANDLE, x0 + w // 2 - HANDLE)],
        "bottom": [(x, y0 + h - 1) for x in range(x0 + HANDLE, x0 + w // 2 - HANDLE)],
        "left": [(x0, y) for y in range(y0 + HANDLE, y0 + h // 2 - HANDLE)],
        "right": [(x0 + w - 1, y) for y in range(y0 + HANDLE, y0 + h // 2 - HANDLE)],
    }
    for name, pts in edges.items():
        cols = [client_px(s, pic, x, y + TOOLBAR_H) for x, y in pts]
        cols = [c for c in cols if c is not None]
        black = sum(1 for c in cols if dark(c))
        if not cols or not 0.2 <= black / len(cols) <= 0.8:
            return f"no dotted outline on the {name} edge of {rect} ({black} of {len(cols)} pixels dark)"
    for i, (hx, hy, hw, hh) in enumerate(handle_squares(rect)):
        rim = centre = rim_ok = centre_ok = 0
        for y in range(hy, hy + hh):
            for x in range(hx, hx + hw):
                c = client_px(s, pic, x, y + TOOLBAR_H)
                if c is None or x < 0 or y < 0:
                    continue  # outside the container
                if x in (hx, hx + hw - 1) or y in (hy, hy + hh - 1):
                    rim += 1
                    rim_ok += dark(c)
                elif hx + 3 <= x < hx + hw - 3 and hy + 3 <= y < hy + hh - 3:
                    centre += 1
                    centre_ok += close(c, (255, 255, 255), 40)
        if (centre and centre_ok < 0.75 * centre) or (rim and rim_ok < 0.75 * rim):
            return (f"grab handle {i} at container ({hx}, {hy}) is not a black-rimmed white square "
                    f"({rim_ok}/{rim} rim pixels dark, {centre_ok}/{centre} centre pixels white)")
    return None


def selection_near(s, pic, approx, slack=2):
    """The bounds (x, y, w, h) within slack pixels of approx whose outline and handles
    check_selection finds, or None: for a place that zooming rounds."""
    x0, y0, w0, h0 = approx
    tries = sorted(((dx, dy, dw, dh) for dx in range(-slack, slack + 1) for dy in range(-slack, slack + 1)
                    for dw in range(-1, 2) for dh in range(-1, 2)),
                   key=lambda t: sum(abs(v) for v in t))
    for dx, dy, dw, dh in tries:
        rect = (x0 + dx, y0 + dy, w0 + dw, h0 + dh)
        if check_selection(s, pic, rect) is None:
            return rect
    return None


def text_problem(s, pic, rect, label):
    """A caption is drawn: dark pixels roughly centred in the button, not hollow boxes."""
    x0, y0, w, h = rect
    pts = [(x, y) for y in range(y0 + 3, y0 + h - 3) for x in range(x0 + 3, x0 + w - 3)
           if dark(client_px(s, pic, x, y))]
    if len(pts) < 25:
        return f"the caption of {label} is missing or unreadable ({len(pts)} dark pixels)"
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    bx0, bx1, by0, by1 = min(xs), max(xs), min(ys), max(ys)
    if abs((bx0 + bx1) / 2 - (x0 + w / 2)) > 6:
        return f"the caption of {label} is not centred (x {bx0}..{bx1} in a button at {x0}..{x0 + w})"
    # A missing glyph is drawn as a hollow box: most columns across it are dark only in the
    # box's top and bottom rows. Strokes of real glyphs rarely give such a column.
    on = set(pts)
    hollow = 0
    for x in range(bx0, bx1 + 1):
        rows = {y for y in range(by0, by1 + 1) if (x, y) in on}
        if rows and rows <= {by0, by0 + 1, by1 - 1, by1} and by0 in rows | {by0 + 1} and by1 in rows | {by1 - 1}:
            hollow += 1
    if hollow > 0.4 * (bx1 - bx0 + 1):
        return f"the caption of {label} looks like boxes for missing glyphs ({hollow} hollow columns)"
    return None


def find_swatch(s, pic):
    """Top-left of the checkerboard inside Panel2, or None."""
    px, py, pw, ph = PANEL2
    for y0 in range(py, py + 8):
        for x0 in range(px, px + 8):
            if not close(client_px(s, pic, x0, y0), SWATCH_GREY, 3):
                continue
            bad = 0
            for dy in range(SWATCH_H):
                for dx in range(SWATCH_W):
                    want = SWATCH_GREY if (dx // 7 + dy // 7) % 2 == 0 else SWATCH_WHITE
                    if not close(client_px(s, pic, x0 + dx, y0 + dy), want, 3):
                        bad += 1
            if bad <= SWATCH_W * SWATCH_H // 50:
                return x0, y0
    return None


# ---------------------------------------------------------------------------------------
# the steps


def log(msg):
    print(msg, flush=True)


def settle_window(s):
    """Finds the program's window and waits until the toolkit has placed it for good: it may move
    the window once more when it learns the frame's size, so the geometry must hold still for half
    a second."""
    s.win = s.wait(lambda: next(iter(s.app_windows()), None), 20, "no window of the program appeared")
    seen = [s.geometry(s.win)]

    def settled():
        time.sleep(0.25)
        seen.append(s.geometry(s.win))
        return len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3]
    s.wait(settled, 10, f"the window does not keep still: {seen[-3:]}")
    s.origin = seen[-1][:2]
    return seen[-1]


def step1_main_window(s, tex):
    x, y, w, h = settle_window(s)
    name = s.run("xdotool", "getwindowname", str(s.win)).strip()
    if name != "Form1":
        raise StepFailed(f"the window's caption is {name!r}, not 'Form1'")
    if (w, h) != (CLIENT_W, CLIENT_H):
        raise StepFailed(f"the client area is {w} x {h}, not {CLIENT_W} x {CLIENT_H}")
    left, right, top, bottom = s.frame_extents(s.win)
    ow, oh = w + left + right, h + top + bottom
    # Centred with its frame, as the user sees it.
    dx, dy = (x - left) - (SCREEN_W - ow) // 2, (y - top) - (SCREEN_H - oh) // 2
    if abs(dx) > 2 or abs(dy) > 2:
        raise StepFailed(f"the window is not centred: frame at ({x - left}, {y - top}) size {ow} x {oh} "
                         f"on a {SCREEN_W} x {SCREEN_H} screen, {dx}, {dy} off")
    log(f"  window {s.win}: client {w} x {h} at ({x}, {y}), frame {ow} x {oh}, {dx}, {dy} off centre")

    pic = s.shot_until("1-main-window", lambda p: check_texture(s, p, tex, (0, 0, CLIENT_W, CLIENT_H - TOOLBAR_H)),
                       10, "the container below the tool bar does not show the tiled texture")
    # The tool bar ends at row 34: its last row must not be texture.
    if check_texture(s, pic, tex, (0, -1, CLIENT_W, 1), need=0.5) is None:
        raise StepFailed("the texture starts above row 34: the tool bar is not 34 pixels high")
    for rect, label in ((BUTTON1, "読み込み"), (BUTTON2, "色変更")):
        problem = text_problem(s, pic, rect, label)
        if problem:
            raise StepFailed(problem)
    swatch = find_swatch(s, pic)
    if not swatch:
        raise StepFailed(f"no 7-pixel grey and white checkerboard of {SWATCH_W} x {SWATCH_H} inside the swatch panel")
    s.swatch = swatch
    log(f"  swatch checkerboard at client {swatch}")
    return pic


def save_by_key(s, name, shot=None, timeout=5):
    """Ctrl+S, the work folder's name typed in the save dialog, Enter; the path of the PNG written."""
    before = s.app_windows()
    s.keys("ctrl+s")
    dialog = s.new_window(before, "the save dialog")
    if shot:
        s.shot(shot)
    target = os.path.join(s.work, name)
    s.keys("ctrl+a")
    s.type(target)
    s.keys("Return")
    s.gone(dialog, "the save dialog")
    path = target + ".png"
    s.wait(lambda: os.path.exists(path), timeout, f"Ctrl+S wrote no {path}")
    return path


def open_file(s, name, shot):
    before = s.app_windows()
    s.click(BUTTON1[0] + BUTTON1[2] // 2, BUTTON1[1] + BUTTON1[3] // 2)
    dialog = s.new_window(before, "the open dialog")
    s.shot(shot)
    s.keys("ctrl+a")
    s.type(name)
    s.keys("Return")
    return before, dialog


def step2_load(s, tex, src):
    _, dialog = open_file(s, PICTURE, "2-open-dialog")
    # Only the bare name was typed: it is found only if the dialog started in Images.
    s.gone(dialog, "the open dialog (the typed name was not found in the folder it started in?)")
    rect = (0, 0, src.w, src.h)
    skip = near_selection(rect)

    def loaded(p):
        return (check_content(s, p, rect, lambda x, y: src.px(x, y), skip)
                or check_selection(s, p, rect)
                or check_texture(s, p, tex, (src.w + 6, 0, 100, src.h + 20))
                or check_texture(s, p, tex, (0, src.h + 6, src.w, 60)))
    s.shot_until("2-loaded", loaded, 10, f"{PICTURE} is not shown at the container's top-left at its size, selected")


def step3_mirror(s, tex, src):
    # Move it right first, so that its right edge can be pulled past its left edge
    # without leaving the container (the pointer is kept inside it while dragging).
    shift = 200
    s.drag((src.w // 2, TOOLBAR_H + src.h // 2), (src.w // 2 + shift, TOOLBAR_H + src.h // 2))
    moved = (shift, 0, src.w, src.h)
    s.shot_until("3a-moved", lambda p: check_content(s, p, moved, lambda x, y: src.px(x, y), near_selection(moved))
                 or check_selection(s, p, moved), 5, "dragging the picture by its body did not move it")

    # Right-middle handle (anchored on the first column after the element) to as far left
    # of the left edge as the picture is wide: the mirrored picture ends where it began.
    right, mid = shift + src.w, src.h // 2
    s.drag((right, TOOLBAR_H + mid), (shift - src.w, TOOLBAR_H + mid), steps=24)
    mirrored = (shift - src.w, 0, src.w, src.h)

    def check(p):
        problem = (check_content(s, p, mirrored, lambda x, y: src.px(src.w - 1 - x, y), near_selection(mirrored))
                   or check_selection(s, p, mirrored)
                   or check_texture(s, p, tex, (shift + 6, 0, src.w, src.h)))
        if problem and check_content(s, p, mirrored, lambda x, y: src.px(x, y), near_selection(mirrored)) is None:
            problem = "the picture is in place but not mirrored"
        return problem
    s.shot_until("3b-mirrored", check, 5, "dragging the right-middle handle past the left edge")
    return mirrored


def step4_keys(s, tex, src, rect):
    s.keys("Right", "Right", "Right")
    x, y, w, h = rect
    moved = (x + 3, y, w, h)
    s.shot_until("4a-right-x3", lambda p: check_content(s, p, moved, lambda u, v: src.px(src.w - 1 - u, v),
                                                        near_selection(moved))
                 or check_selection(s, p, moved) or check_texture(s, p, tex, (x - 20, 0, 18, h)),
                 5, "three presses of the right arrow did not move the picture by 3 pixels")
    s.keys("shift+Down", "shift+Down")
    taller = (x + 3, y, w, h + 2)

    def stretched(u, v):  # rows of the picture spread over h + 2 rows; compare away from edges
        sv = v * h / (h + 2)
        return src.px(src.w - 1 - u, int(sv)) if abs(sv - round(sv)) < 0.35 else None
    s.shot_until("4b-shift-down-x2", lambda p: check_selection(s, p, taller)
                 or check_content(s, p, taller, stretched, near_selection(taller), tol=40, need=0.93)
                 or check_texture(s, p, tex, (x + 3 + HANDLE, h + 2 + HANDLE // 2, w - 2 * HANDLE, 30)),
                 5, "two presses of shift+down did not make the picture 2 pixels taller")
    return taller


def white_mask(src, rect):
    """For each pixel of the shown element (mirrored, 2 rows taller): True where the
    picture is pure white well inside the background, False where it is solidly coloured,
    None near the shape's edges (where smoothing blends)."""
    x0, y0, w, h = rect

    def at(u, v):
        sv = min(src.h - 1, int(v * src.h / h))
        window = [src.px(src.w - 1 - uu, vv) for uu in range(max(0, u - 2), min(src.w, u + 3))
                  for vv in range(max(0, sv - 2), min(src.h, sv + 3))]
        if all(c == (255, 255, 255) for c in window):
            return True
        if all(c == window[0] for c in window):
            return False
        return None
    return at


def background_mismatch(s, p, src, rect, background):
    """Compares the shown element with the mirrored picture whose background pixels show
    background(x, y) (container coordinates) instead; None when at most 3 % differ."""
    mask = white_mask(src, rect)
    x0, y0, w, h = rect
    skip = near_selection(rect, margin=2)
    bad = total = 0
    first = None
    for v in range(h):
        for u in range(w):
            m = mask(u, v)
            if m is None or skip(u, v):
                continue
            got = client_px(s, p, x0 + u, y0 + v + TOOLBAR_H)
            want = background(x0 + u, y0 + v) if m else mirror_px(src, rect, u, v)
            total += 1
            if not close(got, want, 3 if m else 40):
                bad += 1
                first = first or (u, v, got, want, "background" if m else "shape")
    if bad > total * 0.03:
        return (f"{bad} of {total} pixels wrong; first at ({first[0]}, {first[1]}) of the picture "
                f"({first[4]}): {first[2]}, expected {first[3]}")
    return None


def step5_swatch(s, tex, src, rect):
    s.click(s.swatch[0] + SWATCH_W // 2, s.swatch[1] + SWATCH_H // 2)
    s.shot_until("5-swatch", lambda p: background_mismatch(s, p, src, rect, lambda x, y: texture_at(tex, x, y)), 5,
                 "after a click on the swatch the picture's background does not show the texture")


def mirror_px(src, rect, u, v):
    h = rect[3]
    return src.px(src.w - 1 - u, min(src.h - 1, int(v * src.h / h)))


def step6_recolour(s, tex, src, rect):
    before = s.app_windows()
    s.click(BUTTON2[0] + BUTTON2[2] // 2, BUTTON2[1] + BUTTON2[3] // 2)
    dialog = s.new_window(before, "the colour dialog")
    s.shot("6-colour-dialog")
    s.keys("alt+h")  # the buddy of the "HTML:" label is the #rrggbb line edit
    s.keys("ctrl+a")
    s.type("#%02x%02x%02x" % PICKED)
    s.keys("Return")
    s.gone(dialog, "the colour dialog")
    s.shot_until("6-recoloured", lambda p: background_mismatch(s, p, src, rect, lambda x, y: PICKED), 5,
                 "after picking #%02x%02x%02x the transparent background pixels do not have it" % PICKED)


def step5b_save(s, src, rect):
    """Ctrl+S to a PNG: the file holds the picture as shown, mirrored, its background transparent."""
    path = save_by_key(s, "saved", shot="5b-save-dialog")
    pic = read_png(path)
    x0, y0, w, h = rect
    if (pic.w, pic.h) != (w, h):
        raise StepFailed(f"the saved picture is {pic.w} x {pic.h}, not the shown {w} x {h}")
    mask = white_mask(src, rect)
    bad = total = 0
    first = None
    for v in range(h):
        for u in range(w):
            m = mask(u, v)
            if m is None:
                continue
            a = pic.alpha[v * w + u]
            ok = a == 0 if m else (a == 255 and close(pic.px(u, v), mirror_px(src, rect, u, v), 40))
            total += 1
            if not ok:
                bad += 1
                first = first or (u, v, pic.px(u, v), a, "background" if m else "shape")
    if total == 0 or bad > total * 0.03:
        raise StepFailed(f"the saved PNG differs from the mirrored picture with a transparent background in {bad} of "
                         f"{total} pixels; first at {first[:2]} ({first[4]}): {first[2]} alpha {first[3]}")
    log(f"  {path}: {w} x {h}, {total - bad} of {total} pixels as shown")


def step6b_copy_paste(s, tex, src, rect):
    """Ctrl+C, Delete, Ctrl+V: the copied picture comes back at the top-left corner, selected."""
    s.keys("ctrl+c")
    s.keys("Delete")
    s.shot_until("6b-deleted", lambda p: check_texture(s, p, tex, (rect[0], rect[1], rect[2], rect[3] + 4)), 5,
                 "Delete did not remove the selected picture")
    s.keys("ctrl+v")
    pasted = (0, 0, rect[2], rect[3])
    # (The picked green is too dark for the dotted-outline check: the handles and the
    # pixels tell.)
    s.shot_until("6b-pasted", lambda p: background_mismatch(s, p, src, pasted, lambda x, y: PICKED), 5,
                 "Ctrl+V did not show the copied picture at the top-left corner")
    # The container has the focus: an arrow key moves the pasted picture at once.
    s.keys("Down")
    down = (0, 1, rect[2], rect[3])
    s.shot_until("6b-pasted-down", lambda p: background_mismatch(s, p, src, down, lambda x, y: PICKED)
                 or check_texture(s, p, tex, (HANDLE + 4, 0, rect[2] // 2 - 2 * HANDLE - 4, 1)), 5,
                 "after Ctrl+V the down arrow does not move the pasted picture")


BIG_W, BIG_H = 1000, 800
BIG_COLOUR = (120, 170, 220)


def step6c_drop_and_zoom(s, tex):
    """A file manager's drag: a text file is refused, a picture larger than the window is
    shown; Ctrl+wheel zooms it out until all eight handles are on the screen."""
    notes = os.path.join(s.work, "notes.txt")
    with open(notes, "w") as f:
        f.write("no picture\n")
    big = os.path.join(s.work, "big picture.png")
    write_png(big, BIG_W, BIG_H, lambda x, y: BIG_COLOUR)
    at = (300, TOOLBAR_H + 200)
    if s.drop([notes], *at) != "refused":
        raise StepFailed("the window took a drop of a text file")
    if s.drop([notes, big], *at) != "accepted":
        raise StepFailed("the window refused a drop of a picture file")
    full = (0, 0, CLIENT_W, CLIENT_H - TOOLBAR_H)
    s.shot_until("6c-dropped", lambda p: check_content(s, p, full, lambda x, y: BIG_COLOUR, lambda x, y: False,
                                                       tol=3, need=0.98), 10,
                 "the dropped picture does not fill the container")
    # Near the picture's top-left corner, so that it shrinks into full view around the pointer.
    wheel_at = (30, TOOLBAR_H + 30)
    s.mouse(*wheel_at)
    s.run("xdotool", "keydown", "ctrl")
    try:
        for _ in range(3):  # 100 -> 67 -> 50 -> 33
            s.run("xdotool", "click", "5")
            time.sleep(0.15)
    finally:
        s.run("xdotool", "keyup", "ctrl")
    # The point under the pointer stays there: the picture shrinks towards it.
    w, h = BIG_W * 33 // 100, BIG_H * 33 // 100
    px, py = wheel_at[0], wheel_at[1] - TOOLBAR_H
    approx = (round(px - px * w / BIG_W), round(py - py * h / BIG_H), w, h)
    found = {}

    def zoomed_ok(p):
        rect = selection_near(s, p, approx)
        if rect is None:
            return f"no outline with its eight handles near {approx}"
        found["rect"] = rect
        x, y, rw, rh = rect
        return (check_content(s, p, rect, lambda x, y: BIG_COLOUR, near_selection(rect), tol=3)
                or check_texture(s, p, tex, (x + rw + 6, y, 100, min(rh, CLIENT_H - TOOLBAR_H - y)))
                or check_texture(s, p, tex, (0, y, max(0, x - 6), min(rh, CLIENT_H - TOOLBAR_H - y)))
                or check_texture(s, p, tex, (x, 0, rw, max(0, y - 6))))
    s.shot_until("6c-zoomed-out", zoomed_ok, 5,
                 "three Ctrl+wheel notches down did not zoom the picture to 33 % around the pointer with all handles shown")
    zoomed = found["rect"]
    # A plain wheel turn changes nothing.
    s.run("xdotool", "click", "4")
    s.shot_until("6c-plain-wheel", lambda p: check_selection(s, p, zoomed), 5, "a plain wheel turn changed the zoom")


def step1b_tooltip(s):
    """Resting on the load button shows its tooltip: a small window of the program's own."""
    def popups():
        r = s.run("xdotool", "search", "--onlyvisible", "--pid", str(s.app.pid), ".", check=False)
        return [int(w) for w in r.split() if "Override Redirect State: yes" in s.run("xwininfo", "-id", w, check=False)]
    before = popups()
    s.mouse(BUTTON1[0] + BUTTON1[2] // 2, BUTTON1[1] + BUTTON1[3] // 2)
    tip = s.wait(lambda: next((w for w in popups() if w not in before), None), 5, "no tooltip over the load button")
    x, y, w, h = s.geometry(tip)
    s.shot("1b-tooltip")
    if not (40 <= w <= 400 and 10 <= h <= 60):
        raise StepFailed(f"the tooltip is {w} x {h}, not a line of text")
    s.mouse(400, TOOLBAR_H + 200)
    s.wait(lambda: tip not in popups(), 5, "the tooltip did not go away")


def quit_by_key(s, key, label, discard=False):
    """Presses the shortcut and expects the program to end at once, with status 0; with discard,
    the picture has unsaved changes and the question before closing is answered Discard."""
    before = s.app_windows()
    s.keys(key)
    if discard:
        s.new_window(before, f"the question after {label}")
        s.keys("Tab", "space")  # Save is the default button, Discard the next one
    try:
        rc = s.app.wait(10)
    except subprocess.TimeoutExpired:
        raise StepFailed(f"{label} did not end the program")
    if rc != 0:
        raise StepFailed(f"the program ended with status {rc} after {label}")


def step10_scaled_screen(s):
    """At a scale factor of 2 the designed window is wider than the screen: it opens smaller,
    frame and close button on the screen."""
    s.start_app(env={"QT_SCALE_FACTOR": "2"})
    x, y, w, h = settle_window(s)
    left, right, top, bottom = s.frame_extents(s.win)
    time.sleep(0.5)  # the window manager redraws its title bar after the last resize
    s.shot("10-scale-factor-2")
    if x - left < 0 or y - top < 0 or x + w + right > SCREEN_W or y + h + bottom > SCREEN_H:
        raise StepFailed(f"at scale factor 2 the window (client {w} x {h} at {x}, {y}, frame {left}, {right}, "
                         f"{top}, {bottom}) does not fit the {SCREEN_W} x {SCREEN_H} screen")
    log(f"  client {w} x {h} at ({x}, {y}) with its frame inside the screen")
    quit_by_key(s, "ctrl+w", "Ctrl+W")


def step9_command_line(s, tex):
    """kaResize FILE opens it once the window is shown; --help and an unknown option answer
    without a window (and without a display)."""
    folder = os.path.join(s.stage, "Linux", "Release")
    env = s.env()
    env.pop("DISPLAY")
    for args, rc, stream, text in ((["--help"], 0, "stdout", "Usage: kaResize [FILE]"),
                                   (["--version"], 0, "stdout", "kaResize "),
                                   (["--no-such-option"], 2, "stderr", "Usage: kaResize [FILE]")):
        r = subprocess.run(["./kaResize", *args], cwd=folder, env=env, capture_output=True, text=True, timeout=10)
        if r.returncode != rc or text not in getattr(r, stream):
            raise StepFailed(f"kaResize {' '.join(args)}: status {r.returncode}, {stream} {getattr(r, stream)!r}")
    name = "star_transparent.png"
    star = read_png(os.path.join(s.stage, "Images", name))
    s.start_app(os.path.join("..", "..", "Images", name))
    settle_window(s)
    rect = (0, 0, star.w, star.h)
    s.shot_until("9-command-line", lambda p: check_content(s, p, rect, lambda u, v: star.px(u, v)
                                                             if star.alpha[v * star.w + u] == 255 else None,
                                                             near_selection(rect), tol=24)
                 or check_selection(s, p, rect), 10, f"kaResize {name} does not show it, selected")
    quit_by_key(s, "ctrl+q", "Ctrl+Q")


def step7_errors(s, tex):
    broken = os.path.join(s.work, "not_a_picture.bmp")
    with open(broken, "wb") as f:
        f.write(b"BM this file starts like a bitmap and is not one.\n" * 4)
    cases = [("a file that is not a picture", broken),
             ("a name that does not exist", "no_such_picture.png")]
    empty = (0, 0, 100, 100)
    for i, (what, name) in enumerate(cases):
        before, dialog = open_file(s, name, f"7{'ab'[i]}-open-dialog")
        try:
            box = s.new_window(before + [dialog], f"the error box for {what}")
        except StepFailed:
            if dialog in s.app_windows():
                raise StepFailed(f"the open dialog did not accept {what} ({name})")
            raise
        if dialog in s.app_windows():
            raise StepFailed(f"the open dialog is still open under the box for {what}: it refused {name}")
        bx, by, bw, bh = s.geometry(box)
        pic = s.shot(f"7{'ab'[i]}-error-box")
        lo = min(lum(pic.px(x, y)) for x in range(bx, bx + bw, 3) for y in range(by, by + bh, 3))
        hi = max(lum(pic.px(x, y)) for x in range(bx, bx + bw, 3) for y in range(by, by + bh, 3))
        if bw < 100 or bh < 50 or hi - lo < 80:
            raise StepFailed(f"the error box for {what} ({bw} x {bh} at {bx}, {by}) shows no text or button")
        s.keys("Return")
        s.gone(box, f"the error box for {what}")
        # The old picture is gone; a new, empty element of the default size is selected.
        s.shot_until(f"7{'ab'[i]}-after-error",
                     lambda p: check_selection(s, p, empty)
                     or check_texture(s, p, tex, (0, 0, 100, 100), skip=near_selection(empty), need=0.99)
                     or check_texture(s, p, tex, (110, 0, 300, 200)),
                     5, f"after the error for {what} the window does not show one empty, selected element")
    # Still answering: a press on the element and an arrow key move it.
    s.click(50, TOOLBAR_H + 50)
    s.keys("Right")
    moved = (1, 0, 100, 100)
    s.shot_until("7c-still-answers", lambda p: check_selection(s, p, moved), 5,
                 "after the error boxes the program does not answer a click and an arrow key")


def step8_close(s):
    # The picture was moved after the last load: closing asks first.
    steps_keep.close_with_question(s)
    try:
        rc = s.app.wait(10)
    except subprocess.TimeoutExpired:
        raise StepFailed("the program did not end within 10 s of closing its window")
    pic = s.shot("8-closed")
    x, y = s.origin
    if check_texture(s, pic, read_bmp24(os.path.join(s.stage, "Linux", "Release", "backTexture_01.bmp")),
                     (0, 0, CLIENT_W, 100), need=0.5) is None:
        raise StepFailed("the window's texture is still on the screen after the program ended")
    with open(s.stderr_path, errors="replace") as f:
        lines = [ln.rstrip("\n") for ln in f if ln.strip()]
    other = [ln for ln in lines if not any(p.search(ln) for p in HARMLESS_STDERR)]
    if rc != 0:
        raise StepFailed(f"the program ended with status {rc}")
    if other:
        raise StepFailed(f"the program wrote to standard error, beyond Qt's own lines: {other[0]!r}")
    if lines:
        log(f"  Qt's own lines on standard error: {len(lines)}")


def step11_undo_redo(s, tex, src):
    """Load, move, mirror, swatch; Ctrl+Z three times gives the picture as loaded, Ctrl+Shift+Z once
    the move again."""
    s.start_app(os.path.join("..", "..", "Images", PICTURE))
    settle_window(s)
    loaded = (0, 0, src.w, src.h)

    def as_loaded(p):
        return (check_content(s, p, loaded, lambda x, y: src.px(x, y), near_selection(loaded))
                or check_selection(s, p, loaded)
                or check_texture(s, p, tex, (src.w + 6, 0, 260, src.h + 20))
                or check_texture(s, p, tex, (0, src.h + 6, src.w, 60)))
    s.shot_until("11a-loaded", as_loaded, 10, f"kaResize {PICTURE} does not show it, selected")
    mirrored = step3_mirror(s, tex, src)
    step5_swatch(s, tex, src, mirrored)
    s.keys("ctrl+z", "ctrl+z", "ctrl+z")
    s.shot_until("11b-undone-x3", as_loaded, 5,
                 "after load, move, mirror and swatch, Ctrl+Z three times does not show the picture as loaded")
    s.keys("ctrl+shift+z")
    moved = (200, 0, src.w, src.h)
    s.shot_until("11c-redone", lambda p: check_content(s, p, moved, lambda x, y: src.px(x, y), near_selection(moved))
                 or check_selection(s, p, moved)
                 or check_texture(s, p, tex, (0, 0, 200 - 6, src.h + 20)), 5,
                 "Ctrl+Shift+Z after the undos does not bring the move back")
    quit_by_key(s, "ctrl+q", "Ctrl+Q", discard=True)


def main():
    # The step modules import this one by name: let them find this very module, with its classes.
    sys.modules["run_e2e"] = sys.modules[__name__]
    global steps_keep, steps_steer, steps_io
    import steps_keep
    import steps_steer
    import steps_io
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--stage", required=True, help="the staged program's folder (holding Images/ and Linux/Release/)")
    ap.add_argument("--out", required=True, help="folder for screenshots and logs")
    args = ap.parse_args()
    s = Session(args)
    tex = read_bmp24(os.path.join(s.stage, "Linux", "Release", "backTexture_01.bmp"))
    src = read_png(os.path.join(s.stage, "Images", PICTURE))
    steps = [
        ("1 main window", lambda: step1_main_window(s, tex)),
        ("1b tooltip", lambda: step1b_tooltip(s)),
        ("2 load a picture", lambda: step2_load(s, tex, src)),
        ("3 mirror by dragging a handle", lambda: s.__setattr__("rect", step3_mirror(s, tex, src))),
        ("4 arrow keys", lambda: s.__setattr__("rect", step4_keys(s, tex, src, s.rect))),
        ("5 swatch: background transparent", lambda: step5_swatch(s, tex, src, s.rect)),
        ("5b save as PNG with Ctrl+S", lambda: step5b_save(s, src, s.rect)),
        ("6 recolour", lambda: step6_recolour(s, tex, src, s.rect)),
        ("6b copy, delete, paste", lambda: step6b_copy_paste(s, tex, src, s.rect)),
        ("6c drop a file, zoom out with Ctrl+wheel", lambda: step6c_drop_and_zoom(s, tex)),
        ("7 error boxes", lambda: step7_errors(s, tex)),
        ("8 close", lambda: step8_close(s)),
        ("9 command line", lambda: step9_command_line(s, tex)),
        ("10 window on a screen scaled by 2", lambda: step10_scaled_screen(s)),
        ("11 undo and redo", lambda: step11_undo_redo(s, tex, src)),
        ("12 a picture zoomed to 20 % saved at its own size", lambda: steps_keep.step_zoomed_save(s)),
        ("13 the whole picture at scale factor 2", lambda: steps_keep.step_scaled_picture(s)),
        ("14 keys that close an error box reach nothing else", lambda: steps_keep.step_error_box_keys(s)),
        ("15 cut-out of a JPEG logo", lambda: __import__("steps_cutout").step_cutout(s, tex)),
        ("16 F fits a photo, H mirrors it, the context menu from the keyboard", lambda: steps_steer.step_fit_and_flip(s, tex)),
        ("17 F on a photo too large for any zoom", lambda: steps_steer.step_fit_too_large(s, tex)),
        ("18 Shift keeps 4:3 on a corner drag", lambda: steps_steer.step_keep_aspect(s, tex)),
        ("19 Tab to the swatch, Space, Escape", lambda: steps_steer.step_tab_to_swatch(s, tex)),
        ("20 drag the picture out of the thumbnail", lambda: steps_io.step_drag_out(s, src)),
        ("21 paste from a clipboard owner that never answers", lambda: steps_io.step_paste_silent_owner(s, src)),
        ("22 a drop from a source that never sends its files", lambda: steps_io.step_drop_from_hung_source(s, src)),
        ("23 a deletion undone and redone", lambda: __import__("steps_undo").step_delete_undone(s, tex, src)),
    ]
    passed = 0
    try:
        s.start_x()
        s.start_app()
        for name, run in steps:
            t = time.monotonic()
            try:
                run()
            except StepFailed as e:
                log(f"FAILED step {name}: {e}")
                if s.last_shot:
                    png = s.last_shot[:-4] + ".png"
                    subprocess.run(["convert", s.last_shot, png], check=False)
                    log(f"  screenshot: {png}")
                if s.app and s.app.poll() is None:
                    s.app.terminate()
                    s.app.wait(5)
                with open(s.stderr_path, errors="replace") as f:
                    err = f.read().strip()
                if err:
                    log("  the program's standard error:\n    " + err[:6000].replace("\n", "\n    "))
                log(f"{passed} passed, 1 failed")
                return 1
            passed += 1
            log(f"ok   step {name} ({time.monotonic() - t:.1f} s)")
    except Skip as e:
        if os.environ.get("KA_E2E_REQUIRED") == "1":
            log(f"FAILED: {e}; KA_E2E_REQUIRED=1 does not allow a skip")
            return 1
        log(f"SKIPPED: {e}")
        return SKIP
    finally:
        s.stop()
        if s.last_shot is not None:
            for f in os.listdir(s.shots):  # keep PNGs, they are what a person opens
                if f.endswith(".ppm"):
                    path = os.path.join(s.shots, f)
                    png = path[:-4] + ".png"
                    if not os.path.exists(png):
                        subprocess.run(["convert", path, png], check=False)
                    os.remove(path)
    log(f"screenshots in {s.shots}")
    log(f"{passed} passed, 0 failed ({time.monotonic() - s.t0:.1f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
