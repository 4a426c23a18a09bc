#!/usr/bin/env bash
# Runs the fuzz targets of build-asan, side by side, each for the given
# number of seconds (default 60), starting from its corpus in
# tests/fuzz/corpus. New inputs go to a scratch copy; a failing input is left
# in build-asan/fuzz-findings.
# Fails when a target is missing, finds a failing input, or ends in any way
# but running out its time.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
findings=build-asan/fuzz-findings
mkdir -p "$findings"

run() { # target, corpus, libFuzzer options
    local target=$1 corpus=$2 binary=build-asan/tests/fuzz/$1 scratch log status=0
    if [[ ! -x $binary ]]; then
        echo "fuzz: $binary is missing" >&2
        exit 1
    fi

    # A finding of an earlier run was reported then; this run reports its own.
    rm -f "$findings/$target-"*
    scratch=$(mktemp -d)
    log=$(mktemp)
    cp tests/fuzz/corpus/"$corpus"/* "$scratch"/
    echo "fuzzing $target for ${seconds}s"
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 "${@:3}" \
        -print_final_stats=1 -artifact_prefix="$findings/$target-" "$scratch" >"$log" 2>&1 || status=$?
    grep -E "^(stat::number_of_executed_units|stat::new_units_added|==|SUMMARY|Done)" "$log" || true
    rm -rf "$scratch"

    if compgen -G "$findings/$target-*" >/dev/null; then
        echo "fuzz: $target found a failing input: $(ls "$findings/$target-"*)" >&2
        exit 1
    fi

    if ((status != 0)) || ! grep -q "^Done" "$log"; then
        echo "fuzz: $target ended with status $status before its time was out; its last lines:" >&2
        tail -n 20 "$log" >&2
        exit 1
    fi

    rm -f "$log"
}

# The targets run side by side: each is one process on one core, and the
# machine has two. Their reports follow in order once both are done.
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
run FuzzState state >"$reports/state" 2>&1 &
state=$!
# Its inputs end holding memory that the next input frees (the states
# restored into the kept processor and VST3), so libFuzzer would look for
# leaks after nearly every input, at ten times the input's cost (4,800 runs
# a minute here against 44,000); leaks are still looked for when it ends.
run FuzzHostCalls host -detect_leaks=0 >"$reports/host" 2>&1 &
host=$!
failed=0
wait $state || failed=1
wait $host || failed=1
cat "$reports/state" "$reports/host"
exit $failed
