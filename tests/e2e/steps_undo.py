"""End-to-end steps for the undo history: a picture deleted with the Delete key comes back with
Ctrl+Z where it was, selected, and goes again with Ctrl+Shift+Z; back as loaded, closing asks
nothing."""

import os

from run_e2e import (PICTURE, check_content, check_selection, check_texture, near_selection, quit_by_key,
                     settle_window)


def step_delete_undone(s, tex, src):
    """Delete takes the loaded picture away, Ctrl+Z brings it back selected, Ctrl+Shift+Z takes it
    away again and Ctrl+Z brings it back once more."""
    s.start_app(os.path.join("..", "..", "Images", PICTURE))
    settle_window(s)
    rect = (0, 0, src.w, src.h)
    around = (0, 0, src.w + 20, src.h + 20)

    def shown(p):
        return (check_content(s, p, rect, lambda x, y: src.px(x, y), near_selection(rect))
                or check_selection(s, p, rect)
                or check_texture(s, p, tex, (src.w + 6, 0, 200, src.h + 20)))

    def gone(p):
        return check_texture(s, p, tex, around)

    s.shot_until("23a-loaded", shown, 10, f"kaResize {PICTURE} does not show it, selected")
    s.keys("Delete")
    s.shot_until("23b-deleted", gone, 5, "Delete does not take the picture away")
    s.keys("ctrl+z")
    s.shot_until("23c-undone", shown, 5, "Ctrl+Z after Delete does not bring the picture back where it was, selected")
    s.keys("ctrl+shift+z")
    s.shot_until("23d-redone", gone, 5, "Ctrl+Shift+Z does not take the picture away again")
    s.keys("ctrl+z")
    s.shot_until("23e-undone-again", shown, 5, "the second Ctrl+Z does not bring the picture back")
    # Back as loaded: nothing to lose, no question.
    quit_by_key(s, "ctrl+q", "Ctrl+Q")
