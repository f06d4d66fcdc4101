"""End-to-end steps for keeping the user's work: the zoom is a view (a picture handled at 20 %
is saved at its full size), the question before closing, and the whole picture on a screen
scaled by 2."""

import os
import time

from run_e2e import (SCREEN_H, SCREEN_W, TOOLBAR_H, StepFailed, close, log, quit_by_key, read_png, save_by_key,
                     settle_window, write_png)

BLOCK = 16


def fine_pattern(x, y):
    """A 1-pixel pattern: any loss of resolution blurs it."""
    return ((x * 7) & 255, (y * 5) & 255, 255 if (x + y) & 1 else 0)


def blocks(x, y):
    bx, by = x // BLOCK, y // BLOCK
    return ((bx * 37) % 256, (by * 53) % 256, ((bx ^ by) * 29) % 256)


def step_zoomed_save(s):
    """A picture larger than the window, zoomed out to 20 % with Ctrl+-, saved with Ctrl+S: the file
    has the picture's own size and pixels."""
    w, h = 900, 700
    src = os.path.join(s.work, "fine.png")
    write_png(src, w, h, fine_pattern)
    s.start_app(src)
    settle_window(s)
    s.wait(lambda: s.app_windows(), 5, "no window")
    s.keys(*["ctrl+minus"] * 5)
    s.shot("12a-zoomed-20")
    pic = read_png(save_by_key(s, "zoomed-save", timeout=10))
    if (pic.w, pic.h) != (w, h):
        raise StepFailed(f"at 20 % the saved picture is {pic.w} x {pic.h}, not its own {w} x {h}")
    bad = [(x, y) for y in range(0, h, 3) for x in range(0, w, 3) if pic.px(x, y) != fine_pattern(x, y)]
    if bad:
        x, y = bad[0]
        raise StepFailed(f"{len(bad)} sampled pixels of the picture saved at 20 % differ; first at ({x}, {y}): "
                         f"{pic.px(x, y)}, expected {fine_pattern(x, y)}")
    log(f"  saved at 20 %: {w} x {h}, the 1-pixel pattern exact")
    # Nothing changed but the zoom, and the picture was saved: closing asks nothing.
    quit_by_key(s, "ctrl+q", "Ctrl+Q after a save")


def close_with_question(s):
    """The picture was moved: Ctrl+Q asks; Cancel (Escape) keeps the window; Alt+F4 asks again and
    Discard closes."""
    s.run("xdotool", "windowactivate", "--sync", str(s.win), check=False)
    before = s.app_windows()
    s.keys("ctrl+q")
    box = s.new_window(before, "the question before closing")
    s.shot("8a-question")
    s.keys("Escape")
    s.gone(box, "the question answered Cancel")
    if s.app.poll() is not None or s.win not in s.app_windows():
        raise StepFailed("Cancel on the question closed the window")
    s.shot("8b-cancelled")
    s.run("xdotool", "windowactivate", "--sync", str(s.win), check=False)
    before = s.app_windows()
    s.keys("alt+F4")
    box = s.new_window(before, "the question before closing, after Alt+F4")
    # Save is the default button; the next one is Discard.
    s.keys("Tab", "space")


def step_scaled_picture(s):
    """At a scale factor of 2 a picture larger than the surface fills all of it, drawn from its own
    pixels at the screen's resolution."""
    w, h = 900, 700
    src = os.path.join(s.work, "blocks.png")
    write_png(src, w, h, blocks)
    s.start_app(src, env={"QT_SCALE_FACTOR": "2"})
    x, y, cw, ch = settle_window(s)
    ratio = 2
    top = TOOLBAR_H * ratio
    pic = s.shot("13-scale-2-picture")

    def problem():
        total = bad = 0
        first = None
        # Block centres over the whole visible surface, in device pixels.
        for ly in range(BLOCK // 2, (ch - top) // ratio, BLOCK):
            for lx in range(BLOCK // 2, cw // ratio, BLOCK):
                X, Y = x + lx * ratio, y + top + ly * ratio
                if not (0 <= X < SCREEN_W and 0 <= Y < SCREEN_H):
                    continue
                total += 1
                if not close(pic.px(X, Y), blocks(lx, ly), 3):
                    bad += 1
                    first = first or (lx, ly, pic.px(X, Y), blocks(lx, ly))
        if total < 100:
            return f"only {total} blocks to compare"
        if bad > total * 0.02:  # the outline and the handles cover a few
            return (f"{bad} of {total} blocks do not show the picture; first at logical ({first[0]}, {first[1]}): "
                    f"{first[2]}, expected {first[3]}")
        return None
    for _ in range(30):
        p = problem()
        if p is None:
            break
        pic = s.shot("13-scale-2-picture")
    else:
        raise StepFailed(f"at scale factor 2 the picture does not fill the surface: {p}")
    log(f"  scale factor 2: client {cw} x {ch}, the picture over the whole surface")
    quit_by_key(s, "ctrl+w", "Ctrl+W")


def step_error_box_keys(s):
    """In a new window: Ctrl+O, a name that does not exist, Enter; the error box closed with Enter
    (and the next with Space) opens nothing else."""
    s.start_app()
    settle_window(s)
    for close_key in ("Return", "space"):
        s.run("xdotool", "windowactivate", "--sync", str(s.win), check=False)
        before = s.app_windows()
        s.keys("ctrl+o")
        dialog = s.new_window(before, "the open dialog")
        s.keys("ctrl+a")
        s.type("no_such_picture.png")
        s.keys("Return")
        s.gone(dialog, "the open dialog")
        box = s.new_window(before, "the error box for a missing file")
        s.keys(close_key)
        s.gone(box, f"the error box closed with {close_key}")
        time.sleep(1.5)
        extra = [w for w in s.app_windows() if w not in before]
        if extra:
            s.shot(f"14-after-{close_key}")
            raise StepFailed(f"{close_key} that closed the error box opened another window")
    log("  the error box closed with Enter and with Space, nothing else opened")
    quit_by_key(s, "ctrl+q", "Ctrl+Q")
