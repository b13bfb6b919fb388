#!/usr/bin/env bash
# Instructions per operation of each pair of a figure and its reference, counted by callgrind: unlike
# times, the counts do not depend on the machine's load (they move only by steps of about 9 instructions
# between runs, with the seed of Lua's string hashes). Only the measured body runs
# under collection (MeasuredLuaLoop, MeasuredRawCalls, MeasuredBridgeCalls of bench_script;
# MeasuredFrame, MeasuredLoop, MeasuredCalls, MeasuredBatchedCalls of bench_frame), a fixed number of iterations.
# Usage: count-instructions.sh [BIN_DIR]; prints "operation raw figure ratio", one line per pair.
set -euo pipefail
bin="${1:-build/bin}"
iters=20
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
# operation | program | reference benchmark, its measured function | figure benchmark, its function | operations
# per iteration
pairs=(
    "FreeFunction script Raw_FreeFunction MeasuredLuaLoop Bridge_FreeFunction MeasuredLuaLoop 1000"
    "MemberCall script Raw_MemberCall MeasuredLuaLoop Bridge_MemberCall MeasuredLuaLoop 1000"
    "FieldRead script Raw_FieldRead MeasuredLuaLoop Bridge_FieldRead MeasuredLuaLoop 1000"
    "FieldWrite script Raw_FieldWrite MeasuredLuaLoop Bridge_FieldWrite MeasuredLuaLoop 1000"
    "DeclaredFieldRead script Raw_FieldRead MeasuredLuaLoop Declared_FieldRead MeasuredLuaLoop 1000"
    "DeclaredFieldWrite script Raw_FieldWrite MeasuredLuaLoop Declared_FieldWrite MeasuredLuaLoop 1000"
    "ObjectReturn script RawCache_ObjectReturn MeasuredLuaLoop Bridge_ObjectReturn MeasuredLuaLoop 1000"
    "ValueReturn script Raw_ValueReturn MeasuredLuaLoop Bridge_ValueReturn MeasuredLuaLoop 1000"
    "CallFromCpp script Raw_CallFromCpp MeasuredRawCalls Bridge_CallFromCpp MeasuredBridgeCalls 1000"
    "ScriptBehaviours frame BM_PlainLuaLoop MeasuredLoop BM_FrameScriptBehaviours MeasuredFrame 10000"
    "BehaviourUpdates frame BM_PlainLuaLoop MeasuredLoop BM_FrameBehaviourUpdates MeasuredFrame 10000"
    "TweenSetters frame BM_PlainLuaLoop MeasuredLoop BM_FrameTweenSetters MeasuredFrame 10000"
    "RoutineCallbacks frame BM_PlainLuaLoop MeasuredLoop BM_FrameRoutineCallbacks MeasuredFrame 10000"
    "TweenUpdateCallbacks frame BM_PlainLuaLoop MeasuredLoop BM_FrameTweenUpdateCallbacks MeasuredFrame 10000"
    "ProtectedCalls frame BM_PlainLuaLoop MeasuredLoop BM_PlainProtectedCalls MeasuredCalls 10000"
    "BehaviourUpdatesVsCalls frame BM_PlainProtectedCalls MeasuredCalls BM_FrameBehaviourUpdates MeasuredFrame 10000"
    "RoutineCallbacksVsCalls frame BM_PlainProtectedCalls MeasuredCalls BM_FrameRoutineCallbacks MeasuredFrame 10000"
    "CallsInOneProtectedCall frame BM_PlainLuaLoop MeasuredLoop BM_PlainCallsInOneProtectedCall MeasuredBatchedCalls 10000"
)
declare -A counted=()
count() {  # count PROGRAM BENCHMARK FUNCTION OPS: instructions per operation (each benchmark counted once)
    local key="$1/$2"
    if [ -z "${counted[$key]:-}" ]; then
        local file="$out/${1}_$2"
        KESTREL_BENCH_ITERATIONS=$iters valgrind --tool=callgrind --callgrind-out-file="$file" \
            --toggle-collect="*$3*" "$bin/bench_$1" --benchmark_filter="^$2(/|\$)" >/dev/null 2>&1
        local ir
        ir="$(callgrind_annotate "$file" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')"
        counted[$key]="$(awk -v ir="$ir" -v it="$iters" -v ops="$4" 'BEGIN { printf "%.1f", ir / (it * ops) }')"
    fi
    printf '%s' "${counted[$key]}"
}
printf '%-24s %12s %12s %8s\n' operation raw figure ratio
for pair in "${pairs[@]}"; do
    read -r name program raw rawFn figure figureFn ops <<<"$pair"
    [ -x "$bin/bench_$program" ] || continue
    count "$program" "$raw" "$rawFn" "$ops" >/dev/null
    count "$program" "$figure" "$figureFn" "$ops" >/dev/null
    r="$(count "$program" "$raw" "$rawFn" "$ops")"
    f="$(count "$program" "$figure" "$figureFn" "$ops")"
    awk -v n="$name" -v r="$r" -v f="$f" 'BEGIN { printf "%-24s %12s %12s %8.3f\n", n, r, f, f / r }'
done
