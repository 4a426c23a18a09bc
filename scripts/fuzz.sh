#!/usr/bin/env bash
# Runs each fuzz target of build-asan for the given number of seconds
# (default 60), starting from its corpus in tests/fuzz/corpus. New inputs go
# to a scratch copy; a failing input is left in build-asan/fuzz-findings.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
findings=build-asan/fuzz-findings
mkdir -p "$findings"

run() { # target, corpus
    local target=$1 corpus=$2 scratch
    scratch=$(mktemp -d)
    cp tests/fuzz/corpus/"$corpus"/* "$scratch"/
    echo "fuzzing $target for ${seconds}s"
    build-asan/tests/fuzz/"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$findings/$target-" "$scratch" 2>&1 | grep -E "^(stat::number_of_executed_units|stat::new_units_added|==|SUMMARY|Done)" || true
    rm -rf "$scratch"

    if compgen -G "$findings/$target-*" >/dev/null; then
        echo "fuzz: $target found a failing input: $(ls "$findings/$target-"*)" >&2
        exit 1
    fi
}

run FuzzState state
run FuzzHostCalls host
