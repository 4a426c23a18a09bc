#!/usr/bin/env bash
# A shipped plug-in binary holds the plug-in only: no VST3 hosting and no
# audio-file readers or writers, which only the tools and tests link. NM
# names the binaries' nm (a cross-build's).
set -uo pipefail
failures=0

for binary in "$@"; do
    symbols=$("${NM:-nm}" -C "$binary") || { echo "FAIL: nm cannot read $binary"; failures=$((failures + 1)); continue; }
    found=$(grep -oE 'VST3PluginFormat|VST3PluginInstance|(Wav|Aiff|Flac|OggVorbis|MP3|CoreAudio)AudioFormat' <<<"$symbols" | sort -u)

    if [[ -n $found ]]; then
        echo "FAIL: $binary holds host code: $(tr '\n' ' ' <<<"$found")"
        failures=$((failures + 1))
    else
        echo "$binary: $(stat -c %s "$binary") bytes, no host code"
    fi
done

exit $((failures > 0))
