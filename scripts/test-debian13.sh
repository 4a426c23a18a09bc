#!/usr/bin/env bash
# Builds and tests the plug-in on Debian 13 ("trixie") from a Debian 12
# machine: in a Debian 13 system made with debootstrap from Debian's
# repositories (kept between runs in TARNWICK_DEBIAN13_ROOT, by default
# /var/lib/tarnwick/debian13), the project's own scripts install its packages,
# build it against Debian 13's JUCE and run the whole plain suite there,
# exhaustive comparison and host tests (Ardour 8, jalv) included. Then the
# factory presets and a few settings at odd block sizes are rendered from one
# input file through both releases' builds and compared to the bit. The
# system's compiler cache is kept beside it (ROOT.ccache), so that a run
# after the first builds from the cache.
#
#   scripts/test-debian13.sh DEBIAN12_BUILD_TREE
#   scripts/test-debian13.sh --prepare
#
# --prepare only makes the system where it is missing and installs the plain
# suite's packages in it (the test command does so while it builds).
# TARNWICK_CLAP_DIR, the framework's CLAP extensions, adds the CLAP.
# Needs root (debootstrap, chroot, mount).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/debian-mirror.sh
here=$PWD
root=${TARNWICK_DEBIAN13_ROOT:-/var/lib/tarnwick/debian13}
tree=build-debian13
prepare_only=0
if [[ ${1:-} == --prepare ]]; then
    prepare_only=1
else
    debian12=$(cd "${1:?usage: scripts/test-debian13.sh DEBIAN12_BUILD_TREE | --prepare}" && pwd)
fi

if [[ ! -x $root/usr/bin/apt-get ]]; then
    echo "debian13: making a Debian 13 system in $root"
    rm -rf "$root"
    mkdir -p "$(dirname "$root")"
    debootstrap --variant=minbase trixie "$root" "$(debian_mirror)" >"$root.log" 2>&1 \
        || { tail -n 20 "$root.log" >&2; exit 1; }
fi
mkdir -p "$root.ccache"

# The system sees this clone at /src, and the kernel's file systems that
# the hosts, JACK and Xvfb use.
mounts=()
unmount() {
    local m
    for ((m = ${#mounts[@]} - 1; m >= 0; m--)); do umount "${mounts[m]}" 2>/dev/null || umount -l "${mounts[m]}"; done
}
# A script that stops early stops the comparisons it started (the chroot
# started in the background becomes them, through its execs).
stop_comparisons() {
    [[ -n ${exhaustive:-} ]] || return 0
    pkill -TERM -P "$exhaustive" 2>/dev/null || true
    kill "$exhaustive" 2>/dev/null || true
}
trap 'stop_comparisons; unmount' EXIT
bind() { # host path, path in the system
    mkdir -p "$root$2"
    mountpoint -q "$root$2" && umount -l "$root$2"
    mount --bind "$1" "$root$2"
    mounts+=("$root$2")
}
bind /proc /proc
bind /dev /dev
bind /dev/shm /dev/shm
bind /dev/pts /dev/pts
bind "$here" /src
bind "$root.ccache" /root/.cache/ccache
clap_arg=""
if [[ -n ${TARNWICK_CLAP_DIR:-} ]]; then
    bind "$TARNWICK_CLAP_DIR" /clap
    clap_arg=-DTARNWICK_CLAP_JUCE_EXTENSIONS=/clap
fi

in_debian13=(chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
             CI="${CI:-}")
inside() { # command line, run in /src on Debian 13
    "${in_debian13[@]}" bash -c "cd /src && $1"
}

inside "scripts/install-deps.sh suite"
echo "debian13: $(inside 'cat /etc/debian_version'), glibc $(inside 'ldd --version | head -n 1 | sed "s/.* //"'), JUCE $(inside "dpkg-query -W -f='\${Version}' juce-modules-source 2>/dev/null || echo none")"
((prepare_only)) && exit 0
inside "TARNWICK_BUILD_DIR=$tree scripts/build.sh $clap_arg"
# The exhaustive comparisons run in idle time beside the rest
# (in-idle-time.py says why); the background job execs into them, so that
# its process is theirs.
(exec "${in_debian13[@]}" bash -c "cd /src && exec scripts/lib/in-idle-time.py $tree exhaustive") >"$tree/exhaustive.log" 2>&1 &
exhaustive=$!
status=0
inside "ctest --test-dir $tree --output-on-failure -j2 -LE exhaustive" || status=1

# The same renders from both releases, from one input made here.
source scripts/lib/renders.sh
scratch=$(mktemp -d "$here/$tree/renders.XXXXXX")
"$debian12/tools/tarnwick-signal" "$scratch/in.wav" 6 >/dev/null
on_debian12() { eval "'$debian12/tools/tarnwick-render' $1 --out '$2'"; }
on_debian13() { inside "$tree/tools/tarnwick-render ${1//$here\//} --out ${2#"$here/"}"; }
compare_renders "$scratch" "Debian 12" on_debian12 "Debian 13" on_debian13 || status=1
rm -rf "$scratch"

echo "== the exhaustive comparisons, in idle time"
# From here they leave idle time, which a machine busy with other work never
# gives them (they may have ended).
kill -USR1 $exhaustive 2>/dev/null || true
wait $exhaustive || status=1
cat "$tree/exhaustive.log"
exit $status
