#!/usr/bin/env bash
# Qtractor's plug-in scanner, which Qtractor runs out of its own process for
# every plug-in file it finds, lists the CLAP as Qtractor will show it: the
# name, two audio inputs and outputs, no MIDI, five controls, a window. The
# scanner reads "TYPE:FILE" lines and answers one line per plug-in.
#
#   qtractor-lists-the-clap.sh CLAP_FILE
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib/checks.sh"
scanner=/usr/lib/$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)/qtractor/qtractor_plugin_scan
[[ -x $scanner ]] || { echo "skipped: Qtractor's plug-in scanner not found (Debian: qtractor)"; exit 77; }
clap=$(realpath "$1")

listed=$(echo "CLAP:$clap" | timeout 60 "$scanner" 2>/dev/null)
echo "qtractor_plugin_scan: $listed"
IFS='|' read -r type name audio midi controls flags file index id <<<"$listed"
expect() { # what, found, wanted
    [[ $2 == "$3" ]] || fail "$1 is '$2', not '$3'"
}
expect "the type" "$type" CLAP
expect "the name" "$name" TARNWICK
expect "the audio inputs:outputs" "$audio" 2:2
expect "the MIDI inputs:outputs" "$midi" 0:0
expect "the controls in:out" "$controls" 5:0
expect "the window flag" "$(grep -o GUI <<<"$flags")" GUI
expect "the file" "$file" "$clap"
expect "the index" "$index" 0
finish "Qtractor's scanner"
