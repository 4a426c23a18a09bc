# Sourced by the Ardour tests: the Ardour this system has (7 on Debian 12, 8
# on Debian 13) and its environment, as its own start scripts set it, with
# everything in the scratch folder: configuration, cache, data path, home.
# The user's own Ardour files are neither read nor changed.
#
#   ardour_environment SCRATCH VST3_BUNDLE LV2_BUNDLE
#   ardour_config [OPTION=VALUE ...]   Ardour's configuration, with these options
#   ardour_scan_vst3 VST3_BUNDLE        puts the bundle in Ardour's plug-in cache
#   lua MODE ARGUMENTS...               session.lua in a headless Ardour
ardour_tests=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

ardour_environment() {
    local scratch=$1 vst3=$2 lv2=$3
    compgen -G "/usr/lib/ardour[0-9]*" >/dev/null || { echo "skipped: Ardour not found (Debian: ardour)"; exit 77; }
    ardour=$(basename "$(ls -d /usr/lib/ardour[0-9]* | sort -V | tail -n 1)")
    ardour_major=${ardour#ardour}
    lib=/usr/lib/$ardour
    echo "using $ardour ($(dpkg-query -W -f='${Version}' ardour 2>/dev/null))"

    # A data path without the MIDI name files, whose background parser races
    # a session's loading.
    mkdir -p "$scratch/data" "$scratch/config/$ardour" "$scratch/cache" "$scratch/home"
    for entry in /usr/share/"$ardour"/*; do
        [[ $(basename "$entry") == patchfiles ]] || ln -s "$entry" "$scratch/data/"
    done
    export LD_LIBRARY_PATH=$lib ARDOUR_DATA_PATH=$scratch/data ARDOUR_CONFIG_PATH=/etc/$ardour
    export ARDOUR_DLL_PATH=$lib VAMP_PATH=$lib/vamp
    export XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache HOME=$scratch/home
    export LV2_PATH=$(dirname "$lv2")
    ardour_config_file=$scratch/config/$ardour/config
    ardour_vst3_folder=$(dirname "$vst3")
    ardour_config
}

ardour_config() {
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo '<Ardour>'
        echo '  <Config>'
        echo "    <Option name=\"plugin-path-vst3\" value=\"$ardour_vst3_folder\"/>"
        local option
        for option in "$@"; do
            echo "    <Option name=\"${option%%=*}\" value=\"${option#*=}\"/>"
        done
        echo '  </Config>'
        [[ -z ${ardour_config_extra:-} ]] || echo "$ardour_config_extra"
        echo '</Ardour>'
    } >"$ardour_config_file"
}

# A Lua session reads Ardour's plug-in cache but scans nothing itself.
ardour_scan_vst3() {
    timeout 60 "$lib/ardour-vst3-scanner" -q -f "$1"
}

lua() { # every Ardour process is bounded in time
    timeout -k 5 120 "$lib/luasession" "$ardour_tests/session.lua" "$@" 2>&1 | grep -v "^\[WARNING\]"
}
