#!/usr/bin/env bash
# Installs the built plug-ins for the current user only, where hosts and
# desktops look without root: the VST3 bundle into ~/.vst3, its factory
# presets into ~/.vst3/presets/Zobra/TARNWICK, the LV2 bundle (presets
# inside) into ~/.lv2, the CLAP into ~/.clap, the standalone program into ~/.local/bin and its
# desktop entry, icons and AppStream data into ~/.local/share. Formats the
# build did not make are left out. Run scripts/build.sh first (the build
# tree is build/ unless TARNWICK_BUILD_DIR names another). With --uninstall,
# removes them again.
#
#   scripts/install-user.sh [--uninstall]
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${TARNWICK_BUILD_DIR:-build}
usage="usage: scripts/install-user.sh [--uninstall]"

case ${1:-} in
    "" | --uninstall) ;;
    --help) echo "$usage"; echo "Installs the built plug-ins, presets and program for you only (~/.vst3, ~/.lv2, ~/.clap, ~/.local), or removes them."; exit 0 ;;
    *) echo "$usage" >&2; exit 2 ;;
esac
(($# <= 1)) || { echo "$usage" >&2; exit 2; }

app=com.zobra.tarnwick
data=${XDG_DATA_HOME:-$HOME/.local/share}
# What the install puts where: a path in the staged install, then its place.
places=(
    "lib/vst3/TARNWICK.vst3" "$HOME/.vst3/TARNWICK.vst3"
    "share/vst3/presets/Zobra/TARNWICK" "$HOME/.vst3/presets/Zobra/TARNWICK"
    "lib/lv2/TARNWICK.lv2" "$HOME/.lv2/TARNWICK.lv2"
    "lib/clap/TARNWICK.clap" "$HOME/.clap/TARNWICK.clap"
    "bin/tarnwick" "$HOME/.local/bin/tarnwick"
    "share/applications/$app.desktop" "$data/applications/$app.desktop"
    "share/metainfo/$app.metainfo.xml" "$data/metainfo/$app.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$app.svg" "$data/icons/hicolor/scalable/apps/$app.svg"
)
for size in 48 128 256; do
    places+=("share/icons/hicolor/${size}x$size/apps/$app.png" "$data/icons/hicolor/${size}x$size/apps/$app.png")
done

if [[ ${1:-} == --uninstall ]]; then
    for ((i = 1; i < ${#places[@]}; i += 2)); do rm -rf "${places[i]}"; done
    echo "removed TARNWICK from ~/.vst3, ~/.lv2, ~/.clap, ~/.local/bin and $data"
    exit 0
fi

[[ -d $tree ]] || { echo "install-user: no build in $tree; run scripts/build.sh first" >&2; exit 1; }

# The same install rules as the system-wide install and the package, staged
# and then moved into the per-user folders.
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cmake --install "$tree" --prefix "$staging" >/dev/null

installed=()
for ((i = 0; i < ${#places[@]}; i += 2)); do
    from=$staging/${places[i]} to=${places[i + 1]}
    [[ -e $from ]] || continue
    mkdir -p "$(dirname "$to")"
    rm -rf "$to"
    mv "$from" "$to"
    installed+=("$to")
done

# A desktop session may not have ~/.local/bin on its search path.
desktop=$data/applications/$app.desktop
if [[ -f $desktop ]]; then
    sed -i "s|^Exec=tarnwick$|Exec=$HOME/.local/bin/tarnwick|" "$desktop"
fi

printf 'installed %s\n' "${installed[@]}"
