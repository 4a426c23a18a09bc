#!/usr/bin/env bash
# Installs, from Debian's repositories, every package that the build, the tests
# and the tools need. Packages that are already installed are skipped, so the
# script is cheap to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  juce-modules-source
  libasound2-dev libfreetype-dev libfontconfig1-dev fonts-dejavu-core
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libgtest-dev valgrind clang libclang-rt-14-dev
  libexpat1-dev liblilv-dev lv2-dev lilv-utils sordi jalv jackd2 ardour xvfb xauth x11-utils sox debootstrap python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps: missing packages (${missing[*]}); run this script as root" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
