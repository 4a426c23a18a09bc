#!/usr/bin/env bash
# Installs, from Debian's repositories (Debian 12 or 13), the packages that
# building needs; with `suite` also those the plain test suite needs, and
# with `test` everything the whole test command needs. Packages already
# installed are skipped, so the script is cheap to run again. Run by a user
# who is not root, it installs nothing: it names the packages that are
# missing and the command that installs them, and fails.
#
# With `arm64` it installs what cross-building for 64-bit ARM needs
# (Debian's cross compilers, the arm64 -dev packages, user-mode emulation),
# adding the arm64 architecture to dpkg first.
#
#   scripts/install-deps.sh [build|suite|test|arm64]
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build ccache pkg-config patch file
  juce-modules-source
  libasound2-dev libfreetype-dev libfontconfig1-dev fonts-dejavu-core
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libexpat1-dev libjack-jackd2-dev lv2-dev
)

# The plain test suite: the LV2 renderer (lilv), the real hosts (Ardour,
# jalv under JACK, ecasound, GStreamer, PipeWire, Audacity, MusE, Qtractor,
# the standalone under Xvfb; xdotool drives the hosts' windows under openbox,
# tesseract reads Audacity's, and the CLAP's window test turns knobs through
# XTest), valgrind and the LV2 tools.
suite_packages=(
  libgtest-dev liblilv-dev valgrind
  lilv-utils sordi jalv jackd2 ardour qtractor ecasound gstreamer1.0-tools gstreamer1.0-plugins-bad
  pipewire pipewire-bin audacity muse tesseract-ocr libxtst-dev
  xdotool openbox xvfb x11-utils x11-apps sox python3
)

# The rest of the test command: the sanitizer builds and fuzzers (llvm: the
# symbolizer that names the functions in their reports), the package check's
# fresh Debian systems, the validators of the package's desktop entry,
# AppStream data and copyright file, and git (the user-build check copies the
# files git tracks).
release_packages=(
  clang libclang-rt-dev llvm debootstrap desktop-file-utils appstream python3-debian git lintian
)

# Debian 13 moved JACK's example clients (jack_rec, jack_simple_client) out of
# jackd2 into a package of their own.
if [[ $(. /etc/os-release && echo "${VERSION_ID:-}") != 12 ]]; then
  suite_packages+=(jack-example-tools)
fi

# Cross-building for 64-bit ARM: the cross compilers, the arm64 builds of
# the libraries the plug-ins and tests link (the tests run under user-mode
# emulation), and the emulator.
arm64_packages=(
  crossbuild-essential-arm64 qemu-user-static
  libasound2-dev:arm64 libfreetype-dev:arm64 libfontconfig1-dev:arm64
  libx11-dev:arm64 libxext-dev:arm64 libxrandr-dev:arm64 libxinerama-dev:arm64 libxcursor-dev:arm64
  libexpat1-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64 libjack-jackd2-dev:arm64 lv2-dev:arm64
  liblilv-dev:arm64 libgtest-dev:arm64 libxtst-dev:arm64
)

case ${1:-build} in
  build) packages=("${build_packages[@]}") ;;
  suite) packages=("${build_packages[@]}" "${suite_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${suite_packages[@]}" "${release_packages[@]}") ;;
  arm64) packages=("${build_packages[@]}" "${arm64_packages[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [build|suite|test|arm64]" >&2; exit 2 ;;
esac

add_arm64=0
if [[ ${1:-} == arm64 ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  add_arm64=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps: these packages are missing: ${missing[*]}" >&2
  echo "install-deps: install them as root with:" >&2
  ((add_arm64)) && echo "  sudo dpkg --add-architecture arm64 && sudo apt-get update" >&2
  echo "  sudo apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

((add_arm64)) && dpkg --add-architecture arm64
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
