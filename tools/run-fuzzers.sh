#!/usr/bin/env bash
# Runs each fuzz target of a libFuzzer build for a while, one after another, starting from the
# seed corpus in the repository and from what earlier runs found (kept in a scratch folder outside
# the repository). Prints each target's executions per second and coverage; a crash stops nothing
# but makes the script fail, with the input kept beside the target's scratch corpus.
#   tools/run-fuzzers.sh BUILD_FUZZ_DIR SECONDS SCRATCH_DIR TARGET...
# FUZZ_SEED and FUZZ_RUNS (both optional) make a run repeatable: the same seed and number of inputs
# from the same corpus explore the same inputs, whatever the machine's speed; SECONDS stays the cap.
set -uo pipefail
bin_dir=$1 seconds=$2 scratch=$3
shift 3
corpus_root="$(cd "$(dirname "$0")/.." && pwd)/tests/fuzz/corpus"

failed=0
printf '%-18s %10s %8s %8s %8s  %s\n' target 'exec/s' cov ft corpus finds
for target in "$@"; do
    work="$scratch/$target"
    mkdir -p "$work/corpus" "$work/crashes"
    log="$work/last-run.log"
    repeatable=()
    [ -n "${FUZZ_SEED:-}" ] && repeatable+=("-seed=$FUZZ_SEED")
    [ -n "${FUZZ_RUNS:-}" ] && repeatable+=("-runs=$FUZZ_RUNS")
    # Leaks are the frameworks' singletons at exit, not findings.
    ASAN_OPTIONS=detect_leaks=0 nice "$bin_dir/velbrook-fuzz-$target" -max_total_time="$seconds" "${repeatable[@]}" \
        -print_final_stats=1 -detect_leaks=0 \
        -rss_limit_mb=4096 -timeout=10 -artifact_prefix="$work/crashes/" \
        "$work/corpus" "$corpus_root/$target" > "$log" 2>&1
    status=$?
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
    execs=$(grep -Eo 'stat::average_exec_per_sec: *[0-9]+' "$log" | grep -Eo '[0-9]+$' | head -n 1)
    cov=$(grep -Eo 'cov: [0-9]+' <<< "$last" | grep -Eo '[0-9]+')
    ft=$(grep -Eo 'ft: [0-9]+' <<< "$last" | grep -Eo '[0-9]+')
    corpus=$(grep -Eo 'corp: [0-9]+' <<< "$last" | grep -Eo '[0-9]+')
    finds=$(find "$work/crashes" -type f | wc -l)
    printf '%-18s %10s %8s %8s %8s  %s\n' "$target" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corpus:-?}" "$finds"
    if [ "$status" -ne 0 ] || [ "$finds" -gt 0 ]; then
        failed=1
        echo "  $target: see $log and $work/crashes/ (keep a fixed crash in tests/fuzz/crashes/$target/)"
    fi
done
exit $failed
