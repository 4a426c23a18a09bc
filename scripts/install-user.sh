#!/usr/bin/env bash
# Installs the built plug-ins for the current user only, where hosts look
# without root: the VST3 bundle into ~/.vst3, its factory presets into
# ~/.vst3/presets/Zobra/TARNWICK, the LV2 bundle (presets inside) into ~/.lv2
# and the standalone program into ~/.local/bin. Run scripts/build.sh first.
# With --uninstall, removes them again.
set -euo pipefail
cd "$(dirname "$0")/.."

presets="$HOME/.vst3/presets/Zobra/TARNWICK"
targets=("$HOME/.vst3/TARNWICK.vst3" "$presets" "$HOME/.lv2/TARNWICK.lv2" "$HOME/.local/bin/tarnwick")

if [[ ${1:-} == --uninstall ]]; then
    rm -rf "${targets[@]}"
    echo "removed ${targets[*]}"
    exit 0
fi

# The same install rules as the system-wide install and the package, staged
# and then moved into the per-user folders.
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cmake --install build --prefix "$staging" >/dev/null

mkdir -p "$HOME/.vst3" "$(dirname "$presets")" "$HOME/.lv2" "$HOME/.local/bin"
rm -rf "${targets[@]}"
mv "$staging/lib/vst3/TARNWICK.vst3" "$HOME/.vst3/"
mv "$staging/share/vst3/presets/Zobra/TARNWICK" "$presets"
mv "$staging/lib/lv2/TARNWICK.lv2" "$HOME/.lv2/"
mv "$staging/bin/tarnwick" "$HOME/.local/bin/"
echo "installed ${targets[*]}"
