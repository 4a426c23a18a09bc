"""The plug-in's view as the window tests find and turn it in a host's
window: its size and, in its own coordinates (its layout is fixed), RUIN's
knob, and the areas of RUIN's and MIX's knobs with their values."""
import screen
from screen import Stop, area_of, settled, wait_until, xdotool

SIZE = (460, 440)
RUIN_KNOB, KNOB_RADIUS = (230, 144), 40
RUIN_KNOB_AREA, MIX_KNOB_AREA = (170, 60, 120, 155), (80, 240, 90, 110)
# A drag: 15 steps of 4 pixels, each once the last is drawn.
DRAG_STEPS, DRAG_STEP_PIXELS = 15, 4


def drawn(view, seconds):
    """Whether the view shows a drawing (its rows not all alike, as an
    undrawn window's are) that stays as it is for a moment, within the
    time."""
    return settled(lambda: len(set(area_of(view, 0, 0, *SIZE))) > 1 or None, seconds) is not None


def turn_ruin_up(view):
    """Drags RUIN's knob up with the mouse, as a musician turns it."""
    vx, vy, _, _ = screen.geometry(view)
    kx, ky = vx + RUIN_KNOB[0], vy + RUIN_KNOB[1]
    knob = (RUIN_KNOB[0] - KNOB_RADIUS, RUIN_KNOB[1] - KNOB_RADIUS, 2 * KNOB_RADIUS, 2 * KNOB_RADIUS)
    xdotool("mousemove", kx, ky, "mousedown", 1)
    for step in range(1, DRAG_STEPS + 1):
        before = area_of(view, *knob)
        xdotool("mousemove", kx, ky - DRAG_STEP_PIXELS * step)
        if not wait_until(lambda: area_of(view, *knob) != before, 10):
            xdotool("mouseup", 1)
            raise Stop(f"RUIN's knob was not redrawn at step {step} of the drag up")
    xdotool("mouseup", 1)
