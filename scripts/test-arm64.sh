#!/usr/bin/env bash
# Cross-builds the plug-ins for 64-bit ARM into build-arm64/ (scripts/build.sh
# --arch arm64) and tests them under user-mode emulation (qemu-aarch64-static,
# no binfmt registration):
# - the plain suite, emulated: the reference comparisons on each lane path,
#   state, the hostile-input tables, the LV2 through lilv, the VST3 (and the
#   CLAP, where given) through the project's hosts, the windows on Xvfb, and
#   the C library's functions and the degrader's lanes against glibc 2.36's
#   checksums over a sample of the floats (tests/dsp/LibmLanesTest.cpp says
#   which and why). Left out, each with its reason: the real hosts and the
#   JACK graph (this machine's hosts and JACK server run amd64 plug-ins and
#   clients) and valgrind (it runs amd64 programs);
# - renders of five settings and of every factory preset at blocks of 1, 37,
#   333, 1,000 and 4,097, against this machine's build, to the bit;
# - the arm64 Debian package: its files are the amd64 package's, for
#   aarch64, and its binaries are AArch64 code.
# TARNWICK_CLAP_DIR, the framework's CLAP extensions, adds the CLAP.
# --exhaustive-elsewhere leaves the exhaustive comparisons out of the suite,
# for a caller that runs them itself (the test command, in idle time).
#
#   scripts/test-arm64.sh [--exhaustive-elsewhere] AMD64_BUILD_TREE
set -euo pipefail
cd "$(dirname "$0")/.."
here=$PWD
suite_options=()
if [[ ${1:-} == --exhaustive-elsewhere ]]; then
    suite_options=(-LE exhaustive)
    shift
fi
amd64=$(cd "${1:?usage: scripts/test-arm64.sh [--exhaustive-elsewhere] AMD64_BUILD_TREE}" && pwd)
tree=build-arm64
clap_args=()
[[ -n ${TARNWICK_CLAP_DIR:-} ]] && clap_args=(-DTARNWICK_CLAP_JUCE_EXTENSIONS="$TARNWICK_CLAP_DIR")
source scripts/lib/checks.sh

scripts/build.sh --arch arm64 "${clap_args[@]}"
ctest --test-dir "$tree" --output-on-failure -j2 "${suite_options[@]}" || fail "the emulated suite"

echo "== renders, amd64 against arm64"
source scripts/lib/renders.sh
make_scratch
"$amd64/tools/tarnwick-signal" "$scratch/in.wav" 6 >/dev/null
on_amd64() { eval "'$amd64/tools/tarnwick-render' $1 --out '$2'"; }
on_arm64() { eval "qemu-aarch64-static '$here/$tree/tools/tarnwick-render' $1 --out '$2'"; }
compare_renders "$scratch" amd64 on_amd64 arm64 on_arm64 || fail "the renders differ"

echo "== the arm64 package"
(cd "$tree" && cpack >cpack.log 2>&1) || { tail -n 20 "$tree/cpack.log"; exit 1; }
(cd "$amd64" && cpack >cpack.log 2>&1) || { tail -n 20 "$amd64/cpack.log"; exit 1; }
# The packages cpack just made (older versions' may lie beside them).
arm64_package=$(ls -t "$tree"/tarnwick_*_arm64.deb | head -n 1) amd64_package=$(ls -t "$amd64"/tarnwick_*_amd64.deb | head -n 1)
files() { dpkg-deb -c "$1" | grep -v '^d' | sed -E 's/^([^ ]+ +){5}\.//' | sort; }
if [[ "$(files "$arm64_package")" != "$(files "$amd64_package" | sed 's|/x86_64-linux/|/aarch64-linux/|')" ]]; then
    fail "the arm64 package holds other files than the amd64 one:"
    diff <(files "$amd64_package" | sed 's|/x86_64-linux/|/aarch64-linux/|') <(files "$arm64_package")
fi
[[ $(dpkg-deb -f "$arm64_package" Architecture) == arm64 ]] || fail "the package is not for arm64"
unpacked=$scratch/package
dpkg-deb -x "$arm64_package" "$unpacked"
while IFS= read -r binary; do
    file -b "$binary" | grep -q "ARM aarch64" || fail "$binary is $(file -b "$binary")"
done < <(find "$unpacked" -type f \( -name '*.so' -o -name '*.clap' -o -path '*/bin/*' \))
echo "$(basename "$arm64_package"): $(files "$arm64_package" | wc -l) files, $(dpkg-deb -f "$arm64_package" Depends)"

suite="the emulated suite passes"
((${#suite_options[@]})) && suite="the emulated suite passes (its exhaustive comparisons run elsewhere)"
finish arm64 "arm64: $suite, the renders equal amd64's to the bit, and the package holds arm64 code"
