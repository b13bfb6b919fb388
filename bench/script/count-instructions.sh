#!/usr/bin/env bash
# Instructions per operation of each benchmark pair of bench_script, counted by callgrind: unlike times,
# the counts repeat exactly from run to run, also on a busy machine. Only the measured body runs under
# collection (MeasuredLuaLoop, MeasuredRawCalls, MeasuredBridgeCalls), a fixed number of iterations.
# Usage: count-instructions.sh [BENCH]; prints "operation raw bridge ratio", one line per pair.
set -euo pipefail
bench="${1:-build/bin/bench_script}"
iters=20
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
# operation, the raw benchmark it is measured against
pairs=(
    "FreeFunction Raw_FreeFunction"
    "MemberCall Raw_MemberCall"
    "FieldRead Raw_FieldRead"
    "FieldWrite Raw_FieldWrite"
    "ObjectReturn RawCache_ObjectReturn"
    "ValueReturn Raw_ValueReturn"
    "CallFromCpp Raw_CallFromCpp"
)
count() {  # count BENCHMARK FUNCTION: instructions per operation
    KESTREL_BENCH_ITERATIONS=$iters valgrind --tool=callgrind --callgrind-out-file="$out/$1" \
        --toggle-collect="$2" "$bench" --benchmark_filter="^$1(/|\$)" >/dev/null 2>&1
    local ir
    ir="$(callgrind_annotate "$out/$1" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')"
    awk -v ir="$ir" -v it="$iters" 'BEGIN { printf "%.1f", ir / (it * 1000) }'
}
printf '%-16s %12s %12s %8s\n' operation raw bridge ratio
for pair in "${pairs[@]}"; do
    read -r name raw <<<"$pair"
    case "$name" in
        CallFromCpp) raw_fn='*MeasuredRawCalls*'; bridge_fn='*MeasuredBridgeCalls*' ;;
        *) raw_fn='*MeasuredLuaLoop*'; bridge_fn='*MeasuredLuaLoop*' ;;
    esac
    r="$(count "$raw" "$raw_fn")"
    b="$(count "Bridge_$name" "$bridge_fn")"
    awk -v n="$name" -v r="$r" -v b="$b" 'BEGIN { printf "%-16s %12s %12s %8.3f\n", n, r, b, b / r }'
done
