#!/usr/bin/env bash
# Runs a command with a /dev/shm of its own, for the tests that start a JACK
# server. JACK keeps its register of servers there (eight places), with each
# server's socket and semaphores. A server that dies without cleaning up (a
# test killed at its time limit, say) keeps its place for good, and once all
# eight are taken no server starts on the machine any more: jackd says "Too
# many servers already active". In a tmpfs of their own the tests' servers
# neither fill the machine's register nor find it full, and never see a
# user's server; the tmpfs goes with the last of their processes.
#
# As root a mount namespace is enough; an ordinary user needs a user
# namespace around it. In a chroot the namespace cannot make every mount
# private, as it does elsewhere: there /dev/shm alone is made private before
# the tmpfs goes over it, so that nothing reaches the machine's. Where no
# namespace is allowed (an ordinary user's, in a chroot), the command runs
# with the machine's /dev/shm, and says so.
#
#   in-own-dev-shm.sh COMMAND [ARG...]
set -u
mount_own='mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$@"'
namespaces=(--mount)
((EUID == 0)) || namespaces=(--user --map-root-user --mount)

anywhere() { exec unshare "${namespaces[@]}" sh -c "$mount_own" _ "$@"; }
in_a_chroot() { exec unshare "${namespaces[@]}" --propagation unchanged sh -c "mount --make-private /dev/shm && $mount_own" _ "$@"; }

# Each way is tried first with a command that does nothing, so that the
# test itself runs once.
for way in anywhere in_a_chroot; do
    ($way true) 2>/dev/null && $way "$@"
done
echo "note: no /dev/shm of its own here (no mount namespace allowed); JACK's register is the machine's"
exec "$@"
