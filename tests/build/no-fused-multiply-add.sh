#!/usr/bin/env bash
# No multiply and add is fused in the plug-in's own signal code, on any
# architecture: ahead of the degrader's rounding every operation must round
# as written (the build compiles with -ffp-contract=off, which GCC in its
# GNU modes and clang on ARM do not default to). The disassembly of the
# signal code's object files must hold no fused instruction (x86's
# vfmadd..., ARM's fmadd, fmla, ...). To show that the search finds them, a
# line of C++ compiled with contraction allowed must hold one.
#
#   no-fused-multiply-add.sh CXX OBJDUMP OBJECT[;OBJECT...]
set -uo pipefail
compiler=$1 objdump=$2
shift 2
fused='\b(v?f(n?m(add|sub)|ml[as])[a-z0-9.]*)\b'
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The search finds what contraction makes.
echo 'float fused (float a, float b, float c) { return a * b + c; }' >"$scratch/fused.cpp"
extra=()
[[ $("$compiler" -dumpmachine) == x86_64* ]] && extra=(-mfma)
"$compiler" -O2 -ffp-contract=fast "${extra[@]}" -c "$scratch/fused.cpp" -o "$scratch/fused.o" || exit 1
# (read whole first: grep -q leaving early would end the disassembler by SIGPIPE)
control=$("$objdump" -d "$scratch/fused.o")
grep -qE "$fused" <<<"$control" || { echo "FAIL: the search misses the fused instruction of $compiler"; exit 1; }

failures=0
checked=0
objects=()
for argument in "$@"; do # CTest hands a list of objects as one argument
    IFS=';' read -ra listed <<<"$argument"
    objects+=("${listed[@]}")
done
for object in "${objects[@]}"; do
    [[ $object == */plugin/dsp/* || $object == */PluginProcessor.cpp.o ]] || continue
    checked=$((checked + 1))
    found=$("$objdump" -d --no-show-raw-insn "$object" | grep -E "$fused" | head -3)
    if [[ -n $found ]]; then
        echo "FAIL: $object holds fused multiply-adds:"
        echo "$found"
        failures=$((failures + 1))
    fi
done

((checked > 0)) || { echo "FAIL: no signal code among the objects"; exit 1; }
echo "$checked object files of the signal code ($("$compiler" -dumpmachine)): no fused multiply-add"
exit $((failures > 0))
