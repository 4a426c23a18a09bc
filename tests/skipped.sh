#!/bin/sh
# A test that cannot run in this configuration or on this machine: says why
# and ends with the status CTest counts as skipped.
#
#   skipped.sh REASON
echo "skipped: $1"
exit 77
