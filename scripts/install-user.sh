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
# The VST3 preset folder is also where hosts save a user's own presets: only
# the factory presets' files are put there or taken away, and every other
# file stays. What an install made (files, and folders that were not there)
# is listed in ~/.local/share/tarnwick/installed, which --uninstall follows;
# an install made before that list existed is undone by the factory presets'
# names. Folders are removed only where the install made them and they are
# empty.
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

presets=$HOME/.vst3/presets/Zobra/TARNWICK
record=$data/tarnwick/installed

# The factory presets' files by name, for an install made before the record.
factory_presets() {
    sed -n 's/.*"name": *"\([^"]*\)".*/\1.vstpreset/p' presets/factory-presets.json
}

# Folders of a path that are not there yet, the outermost first.
missing_folders() {
    local folder=$1 missing=()
    while [[ ! -e $folder && $folder != / ]]; do
        missing=("$folder" "${missing[@]}")
        folder=$(dirname "$folder")
    done
    printf '%s\n' "${missing[@]}"
}

# Removes what the record lists (or, without one, the places and the
# factory presets by name), then the folders it made, where empty; those
# still holding something are left in kept_folders.
kept_folders=()
remove_installed() {
    local line folders=()
    if [[ -f $record ]]; then
        while IFS= read -r line; do
            case $line in
                "folder "*) folders+=("${line#folder }") ;;
                "file "*) rm -rf "${line#file }" ;;
            esac
        done <"$record"
    else
        for ((i = 1; i < ${#places[@]}; i += 2)); do
            [[ ${places[i]} == "$presets" ]] || rm -rf "${places[i]}"
        done
        while IFS= read -r line; do rm -f "$presets/$line"; done < <(factory_presets)
    fi
    rm -f "$record"
    # The deepest first: a folder goes before the one that holds it.
    while IFS= read -r line; do
        [[ -n $line ]] || continue
        rmdir "$line" 2>/dev/null || { [[ -d $line ]] && kept_folders+=("$line"); }
    done < <(printf '%s\n' "${folders[@]}" | awk '{ print length($0) " " $0 }' | sort -rn | cut -d' ' -f2-)
}

# Says how many files in the preset folder are not the factory presets.
report_own_presets() {
    local count=0 file
    for file in "$presets"/*; do
        [[ -e $file ]] || continue
        [[ -f $record ]] && grep -qxF "file $file" "$record" && continue
        count=$((count + 1))
    done
    ((count == 0)) || echo "kept $count preset file(s) of your own in $presets"
}

if [[ ${1:-} == --uninstall ]]; then
    remove_installed
    echo "removed TARNWICK from ~/.vst3, ~/.lv2, ~/.clap, ~/.local/bin and $data"
    report_own_presets
    exit 0
fi

[[ -d $tree ]] || { echo "install-user: no build in $tree; run scripts/build.sh first" >&2; exit 1; }

# The same install rules as the system-wide install and the package, staged
# and then moved into the per-user folders.
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cmake --install "$tree" --prefix "$staging" >/dev/null

# An earlier install is taken away first: its factory presets, not the
# user's; the folders it made are made again where they are needed.
remove_installed
mkdir_recorded() { # folder; makes it, recording the folders it makes
    local folder
    while IFS= read -r folder; do
        [[ -n $folder ]] && echo "folder $folder" >>"$record.new"
    done < <(missing_folders "$1")
    mkdir -p "$1"
}
made=$(missing_folders "$(dirname "$record")")
mkdir -p "$(dirname "$record")"
: >"$record.new"
while IFS= read -r folder; do [[ -z $folder ]] || echo "folder $folder" >>"$record.new"; done <<<"$made"
for folder in "${kept_folders[@]}"; do echo "folder $folder" >>"$record.new"; done

installed=()
for ((i = 0; i < ${#places[@]}; i += 2)); do
    from=$staging/${places[i]} to=${places[i + 1]}
    [[ -e $from ]] || continue
    if [[ $to == "$presets" ]]; then
        # One file at a time, into a folder that may hold the user's own.
        mkdir_recorded "$to"
        for preset in "$from"/*; do
            mv -f "$preset" "$to/"
            echo "file $to/$(basename "$preset")" >>"$record.new"
        done
    else
        mkdir_recorded "$(dirname "$to")"
        rm -rf "$to"
        mv "$from" "$to"
        echo "file $to" >>"$record.new"
    fi
    installed+=("$to")
done
mv "$record.new" "$record"

# A desktop session may not have ~/.local/bin on its search path.
desktop=$data/applications/$app.desktop
if [[ -f $desktop ]]; then
    sed -i "s|^Exec=tarnwick$|Exec=$HOME/.local/bin/tarnwick|" "$desktop"
fi

printf 'installed %s\n' "${installed[@]}"
report_own_presets
