#!/usr/bin/env bash
# Builds the Debian package and tries it where a user would: on a fresh
# system of the Debian release that built it (a minimal system made by
# debootstrap from Debian's repositories, in build/fresh-debian). There `apt-get install ./package.deb` must pull in
# everything the formats need; Debian's LV2 tools must find the LV2
# plug-in and its presets in the system folder; the renderer must load the
# installed VST3 and render an installed VST3 preset, and the installed CLAP
# (where the build made one) as the VST3 renders; the
# standalone program must start and say it has no display; and
# `apt-get remove` must take every file away again. Before that, Debian's
# validators check the package's desktop entry, AppStream data and
# machine-readable copyright file. Needs root (debootstrap, chroot) and a
# built tree (scripts/build.sh).
#
#   scripts/package-check.sh [--prepare]
#
# --prepare only makes the fresh system, which a later run then takes (the
# test command makes it while it builds).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/debian-mirror.sh
source scripts/lib/checks.sh

root=build/fresh-debian
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
made=$root/.made-for-the-package-check

make_fresh_system() {
    rm -rf "$root"
    echo "making a fresh Debian $release in $root"
    debootstrap --variant=minbase "$release" "$root" "$(debian_mirror)" >"$root.log" 2>&1 \
        || { cat "$root.log"; exit 1; }
    touch "$made"
}

if [[ ${1:-} == --prepare ]]; then
    make_fresh_system
    exit 0
fi

echo "== package"
(cd build && cpack >cpack.log 2>&1) || { tail -n 20 build/cpack.log; echo "cpack failed"; exit 1; }
package=$(ls -t build/tarnwick_*_amd64.deb | head -n 1) # the one cpack just made
echo "built $package"

debug_package=${package/_/-dbgsym_}
debug_package=${debug_package%.deb}.ddeb
[[ -f $debug_package ]] || fail "cpack made no debug package ($debug_package)"

# Debian's package checker: no error in either package. Three warnings
# stay, and say why: initial-upload-closes-no-bugs (the package is not
# uploaded to Debian, so no request-for-packaging bug is closed),
# maintscript-calls-ldconfig (CPack calls ldconfig for any shared object
# under /usr/lib, here the plug-ins, which no program links; it does no
# harm) and, in the debug package, debug-file-with-no-debug-symbols (the
# release build carries no DWARF: the debug package holds the binaries'
# symbol tables, found by build ID).
if command -v lintian >/dev/null; then
    lintian --fail-on error --tag-display-limit 0 "$package" "$debug_package" 2>/dev/null >build/lintian.txt \
        || fail "lintian finds errors in the packages: $(grep '^E:' build/lintian.txt | tr '\n' ' ')"
    echo "lintian $(lintian --version | sed 's/^Lintian v//'): $(grep -c '^E:' build/lintian.txt) errors, warnings: $(grep '^W:' build/lintian.txt | cut -d' ' -f3 | sort -u | tr '\n' ' ')"
else
    fail "lintian is missing (Debian: lintian)"
fi

expected_files=(
    /usr/bin/tarnwick
    /usr/lib/vst3/TARNWICK.vst3/Contents/x86_64-linux/TARNWICK.so
    /usr/lib/lv2/TARNWICK.lv2/manifest.ttl
    /usr/lib/lv2/TARNWICK.lv2/dsp.ttl
    /usr/lib/lv2/TARNWICK.lv2/ui.ttl
    /usr/lib/lv2/TARNWICK.lv2/libTARNWICK.so
    /usr/lib/lv2/TARNWICK.lv2/presets.ttl
    /usr/share/doc/tarnwick/copyright
    /usr/share/doc/tarnwick/changelog.gz
    /usr/share/doc/tarnwick/changelog.Debian.gz
    /usr/share/man/man1/tarnwick.1.gz
    /usr/share/applications/com.zobra.tarnwick.desktop
    /usr/share/metainfo/com.zobra.tarnwick.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/com.zobra.tarnwick.svg
    /usr/share/icons/hicolor/48x48/apps/com.zobra.tarnwick.png
    /usr/share/icons/hicolor/128x128/apps/com.zobra.tarnwick.png
    /usr/share/icons/hicolor/256x256/apps/com.zobra.tarnwick.png
)
# The CLAP, where the build made one.
clap=build/Tarnwick_artefacts/Release/CLAP/TARNWICK.clap
[[ -e $clap ]] && expected_files+=(/usr/lib/clap/TARNWICK.clap)
# JUCE 8.0.6 also writes the module's description into the bundle.
if [[ -e build/Tarnwick_artefacts/Release/VST3/TARNWICK.vst3/Contents/Resources/moduleinfo.json ]]; then
    expected_files+=(/usr/lib/vst3/TARNWICK.vst3/Contents/Resources/moduleinfo.json)
fi
vst3_presets=/usr/share/vst3/presets/Zobra/TARNWICK
preset_files=()
for f in build/presets/vst3/*.vstpreset; do preset_files+=("$(basename "$f")"); done
((${#preset_files[@]} >= 10)) || fail "the build made ${#preset_files[@]} VST3 presets"
for f in "${preset_files[@]}"; do expected_files+=("$vst3_presets/$f"); done
listed=$(dpkg-deb -c "$package" | grep -v '^d' | sed -E 's/^([^ ]+ +){5}\.//' | sort)
[[ "$listed" == "$(printf '%s\n' "${expected_files[@]}" | sort)" ]] || fail "the package holds: $listed"

echo "== desktop files, licences and version"
unpacked=$(mktemp -d)
dpkg-deb -x "$package" "$unpacked"
desktop-file-validate "$unpacked/usr/share/applications/com.zobra.tarnwick.desktop" || fail "desktop-file-validate refuses the desktop entry"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/com.zobra.tarnwick.metainfo.xml" || fail "appstreamcli refuses the AppStream data"
/usr/bin/python3 scripts/check-copyright.py "$unpacked/usr/share/doc/tarnwick/copyright" || fail "the copyright file is not machine-readable"
version=$(grep -m1 -oP '^project\(TARNWICK VERSION \K[0-9.]+' CMakeLists.txt)
[[ "$(dpkg-deb -f "$package" Version)" == "$version-1" ]] || fail "the package's version is $(dpkg-deb -f "$package" Version), not $version-1"
grep -q "release version=\"$version\"" "$unpacked/usr/share/metainfo/com.zobra.tarnwick.metainfo.xml" || fail "the AppStream data names another version"
rm -rf "$unpacked"

[[ -e $made ]] || make_fresh_system
rm "$made" # taken: a run that stops after this leaves a system that is no longer fresh
cp "$package" "$root/tmp/tarnwick.deb"
cp build/tools/tarnwick-render build/tools/tarnwick-signal "$root/tmp/"
in_fresh() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive "$@"; }
apt_in_fresh() { in_fresh apt-get -y -qq "$@" >>"$root.log" 2>&1; } # (the chroot has no /dev/pts for apt's log)

apt_in_fresh update
apt_in_fresh install /tmp/tarnwick.deb || fail "apt-get install ./package.deb failed: $(tail -5 "$root.log")"
for f in "${expected_files[@]}"; do [[ -e "$root$f" ]] || fail "not installed: $f"; done

binaries=(/usr/bin/tarnwick /usr/lib/vst3/TARNWICK.vst3/Contents/x86_64-linux/TARNWICK.so /usr/lib/lv2/TARNWICK.lv2/libTARNWICK.so)
[[ -e $clap ]] && binaries+=(/usr/lib/clap/TARNWICK.clap)
for binary in "${binaries[@]}"; do
    missing=$(in_fresh ldd "$binary" | grep "not found" || true)
    [[ -z "$missing" ]] || fail "$binary lacks libraries: $missing"
done

message=$(in_fresh /usr/bin/tarnwick 2>&1) && fail "the standalone program started without a display"
[[ "$message" == "tarnwick: error: cannot open a window: no X display could be reached"* ]] || fail "standalone said: $message"

# LV2: found where hosts look by default, by Debian's own LV2 tools.
apt_in_fresh install lilv-utils
[[ "$(in_fresh lv2ls)" == "urn:zobra:tarnwick" ]] || fail "lv2ls lists: $(in_fresh lv2ls)"
# (lv2info's output is read whole first: `grep -q` leaving early would end
# lv2info by SIGPIPE, and pipefail would count that as a failed check)
info=$(in_fresh lv2info urn:zobra:tarnwick)
grep -q "Bundle: *file:///usr/lib/lv2/TARNWICK.lv2/" <<<"$info" || fail "lv2info does not find the installed bundle"
grep -qE "^[[:space:]]+Half-Beat Stutter$" <<<"$info" || fail "lv2info lists no factory presets"

# VST3: the installed bundle loads and renders.
in_fresh /tmp/tarnwick-signal /tmp/loop.wav 2 >/dev/null
in_fresh /tmp/tarnwick-render --quiet --plugin /usr/lib/vst3/TARNWICK.vst3 --in /tmp/loop.wav --out /tmp/out.wav \
    --set RUIN=0.6 --set VIBE=Tube || fail "the installed VST3 did not render"
[[ -s "$root/tmp/out.wav" ]] || fail "no rendered file"
in_fresh /tmp/tarnwick-render --quiet --plugin /usr/lib/vst3/TARNWICK.vst3 --in /tmp/loop.wav --out /tmp/preset.wav \
    --preset "$vst3_presets/Frozen Pad.vstpreset" || fail "the installed VST3 did not render an installed preset"

# CLAP: the installed file loads and renders as the VST3 does.
if [[ -e $clap ]]; then
    in_fresh /tmp/tarnwick-render --quiet --plugin /usr/lib/clap/TARNWICK.clap --in /tmp/loop.wav --out /tmp/clap.wav \
        --set RUIN=0.6 --set VIBE=Tube --transport stopped || fail "the installed CLAP did not render"
    in_fresh /tmp/tarnwick-render --quiet --plugin /usr/lib/vst3/TARNWICK.vst3 --in /tmp/loop.wav --out /tmp/vst3.wav \
        --set RUIN=0.6 --set VIBE=Tube --transport stopped
    cmp -s "$root/tmp/clap.wav" "$root/tmp/vst3.wav" || fail "the installed CLAP and VST3 render differently"
fi

apt_in_fresh remove tarnwick || fail "apt-get remove failed: $(tail -5 "$root.log")"
for f in "${expected_files[@]}" /usr/lib/vst3/TARNWICK.vst3 /usr/lib/lv2/TARNWICK.lv2 "$vst3_presets"; do
    [[ ! -e "$root$f" ]] || fail "left behind after removal: $f"
done
# CPack gives a package with a shared object under /usr/lib (the CLAP) an
# ldconfig call on removal, so dpkg keeps its record until a purge.
apt_in_fresh purge tarnwick || fail "apt-get purge failed: $(tail -5 "$root.log")"
state=$(in_fresh dpkg-query -W -f='${db:Status-Abbrev}' tarnwick 2>/dev/null || true)
[[ -z "$state" || "$state" == "un "* ]] || fail "dpkg still knows the package as '$state' after a purge"
rm -rf "$root" "$root.log"

finish "package check" "package check: installs on a fresh Debian $release, works there, and removes cleanly"
