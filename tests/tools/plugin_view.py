"""The plug-in's view as the window tests find and turn it in a host's
window: its size and, in its own coordinates (its layout is fixed), RUIN's
knob, and the areas of RUIN's and MIX's knobs with their values."""
import screen
from screen import area_of, wait_until, xdotool

SIZE = (460, 440)
RUIN_KNOB, KNOB_RADIUS = (230, 144), 40
RUIN_KNOB_AREA, MIX_KNOB_AREA = (170, 60, 120, 155), (80, 240, 90, 110)
# A drag: 15 steps of 4 pixels, each once the last is drawn.
DRAG_STEPS, DRAG_STEP_PIXELS = 15, 4


def turn_ruin_up(view):
    """Drags RUIN's knob up with the mouse, as a musician turns it."""
    vx, vy, _, _ = screen.geometry(view)
    kx, ky = vx + RUIN_KNOB[0], vy + RUIN_KNOB[1]
    knob = (RUIN_KNOB[0] - KNOB_RADIUS, RUIN_KNOB[1] - KNOB_RADIUS, 2 * KNOB_RADIUS, 2 * KNOB_RADIUS)
    xdotool("mousemove", kx, ky, "mousedown", 1)
    for step in range(1, DRAG_STEPS + 1):
        drawn = area_of(view, *knob)
        xdotool("mousemove", kx, ky - DRAG_STEP_PIXELS * step)
        wait_until(lambda: area_of(view, *knob) != drawn, 10)
    xdotool("mouseup", 1)
