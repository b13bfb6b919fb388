#!/usr/bin/env bash
# Instructions per operation of each benchmark pair of bench_script, counted by callgrind: unlike times,
# the counts repeat exactly from run to run, also on a busy machine. Usage: count-instructions.sh [BENCH]
set -euo pipefail
bench="${1:-build/bin/bench_script}"
iters=20
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
printf '%-16s %12s %12s %8s\n' operation raw bridge ratio
for name in FreeFunction MemberCall FieldReadWrite ObjectReturn ValueReturn CallFromCpp; do
    case "$name" in
        CallFromCpp) raw_fn='*MeasuredRawCalls*'; bridge_fn='*MeasuredBridgeCalls*' ;;
        *) raw_fn='*MeasuredLuaLoop*'; bridge_fn='*MeasuredLuaLoop*' ;;
    esac
    declare -A per=()
    for side in Raw Bridge; do
        fn="$raw_fn"; [ "$side" = Bridge ] && fn="$bridge_fn"
        KESTREL_BENCH_ITERATIONS=$iters valgrind --tool=callgrind --callgrind-out-file="$out/$side" \
            --toggle-collect="$fn" "$bench" --benchmark_filter="^${side}_${name}(/|\$)" >/dev/null 2>&1
        ir="$(callgrind_annotate "$out/$side" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')"
        per[$side]="$(awk -v ir="$ir" -v it="$iters" 'BEGIN { printf "%.1f", ir / (it * 1000) }')"
    done
    awk -v n="$name" -v r="${per[Raw]}" -v b="${per[Bridge]}" 'BEGIN { printf "%-16s %12s %12s %8.3f\n", n, r, b, b / r }'
done
