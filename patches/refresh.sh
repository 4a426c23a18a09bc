#!/usr/bin/env bash
# Makes the guards for another framework version from those of a version
# that has them: each patch of patches/juce-FROM/ is applied, in order, to the
# new version's wrapper (with patch's usual tolerance for moved lines), and
# written again as an exact patch for the new version, first line kept; one
# that would differ from the old only in its line numbers is not written,
# and the new folder's `based-on` names the old one, whose patch applies.
# Read every new patch before using it: a guard whose code moved or changed
# in the framework needs a person, and this stops at the first that does not
# apply.
#
#   patches/refresh.sh FROM_VERSION NEW_VERSION NEW_JUCE_MODULES_DIR
set -euo pipefail
cd "$(dirname "$0")"
from=juce-${1:?usage: patches/refresh.sh FROM_VERSION NEW_VERSION NEW_JUCE_MODULES_DIR}
to=juce-${2:?usage: patches/refresh.sh FROM_VERSION NEW_VERSION NEW_JUCE_MODULES_DIR}
client=${3:?usage: patches/refresh.sh FROM_VERSION NEW_VERSION NEW_JUCE_MODULES_DIR}/juce_audio_plugin_client
[[ ! -f $from/based-on ]] || { echo "refresh: $from holds only what differs from $(cat "$from/based-on"); refresh from that" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$to"

for format in VST3; do
    # JUCE 7 keeps each wrapper in a file that the module source includes.
    wrapper=$client/juce_audio_plugin_client_$format.cpp
    included=$(grep -oE '^#include "[^"]+\.cpp"' "$wrapper" | sed -E 's/#include "(.*)"/\1/' || true)
    [[ -n $included ]] && wrapper=$client/$included
    name=$(basename "$wrapper")
    tr -d '\r' <"$wrapper" >"$work/$name"

    for patch in "$from"/"${format,,}"-*.patch; do
        # A patch may change a framework header that the wrapper includes
        # (<PATH/NAME>) instead of the wrapper: it is made for that header,
        # as the patches before it left it.
        target=$(sed -n 's|^+++ b/\([^[:space:]]*\).*|\1|p' "$patch" | head -n 1)
        current=$work/$target
        if [[ ! -f $current ]]; then
            header=$(grep -oE "^#include <[^>]*/$target>" "$wrapper" | sed -E 's/#include <(.*)>/\1/' || true)
            [[ -n $header ]] || { echo "refresh: $wrapper does not include $target, which $patch changes" >&2; exit 1; }
            tr -d '\r' <"${3}/$header" >"$current"
        fi
        cp "$current" "$work/guarded"
        patch --batch --forward --no-backup-if-mismatch --reject-file=- --quiet "$work/guarded" "$patch" \
            || { echo "refresh: $patch does not apply to $target" >&2; exit 1; }
        { sed -n '1,/^--- /p' "$patch" | sed '$d'
          diff -u --label "a/$target" --label "b/$target" "$current" "$work/guarded" || true
        } >"$to/$(basename "$patch")"
        # One that differs from the old only in its hunks' line numbers is
        # left to the old folder, which `based-on` names.
        if diff -q <(grep -v '^@@' "$patch") <(grep -v '^@@' "$to/$(basename "$patch")") >/dev/null; then
            rm "$to/$(basename "$patch")"
            echo "$from" >"$to/based-on"
        fi
        mv "$work/guarded" "$current"
    done
done

echo "refresh: wrote $(ls "$to"/*.patch 2>/dev/null | wc -l) patches to patches/$to$([[ -f $to/based-on ]] && echo ", the others applying from patches/$from")"
