#!/usr/bin/env python3
"""Runs a build tree's tests of one label as CTest runs them (the same
commands, emulator and working folders), one after another, in the kernel's
idle scheduling class: they get a processor only when no other process wants
one, so each has four times its CTest time limit, for the time it waits.

The test command runs the exhaustive comparisons so (the Debian suites'
and the emulated arm64 suite's), beside the rest of the run. The comparisons
keep both processors busy for minutes and wait on nothing; the suites' host
tests run alone, for their audio cycles' sake, and leave a processor mostly
unused, and the package checks wait on the disk. In idle time the rest of
the run keeps the processors it wants, and what it leaves goes to the
comparisons. Once the test command waits for them (SIGUSR1), they leave idle
time, theirs and their tests' every thread: on a machine that other work
keeps busy, idle time would never come.

Prints each test's result and time, and the output of any that failed.
Exits 1 when a test failed or the label has none.

    scripts/lib/in-idle-time.py BUILD_TREE LABEL
"""

import json
import os
import re
import signal
import subprocess
import sys
import time

# Idle time comes in gaps: a test may wait for a processor far longer than it
# runs.
WAITING_FACTOR = 4


def listed(tree, label):
    listing = subprocess.run(["ctest", "--test-dir", tree, "-L", label, "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    return json.loads(listing)["tests"]


def run(test):
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    environment = dict(os.environ)
    environment.update(entry.split("=", 1) for entry in properties.get("ENVIRONMENT", []))
    limit = WAITING_FACTOR * properties["TIMEOUT"] if "TIMEOUT" in properties else None
    start = time.monotonic()

    try:
        result = subprocess.run(test["command"], cwd=properties.get("WORKING_DIRECTORY"), env=environment,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace",
                                timeout=limit)
    except subprocess.TimeoutExpired as expired:
        output = expired.output.decode(errors="replace") if isinstance(expired.output, bytes) else expired.output or ""
        print(output, end="")
        print(f"{test['name']}: FAILED, still running after {limit:.0f} s")
        return False

    seconds = time.monotonic() - start
    skipped = any(re.search(pattern, result.stdout) for pattern in properties.get("SKIP_REGULAR_EXPRESSION", []))

    if result.returncode != 0:
        print(result.stdout, end="")
        print(f"{test['name']}: FAILED (status {result.returncode}) after {seconds:.0f} s")
        return False

    print(f"{test['name']}: {'skipped' if skipped else 'passed'} in {seconds:.0f} s")
    return True


def threads_from(pid):
    """The threads of a process and of every process below it."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parents.setdefault(int(stat.read().rsplit(")", 1)[1].split()[1]), []).append(int(entry))
            except OSError:
                pass  # ended meanwhile
    processes, threads = [pid], []
    while processes:
        process = processes.pop()
        processes += parents.get(process, [])
        try:
            threads += [int(task) for task in os.listdir(f"/proc/{process}/task")]
        except OSError:
            pass
    return threads


def leave_idle_time(*_):
    for thread in threads_from(os.getpid()):
        try:
            os.sched_setscheduler(thread, os.SCHED_OTHER, os.sched_param(0))
            os.setpriority(os.PRIO_PROCESS, thread, 0)
        except OSError:
            pass  # ended meanwhile


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: in-idle-time.py BUILD_TREE LABEL")

    tree, label = sys.argv[1:]
    # Stopped, it stops the test it runs (subprocess.run kills it on the way out).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    signal.signal(signal.SIGUSR1, leave_idle_time)
    try:
        os.sched_setscheduler(0, os.SCHED_IDLE, os.sched_param(0))
    except OSError:
        os.nice(19)  # where a container refuses the idle class: the lowest priority
    tests = listed(tree, label)

    if not tests:
        print(f"{tree} has no tests labelled {label}")
        return 1

    results = [run(test) for test in tests]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
