#!/usr/bin/env bash
# The per-user install as someone who saves presets of their own where VST3
# hosts save them, beside the factory presets: a reinstall, an upgrade from
# an install made before the install's record of what it made, and an
# uninstall all keep them; an uninstall takes away everything else it put
# there, the folders it made included, and nothing more.
#
#   install-user-keeps-your-presets.sh BUILD_TREE
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/checks.sh"
tree=$(cd "$1" && pwd)
make_scratch
export HOME=$scratch/home TARNWICK_BUILD_DIR=$tree
unset XDG_DATA_HOME
mkdir -p "$HOME"
install_user() { "$here/../../scripts/install-user.sh" "$@" >"$scratch/out.txt" 2>&1 || fail "install-user.sh $* failed: $(cat "$scratch/out.txt")"; }
presets=$HOME/.vst3/presets/Zobra/TARNWICK
factory=$(grep -c '"name":' "$here/../../presets/factory-presets.json")
count() { find "$presets" -maxdepth 1 -type f 2>/dev/null | wc -l; }

install_user
[[ $(count) == "$factory" ]] || fail "the install put $(count) presets, not the $factory factory presets"
[[ -d $HOME/.lv2/TARNWICK.lv2 ]] || fail "the install put no LV2"

echo "a preset of the user's own" >"$presets/My Sound.vstpreset"
install_user
[[ -f "$presets/My Sound.vstpreset" ]] || fail "a reinstall lost the user's preset"
[[ $(count) == $((factory + 1)) ]] || fail "after a reinstall the folder holds $(count) files, not $((factory + 1))"
grep -q "kept 1 preset file(s) of your own" "$scratch/out.txt" || fail "the reinstall did not say it kept the user's preset: $(cat "$scratch/out.txt")"

# An install made before the record: the same places, no record of them.
rm "$HOME/.local/share/tarnwick/installed"
install_user
[[ "$(cat "$presets/My Sound.vstpreset" 2>/dev/null)" == "a preset of the user's own" ]] || fail "an upgrade from the earlier install lost the user's preset"
[[ $(count) == $((factory + 1)) ]] || fail "after the upgrade the folder holds $(count) files, not $((factory + 1))"

install_user --uninstall
[[ "$(cat "$presets/My Sound.vstpreset" 2>/dev/null)" == "a preset of the user's own" ]] || fail "the uninstall lost the user's preset"
[[ $(count) == 1 ]] || fail "after the uninstall the folder holds $(count) files, not the user's one"
grep -q "kept 1 preset file(s) of your own" "$scratch/out.txt" || fail "the uninstall did not say it kept the user's preset: $(cat "$scratch/out.txt")"
[[ ! -e $HOME/.lv2/TARNWICK.lv2 && ! -e $HOME/.local/bin/tarnwick ]] || fail "the uninstall left the plug-in or the program"

# Into a home with nothing of it, and out again: the home is as it was.
rm -rf "$HOME" && mkdir -p "$HOME/.local/share/icons" && touch "$HOME/.local/share/icons/other-program.png"
find "$HOME" | sort >"$scratch/before.txt"
install_user
install_user --uninstall
find "$HOME" | sort >"$scratch/after.txt"
diff "$scratch/before.txt" "$scratch/after.txt" >"$scratch/left.txt" || fail "the uninstall left or took more than it made: $(cat "$scratch/left.txt")"

finish "the per-user install" "install-user.sh kept the user's preset through a reinstall, an upgrade and an uninstall, and left the home as it found it"
