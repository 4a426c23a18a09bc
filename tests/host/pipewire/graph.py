#!/usr/bin/env python3
"""What pipewire-runs-the-lv2.sh waits for in the PipeWire graph and reads
from its recording, each printed on one line.

Waits look again every 50 ms until what they wait for holds, and end with
status 1 and what they saw after SECONDS, a bound on a failure:

    graph.py node NAME PORTS STATE SECONDS
        a node of that node.name with PORTS ports, in STATE (or any): its id
    graph.py links FROM TO COUNT SECONDS
        COUNT active links from node FROM to node TO
    graph.py param NODE NAME VALUE SECONDS
        the node's Props with the control NAME at VALUE
    graph.py recorded RECORDING FRAMES SECONDS
        a recording of FRAMES frames at least: how many it holds
    graph.py tail RECORDING LOOP SECONDS
        a recording whose channels 3 and 4 hold the LOOP's last frames

A recording is what the daemon's pipe sink writes: 4 channels of 32-bit
floats, interleaved, with no header.

    graph.py drain FIFO RECORDING
        copies the pipe sink's FIFO to the recording as it comes, until
        ended by a signal; the recording is there once the FIFO is open.
        RECORDING.fill says how full the FIFO came to be (the most one read
        took from it) and how much it holds

Files, and a process:

    graph.py to-float IN.wav OUT.wav [BLOCK]
        the same samples as 32-bit floats (what pw-play then plays as
        read); with BLOCK, followed by silence to a whole number of blocks
        and one block more
    graph.py split RECORDING GIVEN.wav MADE.wav LOOP BLOCK
        the plug-in's input (channels 3 and 4) and output (1 and 2) as two
        stereo files; how many frames, and where the loop is in the input
        (see trace)
    graph.py landing MADE.wav RENDERED.wav BLOCK
        the first frame where the two differ by more than 1e-6, and the
        start of the block that holds it; "none" where they do not
    graph.py difference A.wav B.wav FIRST END
        the largest sample difference in frames FIRST to END
    graph.py realtime PID
        "with" where a thread of the process runs with real-time
        scheduling (SCHED_FIFO or SCHED_RR), else "without"
"""
import array
import fcntl
import json
import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from media import read_wav  # noqa: E402

LIMIT = 1e-6


def dump():
    """pw-dump's objects, or none while the daemon does not answer."""
    try:
        done = subprocess.run(["pw-dump"], capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        return []
    if done.returncode != 0:
        return []
    try:
        return json.loads(done.stdout)
    except ValueError:
        return []


def nodes_named(objects, name):
    return [o for o in objects if o.get("type") == "PipeWire:Interface:Node"
            and (o.get("info") or {}).get("props", {}).get("node.name") == name]


def wait(seconds, look):
    """look() until it gives (True, line); at the bound, its last line."""
    deadline = time.monotonic() + float(seconds)
    while True:
        held, line = look()
        if held:
            print(line)
            return 0
        if time.monotonic() > deadline:
            print(f"after {seconds} s: {line}")
            return 1
        time.sleep(0.05)


def node(name, ports, state, seconds):
    def look():
        objects = dump()
        found = nodes_named(objects, name)
        if not found:
            return False, f"no node {name}"
        n = found[0]
        count = sum(1 for o in objects if o.get("type") == "PipeWire:Interface:Port"
                    and o.get("info", {}).get("props", {}).get("node.id") == n["id"])
        now = n["info"].get("state")
        held = count >= int(ports) and state in ("any", now)
        return held, str(n["id"]) if held else f"node {name} ({n['id']}) {now} with {count} ports"
    return wait(seconds, look)


def links(source, target, count, seconds):
    def look():
        objects = dump()
        ids = [nodes_named(objects, name) for name in (source, target)]
        if not all(ids):
            return False, f"no node {source} or {target}"
        source_id, target_id = ids[0][0]["id"], ids[1][0]["id"]
        states = [o["info"].get("state") for o in objects if o.get("type") == "PipeWire:Interface:Link"
                  and o["info"].get("output-node-id") == source_id and o["info"].get("input-node-id") == target_id]
        return states.count("active") >= int(count), f"links from {source} to {target}: {states}"
    return wait(seconds, look)


def param(name, control, value, seconds):
    def look():
        found = nodes_named(dump(), name)
        if not found:
            return False, f"no node {name}"
        for props in found[0]["info"].get("params", {}).get("Props", []):
            values = props.get("params", [])
            for key, now in zip(values[0::2], values[1::2]):
                if key == control:
                    return abs(float(now) - float(value)) < LIMIT, f"{control} {now}"
        return False, f"no control {control} in the Props of {name}"
    return wait(seconds, look)


def recording_so_far(path):
    """The samples of a recording, up to its last whole frame (none where
    there is no recording yet)."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return None
    samples = array.array("f")
    samples.frombytes(data[:len(data) // 16 * 16])
    return samples


def recorded(path, frames, seconds):
    def look():
        samples = recording_so_far(path)
        if samples is None:
            return False, "no recording"
        return len(samples) // 4 >= int(frames), f"{len(samples) // 4}"
    return wait(seconds, look)


def drain(fifo, path):
    source = os.open(fifo, os.O_RDONLY)
    try:
        # A pipe holds 64 KiB, 85 ms of the recording; 1 MiB (Linux's
        # limit for a user, unless raised) lets this wait longer for the
        # processor on a busy machine.
        fcntl.fcntl(source, 1031, 1 << 20)  # F_SETPIPE_SZ
    except OSError:
        pass
    size = fcntl.fcntl(source, 1032)  # F_GETPIPE_SZ
    most = 0
    target = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    while True:
        data = os.read(source, size)
        if not data:
            return 0
        if len(data) > most:
            most = len(data)
            with open(path + ".fill", "w") as f:
                f.write(f"{most} {size}\n")
        while data:
            data = data[os.write(target, data):]


def interleave(left, right):
    both = array.array("f", bytes(8 * len(left)))
    both[0::2], both[1::2] = array.array("f", left), array.array("f", right)
    return both


def tail(path, loop, seconds):
    _, (left, right) = read_wav(loop)
    last = interleave(left[-256:], right[-256:]).tobytes()

    def look():
        samples = recording_so_far(path) or array.array("f")
        given = interleave(samples[2::4], samples[3::4]).tobytes()
        at = given.find(last)
        while at >= 0 and at % 8:
            at = given.find(last, at + 1)
        return at >= 0, f"{len(samples) // 4} frames, the loop's end {'at frame %d' % (at // 8) if at >= 0 else 'not in them'}"
    return wait(seconds, look)


def realtime(pid):
    policies = set()
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        policies.add(int(fields[38]))  # the stat file's 41st field
    print("with" if policies & {1, 2} else "without")
    return 0


def write_wav(path, rate, channels):
    data = interleave(*channels).tobytes()
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 3, 2, rate, rate * 8, 8, 32))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def to_float(source, target, block=None):
    rate, channels = read_wav(source)
    if block is not None:
        silence = [0.0] * (-len(channels[0]) % int(block) + int(block))
        channels = [c + silence for c in channels]
    write_wav(target, rate, channels)
    return 0


def split(path, given, made, loop, block):
    samples = recording_so_far(path)
    channels = [list(samples[c::4]) for c in range(4)]
    write_wav(given, 48000, channels[2:4])
    write_wav(made, 48000, channels[0:2])
    print(" ".join(str(part) for part in [len(channels[0])] + trace(channels[2:4], loop, int(block))))
    return 0


def trace(given, loop, block):
    """Where the loop is in the plug-in's input, block by block, by its left
    channel (linked first): the first frame that holds it, the frames of
    whole blocks of silence within it (pw-play late to a cycle), and the
    frames where it jumps ahead by whole blocks (blocks that the plug-in
    got but the recording lacks, or that never reached the plug-in), each
    list joined by commas ("-" for none)."""
    _, (loop_left, _) = read_wav(loop)
    left = given[0]
    start = next((i for i in range(len(left)) if left[i]), None)
    if start is None:
        return ["none", "-", "-"]
    silent, ahead = [], []
    at, frame = 0, start
    while at < len(loop_left) and frame < len(left):
        got = left[frame:frame + block]
        size = min(block, len(loop_left) - at, len(got))
        if got[:size] == loop_left[at:at + size]:
            at += size
        elif not any(got):
            silent.append(str(frame))
        else:
            jump = next((j for j in range(at + block, len(loop_left), block)
                         if got[:size] == loop_left[j:j + size]), None)
            if jump is None:
                ahead.append(f"{frame}(not the loop)")
                break
            ahead.append(str(frame))
            at = jump + size
        frame += block
    if at < len(loop_left):
        ahead.append(f"{frame}(the loop's end missing)")
    return [start, ",".join(silent) or "-", ",".join(ahead) or "-"]


def landing(made, rendered, block):
    _, a = read_wav(made)
    _, b = read_wav(rendered)
    length = min(len(a[0]), len(b[0]))
    first = next((i for i in range(length) if abs(a[0][i] - b[0][i]) > LIMIT or abs(a[1][i] - b[1][i]) > LIMIT), None)
    print("none" if first is None else f"{first} {first // int(block) * int(block)}")
    return 0


def difference(first_file, second_file, first, end):
    _, a = read_wav(first_file)
    _, b = read_wav(second_file)
    end = min(int(end), len(a[0]), len(b[0]))
    print(max((abs(x[i] - y[i]) for x, y in zip(a, b) for i in range(int(first), end)), default=0.0))
    return 0


if __name__ == "__main__":
    commands = {"node": node, "links": links, "param": param, "recorded": recorded, "tail": tail, "drain": drain,
                "realtime": realtime, "to-float": to_float, "split": split, "landing": landing, "difference": difference}
    if len(sys.argv) < 2 or sys.argv[1] not in commands:
        sys.exit(__doc__)
    sys.exit(commands[sys.argv[1]](*sys.argv[2:]))
