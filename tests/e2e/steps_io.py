"""End-to-end steps for pictures in and out: a real drag out of the tool bar's thumbnail onto a
small XDND target of the test's own, a Ctrl+V from a clipboard owner that never answers, and a drop
from a drag source that never sends its files."""

import os
import subprocess
import time
import urllib.parse

from run_e2e import (CLIENT_W, PICTURE, StepFailed, check_content, check_selection, log, near_selection, quit_by_key,
                     read_png, settle_window)

THUMB = (240, 3, 28, 28)
PASTE_BOUND = 5.0  # seconds a paste may wait, however the owner behaves


def start_with_picture(s, src):
    s.start_app(os.path.join("..", "..", "Images", PICTURE))
    settle_window(s)
    rect = (0, 0, src.w, src.h)
    s.shot_until("io-loaded", lambda p: check_content(s, p, rect, lambda x, y: src.px(x, y), near_selection(rect))
                 or check_selection(s, p, rect), 10, f"kaResize {PICTURE} does not show it, selected")


def helper(s, name, *args):
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name)
    p = subprocess.Popen([s.xlib_python, path, *args], env=s.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True)
    s.procs.append(p)
    line = p.stdout.readline().strip()
    if line != "ready":
        raise StepFailed(f"{name} did not start: {line} {p.stderr.read().strip()}")
    return p


def same_pixels(got, src, what):
    if (got.w, got.h) != (src.w, src.h):
        raise StepFailed(f"{what} is {got.w} x {got.h}, not {src.w} x {src.h}")
    for y in range(src.h):
        for x in range(src.w):
            if got.px(x, y) != src.px(x, y) or got.alpha[y * src.w + x] != 255:
                raise StepFailed(f"{what} differs at ({x}, {y}): {got.px(x, y)} instead of {src.px(x, y)}")


def answers_arrow_then_undo(s, src, tag, after):
    """The loaded picture moves with an arrow key, then Ctrl+Z puts it back as loaded, so that
    closing asks nothing."""
    s.keys("Right")
    moved = (1, 0, src.w, src.h)
    s.shot_until(f"io-{tag}-then-arrow", lambda p: check_selection(s, p, moved), 5,
                 f"after {after} the window does not move the picture with an arrow key")
    s.keys("ctrl+z")
    s.shot_until(f"io-{tag}-undone", lambda p: check_selection(s, p, (0, 0, src.w, src.h)), 5,
                 "Ctrl+Z does not undo the arrow key")


def step_drag_out(s, src):
    """The thumbnail shows the picture; dragged onto another program's window it gives the picture as
    image/png data, pixel for pixel, and as a PNG file named in a text/uri-list."""
    start_with_picture(s, src)
    pic = s.shot("io-thumbnail")
    x0, y0 = s.screen(THUMB[0], THUMB[1])
    colours = {pic.px(x0 + i, y0 + j) for i in range(THUMB[2]) for j in range(THUMB[3])}
    if len(colours) < 3:
        raise StepFailed(f"the thumbnail at {THUMB} shows {len(colours)} colours: no picture")
    png_out, uris_out = os.path.join(s.work, "dragged.png"), os.path.join(s.work, "dragged.uris")
    at = (s.origin[0] + CLIENT_W + 20, s.origin[1] + 40)
    target = helper(s, "xdnd_target.py", "--at", str(at[0]), str(at[1]), "--png", png_out, "--uris", uris_out)
    # A press on the thumbnail and a move in steps onto the target, as a hand does.
    start = (THUMB[0] + 14, THUMB[1] + 14)
    s.mouse(*start)
    s.run("xdotool", "mousedown", "1")
    end = (at[0] + 60, at[1] + 60)
    sx, sy = s.screen(*start)
    for i in range(1, 21):
        s.run("xdotool", "mousemove", str(sx + (end[0] - sx) * i // 20), str(sy + (end[1] - sy) * i // 20))
        time.sleep(0.03)
    time.sleep(0.3)
    s.run("xdotool", "mouseup", "1")
    try:
        out, err = target.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        target.kill()
        raise StepFailed("the drop target got no drop from the thumbnail")
    if target.returncode != 0:
        raise StepFailed(f"the drop target: {err.strip()}")
    types = out.split()[1:]
    if not types or types[0] != "image/png" or "text/uri-list" not in types:
        raise StepFailed(f"the drag offered {types}, not image/png first and a text/uri-list")
    same_pixels(read_png(png_out), src, "the dragged image/png data")
    with open(uris_out, "rb") as f:
        lines = [l for l in f.read().decode().splitlines() if l and not l.startswith("#")]
    if len(lines) != 1 or not lines[0].startswith("file://"):
        raise StepFailed(f"the dragged text/uri-list is {lines}")
    path = urllib.parse.unquote(lines[0][len("file://"):])
    same_pixels(read_png(path), src, f"the dragged file {path}")
    log(f"  dropped: {' '.join(types)}; {path}")
    # A copy offers PNG data first: programs that take the first type get the alpha.
    s.keys("ctrl+c")
    time.sleep(0.3)
    listing = subprocess.run([s.xlib_python, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                          "clipboard_targets.py")],
                             env=s.env(), capture_output=True, text=True, timeout=20)
    offered = listing.stdout.split()
    log(f"  Ctrl+C offers: {' '.join(offered[:6])}{' ...' if len(offered) > 6 else ''}")
    if not offered or offered[0] != "image/png":
        raise StepFailed(f"Ctrl+C offers {offered} {listing.stderr.strip()}: not image/png first")
    quit_by_key(s, "ctrl+q", "Ctrl+Q")
    if os.path.exists(path):
        raise StepFailed(f"the dragged file {path} is still there after the program ended")


def step_paste_silent_owner(s, src):
    """Ctrl+V while the clipboard belongs to a program that never answers: within the bound, a
    message says so, and the window goes on answering."""
    start_with_picture(s, src)
    owner = helper(s, "silent_owner.py")
    try:
        before = s.app_windows()
        t0 = time.monotonic()
        s.keys("ctrl+v")
        box = s.new_window(before, "the message for the clipboard that does not answer", timeout=PASTE_BOUND + 5)
        took = time.monotonic() - t0
        log(f"  the message came after {took:.1f} s")
        if took > PASTE_BOUND + 1.0:
            raise StepFailed(f"the paste held the window {took:.1f} s, more than {PASTE_BOUND} s")
        s.shot("io-paste-no-answer")
        s.keys("Return")
        s.gone(box, "the message for the clipboard that does not answer")
        # The picture stayed, and the window answers an arrow key at once.
        answers_arrow_then_undo(s, src, "paste", "the paste's message")
    finally:
        owner.kill()
        owner.wait()
    quit_by_key(s, "ctrl+q", "Ctrl+Q")


def step_drop_from_hung_source(s, src):
    """A drag whose source never sends its files: passing over the window costs nothing, the drop
    one bounded wait, after which the window refuses it and goes on answering."""
    start_with_picture(s, src)
    timings = []
    got = s.drop([os.path.join(s.work, "never-sent.png")], 300, 200, extra=["--never-send"], timings=timings)
    seconds = {l.split()[0]: float(l.split()[2]) for l in timings}
    log(f"  {got}; the window answered the move after {seconds.get('status', -1):.2f} s, the drop after "
        f"{seconds.get('finished', -1):.2f} s")
    if seconds.get("status", 99) > 1.0:
        raise StepFailed(f"the window took {seconds.get('status')} s to answer a drag passing over it")
    if got != "refused":
        raise StepFailed(f"a drop whose files never came was {got}")
    if seconds.get("finished", 99) > PASTE_BOUND + 1.0:
        raise StepFailed(f"the drop held the window {seconds.get('finished')} s")
    answers_arrow_then_undo(s, src, "drop", "the hung drop")
    quit_by_key(s, "ctrl+q", "Ctrl+Q")
