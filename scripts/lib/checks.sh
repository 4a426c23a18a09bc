# What the check scripts share: counting failures and ending on them,
# skipping where a tool is missing, a scratch folder removed at exit, and a
# JACK server of the script's own.
#
#   source scripts/lib/checks.sh
#   needs "jackd2, xvfb" jackd Xvfb       # else: skipped (CTest's status 77)
#   needs_version qtractor 0.9.31         # else: skipped
#   make_scratch                          # $scratch, removed at exit
#   home_in_scratch                       # HOME and XDG folders in $scratch
#   fail "what went wrong"                # counted
#   finish "the check" "what passed"      # status 1 with the count, or 0

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

finish() { # name, line printed when nothing failed
    if ((failures > 0)); then
        echo "$1: $failures failure(s)"
        exit 1
    fi
    [[ -n ${2:-} ]] && echo "$2"
    exit 0
}

needs() { # Debian packages, tools
    local packages=$1 tool
    shift
    for tool; do
        command -v "$tool" >/dev/null || { echo "skipped: $tool not found (Debian: $packages)"; exit 77; }
    done
}

# Skips a host test where the host's Debian package is not the version the
# test was written for and checked against: another version's windows,
# dialogs or graph differ, and the test would fail on them rather than on
# the plug-in.
needs_version() { # Debian package, version (a prefix of the package's)
    local have
    have=$(dpkg-query -W -f='${Version}' "$1" 2>/dev/null)
    [[ $have == "$2"* ]] || { echo "skipped: written for $1 $2 (Debian 12); this machine has ${have:-none}"; exit 77; }
}

# Commands run at exit, last added first.
_at_exit=()
at_exit() { _at_exit=("$1" "${_at_exit[@]}"); }
_run_at_exit() { local command; for command in "${_at_exit[@]}"; do eval "$command"; done; }
trap _run_at_exit EXIT

make_scratch() {
    scratch=$(mktemp -d)
    at_exit 'rm -rf "$scratch"'
}

home_in_scratch() { # all a host reads and writes (settings, caches, sockets) stays in $scratch
    mkdir -p "$scratch/home" "$scratch/tmp"
    export HOME=$scratch/home TMPDIR=$scratch/tmp XDG_RUNTIME_DIR=$scratch/tmp
    export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
    chmod 700 "$XDG_RUNTIME_DIR"
}

# A JACK server of the script's own on the dummy backend (never the user's
# own server), up once a client can list its ports; with real-time
# scheduling where the fourth argument asks for it (its clients' audio
# threads then get it too, as on a musician's machine).
jackd_pid=
start_jack() { # sample rate, period, log file[, realtime]
    export JACK_DEFAULT_SERVER=tarnwick-test-$$
    local scheduling=--no-realtime
    [[ ${4:-} == realtime ]] && scheduling=--realtime
    jackd $scheduling -d dummy -r "$1" -p "$2" >"$3" 2>&1 &
    jackd_pid=$!
    [[ " ${_at_exit[*]} " == *" stop_jack "* ]] || at_exit stop_jack # once, however often started
    local _
    for _ in $(seq 50); do
        jack_lsp >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "the JACK server did not come up: $(cat "$3")"
    return 1
}

stop_jack() {
    [[ -n $jackd_pid ]] || return 0
    kill "$jackd_pid" 2>/dev/null
    timeout 5 tail --pid="$jackd_pid" -f /dev/null || kill -9 "$jackd_pid" 2>/dev/null
    wait "$jackd_pid" 2>/dev/null
    jackd_pid=
}
