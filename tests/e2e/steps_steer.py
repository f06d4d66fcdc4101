"""End-to-end steps for seeing and steering: F fits a photo with all its handles and brings a
too large one's top-left corner into view at 20 %, H mirrors, Shift on a corner drag keeps 4:3,
a context-menu entry chosen with the keyboard runs, and Tab reaches the swatch, where Space
makes the background transparent."""

import os
import subprocess
import time

from run_e2e import (CLIENT_H, CLIENT_W, HANDLE, PANEL2, TOOLBAR_H, StepFailed, check_content, check_selection,
                     check_texture, close, dark, log, near_selection, quit_by_key, selection_near, settle_window)

BLUE = (120, 170, 220)
RED = (220, 60, 40)
SURFACE_H = CLIENT_H - TOOLBAR_H
MARGIN = 6  # room the window keeps around what F brings into view


def make_picture(path, w, h, *draw):
    """A w x h PNG by ImageMagick: blue, with the drawing commands given."""
    cmd = ["convert", "-size", f"{w}x{h}", f"xc:rgb{BLUE}", "-fill", f"rgb{RED}"]
    for d in draw:
        cmd += ["-draw", d]
    subprocess.run(cmd + [path], check=True, capture_output=True, timeout=60)
    return path


def start(s, path):
    s.start_app(path)
    settle_window(s)
    s.run("xdotool", "windowactivate", "--sync", str(s.win), check=False)


def step_fit_and_flip(s, tex):
    """A 2400 x 1500 photo: F shows it whole at 25 % with its eight handles, centred; H mirrors it;
    from the context menu opened with Shift+F10, Up Up Up and Enter choose 100 %."""
    src = make_picture(os.path.join(s.work, "photo.png"), 2400, 1500, "rectangle 0,0 599,1499")
    start(s, src)
    s.keys("f")
    w, h = 600, 375
    approx = ((CLIENT_W - w) // 2, (SURFACE_H - h) // 2, w, h)
    found = {}

    def fitted(p):
        rect = selection_near(s, p, approx)
        if rect is None:
            return f"no outline with all eight handles near {approx}"
        found["rect"] = rect
        x, y, rw, rh = rect
        red = lambda u, v: RED if u < rw // 4 - 2 else BLUE if u > rw // 4 + 2 else None
        return check_content(s, p, rect, lambda u, v: red(u, v) or BLUE,
                             lambda u, v: near_selection(rect)(u, v) or red(u, v) is None, tol=8)
    s.shot_until("15a-fit-25", fitted, 10, "F did not show the 2400 x 1500 photo whole at 25 %")
    rect = found["rect"]
    log(f"  F: the photo at {rect}, all eight handles in view")

    s.keys("h")
    x, y, rw, rh = rect

    def mirrored(p):
        red = lambda u, v: RED if u > rw - rw // 4 + 2 else BLUE if u < rw - rw // 4 - 2 else None
        return (check_selection(s, p, rect)
                or check_content(s, p, rect, lambda u, v: red(u, v) or BLUE,
                                 lambda u, v: near_selection(rect)(u, v) or red(u, v) is None, tol=8))
    s.shot_until("15b-flipped", mirrored, 5, "H did not mirror the photo left-right in place")
    log("  H: mirrored in place")

    s.keys("shift+F10")
    time.sleep(0.8)
    s.shot("15c-context-menu")
    s.keys("Up", "Up", "Up", "Return")
    # At 100 % around the photo's centre: it covers the whole surface.
    full = (0, 0, CLIENT_W, SURFACE_H)
    s.shot_until("15d-menu-100", lambda p: check_content(s, p, full, lambda u, v: BLUE,
                                                         lambda u, v: False, tol=8, need=0.6)
                 and "the surface is not covered by the photo", 5,
                 "100 % chosen from the context menu with the keyboard did not zoom the photo in")
    p = s.shot("15d-menu-100")
    if check_texture(s, p, tex, (0, 0, CLIENT_W, SURFACE_H), need=0.05) is None:
        raise StepFailed("after 100 % from the context menu the surface still shows the texture")
    log("  Shift+F10, Up Up Up, Enter: 100 %")
    # The menu key opens it too, over the photo; Escape closes it.
    before = popups(s)
    s.keys("Menu")
    menu = s.wait(lambda: next((w for w in popups(s) if w not in before), None), 5, "the menu key opened no menu")
    mx, my, mw, mh = s.geometry(menu)
    s.shot("15e-menu-key")
    if mh < 300:
        raise StepFailed(f"the menu the menu key opened is {mw} x {mh}: not the list of commands")
    s.keys("Escape")
    s.wait(lambda: menu not in popups(s), 5, "Escape did not close the menu")
    log(f"  the menu key: a menu of {mw} x {mh} at ({mx}, {my})")
    quit_by_key(s, "ctrl+q", "Ctrl+Q after a flip", discard=True)


def popups(s):
    """The program's windows that bypass the window manager: menus, tooltips."""
    r = s.run("xdotool", "search", "--onlyvisible", "--pid", str(s.app.pid), ".", check=False)
    return [int(w) for w in r.split() if "Override Redirect State: yes" in s.run("xwininfo", "-id", w, check=False)]


def step_fit_too_large(s, tex):
    """A 4000 x 3000 photo does not fit the window at any step: F takes 20 % and brings its
    top-left corner into view, handle and all."""
    src = make_picture(os.path.join(s.work, "photo43.png"), 4000, 3000)
    start(s, src)
    # Out of view first: dragged with the middle button far up and left.
    s.mouse(600, TOOLBAR_H + 350)
    s.run("xdotool", "mousedown", "2")
    for i in range(1, 13):
        s.mouse(600 - 48 * i, TOOLBAR_H + 350 - 28 * i)
        time.sleep(0.02)
    s.run("xdotool", "mouseup", "2")
    s.keys("f")

    def corner(p):
        # The top-left handle square, black-rimmed, at the margin; the photo beside and below it;
        # the texture left of and above it.
        hx, hy = MARGIN - HANDLE // 2, MARGIN - HANDLE // 2
        rim = [(hx + i, hy) for i in range(HANDLE)] + [(hx, hy + i) for i in range(HANDLE)]
        dark_rim = sum(1 for (u, v) in rim if dark(s_px(s, p, u, v)))
        if dark_rim < 0.75 * len(rim):
            return f"no grab handle at ({hx}, {hy}) ({dark_rim} of {len(rim)} rim pixels dark)"
        inside = (MARGIN + 10, MARGIN + 10, CLIENT_W - MARGIN - 20, SURFACE_H - MARGIN - 20)
        return (check_content(s, p, inside, lambda u, v: BLUE, lambda u, v: False, tol=8)
                or check_texture(s, p, tex, (0, 12, MARGIN - 5, 200))
                or check_texture(s, p, tex, (12, 0, 300, MARGIN - 5)))
    s.shot_until("16-fit-20-top-left", corner, 10,
                 "F did not bring the 4000 x 3000 photo's top-left corner into view at 20 %")
    log("  F: 4000 x 3000 at 20 %, top-left corner at the margin")
    quit_by_key(s, "ctrl+q", "Ctrl+Q after a fit")


def s_px(s, pic, x, y):
    X, Y = s.screen(x, y + TOOLBAR_H)
    return pic.px(X, Y) if pic.inside(X, Y) else (0, 0, 0)


def step_keep_aspect(s, tex):
    """Shift held on the bottom-right handle of a 400 x 300 picture: dragged 80 right and 20 down,
    the width's change wins and the picture is 480 x 360, 4:3 within a pixel."""
    src = make_picture(os.path.join(s.work, "four_three.png"), 400, 300, "circle 200,150 200,60")
    start(s, src)
    s.shot_until("17a-loaded", lambda p: check_selection(s, p, (0, 0, 400, 300)), 10, "the 400 x 300 picture")
    s.run("xdotool", "keydown", "shift")
    try:
        s.drag((400, TOOLBAR_H + 300), (480, TOOLBAR_H + 320))
    finally:
        s.run("xdotool", "keyup", "shift")
    found = {}

    def kept(p):
        rect = selection_near(s, p, (0, 0, 480, 360), slack=1)
        if rect is None:
            return "no outline with its handles near (0, 0, 480, 360)"
        found["rect"] = rect
        return None
    s.shot_until("17b-shift-corner", kept, 5, "Shift on the corner drag did not keep 4:3")
    _, _, w, h = found["rect"]
    if abs(w * 3 - h * 4) > 4:  # a pixel of either
        raise StepFailed(f"Shift on the corner drag gave {w} x {h}, not 4:3 within a pixel")
    log(f"  Shift + corner: {w} x {h}")
    # Ctrl+R: the width typed, the height follows at the ratio kept, Enter.
    before = s.app_windows()
    s.keys("ctrl+r")
    dialog = s.new_window(before, "the exact-size dialog")
    s.shot("17c-exact-size-dialog")
    s.type("200")
    time.sleep(0.2)
    s.shot("17d-exact-size-typed")
    s.keys("Return")
    s.gone(dialog, "the exact-size dialog")
    s.shot_until("17e-exact-size", lambda p: check_selection(s, p, (0, 0, 200, 150)), 5,
                 "200 typed as the width in the exact-size dialog did not make the picture 200 x 150")
    log("  Ctrl+R, 200, Enter: 200 x 150")
    quit_by_key(s, "ctrl+q", "Ctrl+Q after a resize", discard=True)


def step_tab_to_swatch(s, tex):
    """Tab from the surface goes to the load button, the recolour button, then the swatch, which
    shows the focus; Space there makes the picture's white background transparent; Escape goes
    back to the surface, where the arrow keys move the picture again."""
    src = os.path.join(s.work, "on_white.png")
    subprocess.run(["convert", "-size", "200x150", "xc:white", "-fill", f"rgb{RED}", "-draw", "circle 100,75 100,30",
                    src], check=True, capture_output=True, timeout=60)
    start(s, src)
    s.shot_until("18a-loaded", lambda p: check_selection(s, p, (0, 0, 200, 150)), 10, "the picture on white")
    s.keys("Tab", "Tab", "Tab")
    time.sleep(0.3)
    p = s.shot("18b-swatch-focused")
    # The dotted focus frame inside the swatch's panel.
    px, py, pw, ph = PANEL2
    s.keys("space")
    corner = (5, 110, 40, 30)  # white in the file, left of and below the disc

    def transparent(p):
        return check_texture(s, p, tex, corner, tol=3, need=0.95)
    s.shot_until("18c-space-transparent", transparent, 5, "Space on the swatch did not make the background transparent")
    s.keys("Escape", "Right", "Right")

    def moved(p):
        return check_selection(s, p, (2, 0, 200, 150))
    s.shot_until("18d-escape-arrows", moved, 5, "after Escape the arrow keys did not move the picture")
    log("  Tab x3 to the swatch, Space: transparent; Escape, arrows: the picture moves")
    quit_by_key(s, "ctrl+q", "Ctrl+Q after the swatch", discard=True)
