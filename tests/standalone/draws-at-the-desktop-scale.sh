#!/usr/bin/env bash
# The standalone program on a desktop at a scale of 2 (GDK_SCALE=2, as X
# desktops ask programs for HiDPI drawing) and at 1, on Xvfb: its window
# must be twice the size at 2, and drawn at that resolution rather than
# scaled up (many of its 2 x 2 pixel blocks hold edges).
#
#   draws-at-the-desktop-scale.sh PROGRAM
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1
source "$here/../../scripts/lib/checks.sh"
needs "xvfb, x11-utils, x11-apps, python3" Xvfb xwininfo xwd python3
make_scratch
export HOME=$scratch

for scale in 1 2; do
    GDK_SCALE=$scale "$here/../x11/on-xvfb.sh" --bare --screen 2048x1536x24 bash -c '
        "$1" >"$2/program.txt" 2>&1 &
        program=$!
        # Measured once the window has its size at this scale and is drawn.
        window=$(python3 "$4/screen.py" shown TARNWICK 30) && python3 "$4/screen.py" drawn "$window" 30 $(($3 * 462))
        xwininfo -id "$window" >"$2/window-$3.txt" 2>&1
        xwd -root -silent >"$2/root-$3.xwd"
        kill $program
        wait $program 2>/dev/null
        true' _ "$program" "$scratch" "$scale" "$here/../tools"

    width=$(grep -oP 'Width: \K[0-9]+' "$scratch/window-$scale.txt")
    height=$(grep -oP 'Height: \K[0-9]+' "$scratch/window-$scale.txt")
    x=$(grep -oP 'Absolute upper-left X: +\K[0-9]+' "$scratch/window-$scale.txt")
    y=$(grep -oP 'Absolute upper-left Y: +\K[0-9]+' "$scratch/window-$scale.txt")
    [[ -n $width ]] || { fail "no window at scale $scale: $(cat "$scratch/program.txt")"; continue; }
    # The plug-in's 460 x 440 panel, inside the window's border and title bar.
    [[ $width -eq $((scale * 460 + scale * 2)) ]] || fail "at scale $scale the window is $width wide, not $((scale * 462))"
    detail=$(python3 "$here/../tools/measure.py" window-detail "$scratch/root-$scale.xwd" "$x" "$y" "$width" "$height")
    echo "scale $scale: window ${width} x ${height}, blocks with detail $detail"
    eval "detail_$scale=$detail"
done

python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > 0.02 else 1)" "${detail_2:-0}" \
    || fail "at scale 2 the window looks scaled up: ${detail_2:-none} of its blocks hold detail"

finish "the program at the desktop's scale" "standalone: 462 x 498 at scale 1, twice that and drawn at that resolution at scale 2"
