#!/usr/bin/env bash
# GStreamer's lv2 element (gst-plugins-bad) makes every LV2 control port a
# property that starts at the port's default, but every lv2:toggled port a
# boolean that starts false: the LV2's `enabled` port must therefore be a
# whole number, or the element would bypass the plug-in unless told not to.
# The element renders the test loop with RUIN 0.8, Digital and a wider
# image, with its `enabled` property left alone, and must give the
# renderer's samples (without a transport, the plug-in's own tempo in both;
# GStreamer's buffers are not the renderer's blocks, hence the tolerance).
#
#   gstreamer-runs-the-lv2.sh LV2_BUNDLE SIGNAL_TOOL RENDER_TOOL
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/checks.sh"
needs "gstreamer1.0-tools, gstreamer1.0-plugins-bad, python3" gst-launch-1.0 gst-inspect-1.0 python3
bundle=$(cd "$1" && pwd) signal=$2 render=$3
make_scratch
export LV2_PATH=$(dirname "$bundle") GST_REGISTRY=$scratch/registry.bin
gst-inspect-1.0 urn-zobra-tarnwick >"$scratch/element.txt" 2>&1 \
    || { echo "skipped: GStreamer's lv2 element does not list the plug-in (Debian: gstreamer1.0-plugins-bad)"; exit 77; }
grep -A2 '^  enabled ' "$scratch/element.txt" | grep -q 'Default: 1' \
    || fail "the element's enabled property does not start at 1: $(grep -A2 '^  enabled ' "$scratch/element.txt" | tr -s ' ')"

"$signal" "$scratch/in.wav" 3 >/dev/null || { fail "the test loop was not written"; finish "GStreamer"; }
"$render" --quiet --plugin "$bundle" --in "$scratch/in.wav" --transport none \
    --set RUIN=0.8 --set VIBE=Digital --set WIDTH=120 --out "$scratch/rendered.wav" \
    || { fail "the renderer failed"; finish "GStreamer"; }
timeout 60 gst-launch-1.0 -q filesrc location="$scratch/in.wav" ! wavparse ! audioconvert \
    ! urn-zobra-tarnwick RUIN=0.8 VIBE=2 WIDTH=120 ! audioconvert ! audio/x-raw,format=F32LE \
    ! wavenc ! filesink location="$scratch/gstreamer.wav" >"$scratch/gst.log" 2>&1 \
    || { cat "$scratch/gst.log"; fail "gst-launch-1.0 failed"; finish "GStreamer"; }

measure=$here/../tools/measure.py
difference=$(python3 "$measure" wav-difference "$scratch/rendered.wav" "$scratch/gstreamer.wav")
change=$(python3 "$measure" wav-difference "$scratch/in.wav" "$scratch/gstreamer.wav")
echo "GStreamer $(gst-launch-1.0 --version | sed -n 's/^GStreamer //p'): differs from the renderer by $difference, from its input by $change"
python3 -c "import sys; sys.exit(0 if $difference <= 1e-6 else 1)" || fail "GStreamer's samples differ from the renderer's by $difference"
python3 -c "import sys; sys.exit(0 if $change > 0.05 else 1)" || fail "the plug-in changed nothing: the element bypassed it"
finish "GStreamer" "GStreamer's lv2 element ran the LV2 by default, with its properties, to the renderer's samples"
