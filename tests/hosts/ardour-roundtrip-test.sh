#!/usr/bin/env bash
# Ardour 7, headless on its dummy backend, with a private home: a session with the built VST3 on a
# stereo track, a few parameters set and the transport rolled, saved, reopened in a new process;
# every parameter must read as it was saved.
set -euo pipefail
vst3=$(realpath "$1")
script="$(cd "$(dirname "$0")" && pwd)/ardour-session.lua"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME
mkdir -p "$HOME/.config/ardour7" "$HOME/.vst3"
ln -s "$vst3" "$HOME/.vst3/Velbrook.vst3"
# Ardour hides its dummy backend unless told otherwise.
cat > "$HOME/.config/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
XML

# The session tool finds only VST3 plug-ins the scanner has put in its cache.
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/Velbrook.vst3" > "$work/scan" 2>&1 \
    || { cat "$work/scan"; exit 1; }

run() {
    local mode=$1
    (cd "$work" && timeout 120 ardour7-lua "$script" "$mode" "$work/session") > "$work/$mode.log" 2>&1 \
        || { echo "ardour7-lua $mode failed:"; tail -20 "$work/$mode.log"; exit 1; }
    grep '^param ' "$work/$mode.log" > "$work/$mode.params" || true
}
run create
run reopen

count=$(wc -l < "$work/create.params")
# 208 parameters and the wrapper's bypass.
[[ $count -eq 209 ]] || { echo "Ardour lists $count parameters"; exit 1; }
diff "$work/create.params" "$work/reopen.params" || { echo "the reopened session differs"; exit 1; }
echo "Ardour kept all $count parameters across the reload"
