"""End-to-end steps of the cut-out: a JPEG logo opened from the command line, the tolerance slider
dragged in the real window (the picture previews the cut-out over the texture), the swatch
commits it, Ctrl+S saves it, and the saved PNG is read back: the JPEG's white is gone, specks and
all, and no light fringe is left round the shapes."""
import os
import subprocess

from run_e2e import (StepFailed, check_texture, close, log, lum, near_selection, quit_by_key, read_png, save_by_key,
                     settle_window)

TRACKBAR = (274, 7, 96, 20)
LOGO_W, LOGO_H = 240, 150
INK = (0x1A, 0x3C, 0x8C)


def make_logo(s):
    """A dark blue disc, bar and ring, anti-aliased, on white, saved as JPEG (its white is noisy)."""
    path = os.path.join(s.work, "logo.jpg")
    ink = "#%02x%02x%02x" % INK
    subprocess.run(["convert", "-size", f"{LOGO_W}x{LOGO_H}", "xc:white", "-fill", ink, "-stroke", "none",
                    "-draw", "circle 60,75 60,30", "-draw", "rectangle 120,40 150,110",
                    "-fill", "none", "-stroke", ink, "-strokewidth", "6", "-draw", "circle 195,75 195,45",
                    "-quality", "80", path], check=True, timeout=20)
    return path


def ink_near(u, v):
    """Whether (u, v) lies on or within 3 pixels of a shape of the logo."""
    disc = (u - 60) ** 2 + (v - 75) ** 2 <= 48 ** 2
    bar = 117 <= u <= 153 and 37 <= v <= 113
    r2 = (u - 195) ** 2 + (v - 75) ** 2
    ring = 24 ** 2 <= r2 <= 36 ** 2
    return disc or bar or ring


def enclosed(u, v):
    """Inside the ring: white the default region (touching the border) keeps."""
    return (u - 195) ** 2 + (v - 75) ** 2 < 24 ** 2


def step_cutout(s, tex):
    logo = make_logo(s)
    s.start_app(logo)
    settle_window(s)
    rect = (0, 0, LOGO_W, LOGO_H)
    skip = near_selection(rect)

    # The thumb starts at the slider's left end (tolerance 0); dragged a quarter of the way.
    x0, y0, w, h = TRACKBAR
    start = (x0 + 6, y0 + h // 2)
    s.drag(start, (x0 + w // 4 + 4, start[1]), steps=8)

    # Away from the shapes the picture's white shows the texture at once: the preview.
    def previewed(p):
        return check_texture(s, p, tex, (4, 4, 30, LOGO_H - 8), skip=lambda x, y: skip(x, y) or ink_near(x, y),
                             tol=12, need=0.98)
    s.shot_until("c1-preview", previewed, 5, "dragging the tolerance does not preview the logo over the texture")

    s.click(s.swatch[0] + 29, s.swatch[1] + 8)
    s.shot_until("c2-swatch", previewed, 5, "the swatch does not keep the cut-out")

    path = save_by_key(s, "logo-cut")
    pic = read_png(path)
    if (pic.w, pic.h) != (LOGO_W, LOGO_H):
        raise StepFailed(f"the saved picture is {pic.w} x {pic.h}, not {LOGO_W} x {LOGO_H}")

    left = light = kept = hole = 0
    first = None
    for v in range(pic.h):
        for u in range(pic.w):
            a = pic.alpha[v * pic.w + u]
            c = pic.px(u, v)
            if enclosed(u, v):
                hole += a == 255 and lum(c) > 230
            elif not ink_near(u, v):
                left += a > 8
            elif a >= 64 and lum(c) > 120 and (u - 195) ** 2 + (v - 75) ** 2 >= 28 ** 2:
                # (The ring's inner rim borders the kept white, and keeps its mix with it.)
                # Over a dark background this pixel would shine: a light fringe.
                light += 1
                first = first or (u, v, c, a)
            if a == 255 and close(c, INK, 40):
                kept += 1
    if left:
        raise StepFailed(f"{left} pixels of the JPEG's white stay visible in the saved PNG")
    if light:
        raise StepFailed(f"{light} light fringe pixels remain round the shapes; first at {first[:2]}: "
                         f"{first[2]} alpha {first[3]}")
    if hole < 1200:
        raise StepFailed(f"only {hole} pixels of the white inside the ring are kept")
    if kept < 6000:
        raise StepFailed(f"only {kept} pixels of the logo's ink are left opaque")
    log(f"  {path}: background gone, {kept} ink pixels and {hole} enclosed white ones kept, no light fringe")
    quit_by_key(s, "ctrl+q", "Ctrl+Q")
