#!/usr/bin/env bash
# With no editor, an instance costs its audio and nothing else. jalv (no user interface) hosts the
# LV2 on a dummy JACK server; over a few seconds every thread of jalv but the audio thread (the
# busiest, always) together may run at most 0.1 % of a core. jalv's own threads sleep while idle,
# so what runs is the plug-in's.
# Usage: jalv-idle-cost-test.sh LV2_BUNDLE_DIR URI
set -euo pipefail
bundle=$1
uri=$2
settle_seconds=7 # the framework's parameter timer winds down to its idle pace
measured_seconds=5

work=$(mktemp -d)
export HOME=$work
export LV2_PATH=$(dirname "$bundle")
# One name for every run: JACK frees a dead server's registry entry only when a server of the same
# name starts, and its registry holds eight.
export JACK_DEFAULT_SERVER=velbrook-idle-test
export JACK_NO_AUDIO_RESERVATION=1
pids=()
cleanup() {
    exec 7>&- 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
pids+=($!)
sleep 1

# The console host reads commands from its input: an open, empty pipe keeps it running.
mkfifo "$work/commands"
jalv -n velbrook-idle "$uri" < "$work/commands" > "$work/jalv.log" 2>&1 &
jalv=$!
pids+=($jalv)
exec 7> "$work/commands"
sleep "$settle_seconds"
kill -0 "$jalv" 2>/dev/null || { cat "$work/jalv.log"; echo "FAIL: jalv did not run"; exit 1; }

# Nanoseconds each thread has run, from the scheduler's own count.
run_times() { for task in /proc/"$jalv"/task/*; do echo "$(basename "$task") $(cut -d' ' -f1 "$task/schedstat")"; done | sort; }
before=$(run_times)
sleep "$measured_seconds"
after=$(run_times)

join <(echo "$before") <(echo "$after") | awk -v seconds="$measured_seconds" '
    { ran[$1] = $3 - $2; if (ran[$1] > busiest) { busiest = ran[$1]; audio = $1 } }
    END {
        for (thread in ran) if (thread != audio) beside += ran[thread]
        share = 100 * beside / (seconds * 1e9)
        printf "audio thread %.2f %% of a core, all other threads %.3f %%\n", 100 * busiest / (seconds * 1e9), share
        if (share > 0.1) { print "FAIL: more than 0.1 % of a core beside the audio thread"; exit 1 }
    }'
