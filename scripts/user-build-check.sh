#!/usr/bin/env bash
# A musician's build, as an ordinary user: a fresh copy of the project in the
# home folder of a user who is not root, made for it, with the build
# packages present. As that user, the install script must find nothing to
# install, scripts/build.sh must build the three formats, and
# scripts/install-user.sh must put them where hosts and desktops look for a
# user's own; hosts' tools must then find them there, and --uninstall must
# take every file away again. The user is removed at the end, home folder
# and all; a user of that name who exists already is refused. The user's compiler cache starts as a copy of root's,
# so that what root's builds compiled is not compiled again. Needs root (to
# make the user and switch to it).
#
#   scripts/user-build-check.sh [USER]   (default: tarnwick-user-PID, so that
#                                        two runs on one machine, or one after a
#                                        killed run, never meet)
set -uo pipefail
cd "$(dirname "$0")/.."
user=${1:-tarnwick-user-$$}
source scripts/lib/checks.sh

# Only a user of its own making: the check replaces files in the user's home.
if id "$user" >/dev/null 2>&1; then
    echo "user build: the user $user exists already; remove it (userdel --remove $user) or name another" >&2
    exit 2
fi
useradd --create-home --shell /bin/bash "$user" || exit 1
at_exit 'userdel --remove "$user" 2>/dev/null'
home=$(getent passwd "$user" | cut -d: -f6)
[[ -n $home && -d $home ]] || { echo "user build: $user has no home folder" >&2; exit 1; }
if root_cache=$(ccache -k cache_dir 2>/dev/null) && [[ -d $root_cache ]]; then
    rm -rf "$home/.cache/ccache"
    mkdir -p "$home/.cache"
    cp -a "$root_cache" "$home/.cache/ccache"
    chown -R "$user:" "$home/.cache"
fi
# The user's language as root's, which the compiler cache counts in.
as_user() {
    runuser -u "$user" -- env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin LANG="${LANG:-C.UTF-8}" bash -c "cd ~/tarnwick && $1"
}

# The project's files as a clone has them, owned by the user.
rm -rf "$home/tarnwick"
runuser -u "$user" -- mkdir "$home/tarnwick"
git ls-files -z | tar --null -T - -cf - | runuser -u "$user" -- tar -xf - -C "$home/tarnwick"

as_user "scripts/install-deps.sh build" || fail "install-deps.sh asks a user for packages that are installed"
start=$SECONDS
as_user "scripts/build.sh" >"$home/build.log" 2>&1 || fail "scripts/build.sh failed as $user: $(tail -n 20 "$home/build.log")"
echo "built as $user in $((SECONDS - start)) s"
as_user "cd build && cpack >/dev/null" && compgen -G "$home/tarnwick/build/tarnwick_*_amd64.deb" >/dev/null \
    || fail "cpack did not make the package as $user"
as_user "scripts/install-user.sh" || fail "scripts/install-user.sh failed as $user"

app=com.zobra.tarnwick
for f in .vst3/TARNWICK.vst3/Contents/x86_64-linux/TARNWICK.so ".vst3/presets/Zobra/TARNWICK/Frozen Pad.vstpreset" \
         .lv2/TARNWICK.lv2/manifest.ttl .lv2/TARNWICK.lv2/presets.ttl .local/bin/tarnwick \
         .local/share/applications/$app.desktop .local/share/metainfo/$app.metainfo.xml \
         .local/share/icons/hicolor/scalable/apps/$app.svg .local/share/icons/hicolor/48x48/apps/$app.png; do
    [[ -e "$home/$f" ]] || fail "the user's install lacks ~/$f"
done
[[ -z "$(find "$home/.vst3" "$home/.lv2" "$home/.local" ! -user "$user" 2>/dev/null)" ]] || fail "the user's install holds files of another owner"

# LV2's default path, as hosts search it, holds ~/.lv2 first.
info=$(as_user "lv2info urn:zobra:tarnwick")
grep -q "Bundle: *file://$home/.lv2/TARNWICK.lv2/" <<<"$info" || fail "lv2info does not find the user's LV2 bundle"
grep -qE "^[[:space:]]+Frozen Pad$" <<<"$info" || fail "lv2info lists none of the user's LV2 presets"
as_user "build/tools/tarnwick-render --quiet --seconds 1 --plugin ~/.vst3/TARNWICK.vst3 --preset ~/.vst3/presets/Zobra/TARNWICK/Tube\ Skip.vstpreset --out ~/out.wav" \
    || fail "the user's VST3 did not render its installed preset"
desktop-file-validate "$home/.local/share/applications/$app.desktop" || fail "the user's desktop entry is not valid"
grep -qx "Exec=$home/.local/bin/tarnwick" "$home/.local/share/applications/$app.desktop" || fail "the user's desktop entry does not start the user's program"

as_user "scripts/install-user.sh --uninstall" >/dev/null
left=$(find "$home/.vst3" "$home/.lv2" "$home/.local" -type f 2>/dev/null)
[[ -z "$left" ]] || fail "--uninstall left: $left"

finish "user build" "user build: $user built, installed, used and removed TARNWICK without root"
