"""Waits for ports in a JACK graph as one client of its own, which joins the
graph once and stays in it: the server tells it of every port registered
(JACK's port-registration callback), so it asks the server only when a port
comes, never on a timer of new clients. libjack can hang a client for good
when it closes just as another client comes or goes; a client that joins
before the programs under test start and leaves after they end cannot meet
them so.

It says "joined" once in the graph. Then each line it reads is a command:
- COUNT REGEX: once at least COUNT ports match REGEX (a JACK port-name
  pattern), it answers with their names on one line, or after SECONDS (the
  command line's first argument, by default 60) with "timeout" and what
  matched;
- connect SOURCE DESTINATION: it connects the two ports and answers
  "connected", or "not connected" and JACK's error number.
It leaves the graph at the end of its input.

    python3 jackwait.py [SECONDS] <commands
"""
import ctypes
import sys
import threading
import time

JACK_NO_START_SERVER = 0x01

jack = ctypes.CDLL("libjack.so.0")
jack.jack_client_open.restype = ctypes.c_void_p
jack.jack_get_ports.restype = ctypes.POINTER(ctypes.c_char_p)
jack.jack_get_ports.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong]
jack.jack_free.argtypes = [ctypes.c_void_p]
jack.jack_activate.argtypes = [ctypes.c_void_p]
jack.jack_client_close.argtypes = [ctypes.c_void_p]
jack.jack_connect.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
registration = ctypes.CFUNCTYPE(None, ctypes.c_uint32, ctypes.c_int, ctypes.c_void_p)
jack.jack_set_port_registration_callback.argtypes = [ctypes.c_void_p, registration, ctypes.c_void_p]

changed = threading.Condition()
registrations = 0


@registration
def port_registered(_port, _registered, _argument):
    # On libjack's notification thread, which must not ask the server
    # anything: the waiting thread does.
    global registrations
    with changed:
        registrations += 1
        changed.notify_all()


def ports(client, pattern):
    found = jack.jack_get_ports(client, pattern.encode(), None, 0)
    if not found:
        return []
    names = []
    index = 0
    while found[index] is not None:
        names.append(found[index].decode())
        index += 1
    jack.jack_free(ctypes.cast(found, ctypes.c_void_p))
    return names


def wait_for_ports(client, count, pattern, seconds):
    """The ports matching the pattern once there are at least `count`, or
    those there are after the time. The server is asked outside the lock,
    which the notification thread takes while the server waits on it."""
    end = time.monotonic() + seconds
    while True:
        with changed:
            seen = registrations
        found = ports(client, pattern)
        remaining = end - time.monotonic()
        if len(found) >= count or remaining <= 0:
            return found
        with changed:
            changed.wait_for(lambda: registrations != seen, remaining)


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 60.0
    status = ctypes.c_int(0)
    client = jack.jack_client_open(b"tarnwick-test-jackwait", JACK_NO_START_SERVER, ctypes.byref(status))
    if not client:
        print(f"no JACK server (status {status.value:#x})", flush=True)
        return 1
    if jack.jack_set_port_registration_callback(client, port_registered, None) != 0 or jack.jack_activate(client) != 0:
        print("the JACK server refused the client", flush=True)
        jack.jack_client_close(client)
        return 1
    print("joined", flush=True)

    for line in sys.stdin:
        if not line.strip():
            continue
        first, _, rest = line.strip().partition(" ")
        if first == "connect":
            source, destination = rest.split()
            error = jack.jack_connect(client, source.encode(), destination.encode())
            print("connected" if error == 0 else f"not connected ({error})", flush=True)
            continue
        found = wait_for_ports(client, int(first), rest.strip(), seconds)
        answer = " ".join(found)
        print(answer if len(found) >= int(first) else f"timeout: {answer}", flush=True)

    jack.jack_client_close(client)
    return 0


if __name__ == "__main__":
    sys.exit(main())
