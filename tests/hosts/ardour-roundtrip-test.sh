#!/usr/bin/env bash
# Ardour 7, headless on its dummy backend, with a private home: a session with the built plug-in on
# a stereo track, a few parameters set and the transport rolled, saved, reopened in a new process.
#   ardour-roundtrip-test.sh VST3 BUNDLE        every parameter must read as it was saved
#   ardour-roundtrip-test.sh LV2 BUNDLE URI RENDER
# Ardour 7 shows no controls for the LV2 (its parameters are patch properties), so its settings
# arrive as a user preset made from a state the render tool saved; the state Ardour keeps after the
# reopen must be that state, byte for byte.
set -euo pipefail
format=$1 bundle=$(realpath "$2")
script="$(cd "$(dirname "$0")" && pwd)/ardour-session.lua"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME LV2_PATH
mkdir -p "$HOME/.config/ardour7"
# Ardour hides its dummy backend unless told otherwise.
cat > "$HOME/.config/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
XML

# The framework's form of a state in LV2 (MemoryBlock::toBase64Encoding): the size, a dot, then
# six bits a character, lowest bits first, from its own alphabet.
juce_base64() {
    perl -e 'local $/; my $data = <STDIN>;
        my @alphabet = split //, ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
        my $bits = unpack ("b*", $data);
        my $text = length ($data) . ".";
        for (my $i = 0; $i < length $bits; $i += 6) {
            my $chunk = substr ($bits, $i, 6);
            $chunk .= "0" x (6 - length $chunk);
            $text .= $alphabet[oct ("0b" . reverse $chunk)];
        }
        print $text;'
}

case $format in
    VST3)
        mkdir -p "$HOME/.vst3"
        ln -s "$bundle" "$HOME/.vst3/Velbrook.vst3"
        # The session tool finds only VST3 plug-ins the scanner has put in its cache.
        LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/Velbrook.vst3" \
            > "$work/scan" 2>&1 || { cat "$work/scan"; exit 1; }
        ;;
    LV2)
        uri=$3 render=$4
        mkdir -p "$HOME/.lv2/velbrook-roundtrip.lv2"
        ln -s "$bundle" "$HOME/.lv2/Velbrook.lv2"
        "$render" demo "$work/render.wav" --set cutoff=800 --set "filterType=High Cut" --set mix=0.4 --set grEnable=1 \
            --save-state "$work/settings.state" > /dev/null
        juce_base64 < "$work/settings.state" > "$work/settings.lv2state"
        cat > "$HOME/.lv2/velbrook-roundtrip.lv2/manifest.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
<round-trip.ttl> a pset:Preset ; lv2:appliesTo <$uri> ; rdfs:seeAlso <round-trip.ttl> .
TTL
        cat > "$HOME/.lv2/velbrook-roundtrip.lv2/round-trip.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
<> a pset:Preset ; lv2:appliesTo <$uri> ; rdfs:label "Velbrook round trip" ;
   state:state [ <$uri:StateString> "$(cat "$work/settings.lv2state")" ] .
TTL
        ;;
    *) echo "usage: $0 VST3 BUNDLE | LV2 BUNDLE URI RENDER" >&2; exit 2 ;;
esac

run() {
    local mode=$1
    # Closing a reopened LV2 session has been seen to hang: every run is bounded.
    (cd "$work" && timeout 120 ardour7-lua "$script" "$mode" "$work/session" "$format" "${uri:-}") > "$work/$mode.log" 2>&1 \
        || { echo "ardour7-lua $mode failed:"; tail -20 "$work/$mode.log"; exit 1; }
    grep '^param ' "$work/$mode.log" > "$work/$mode.params" || true
}

# The state Ardour last saved for the insert, as the session file names it.
saved_lv2_state() {
    local dir
    dir=$(grep -o 'state-dir="[^"]*"' "$work/session/velbrook.ardour" | head -1 | cut -d'"' -f2)
    [[ -n $dir ]] || { echo "the session names no LV2 state" >&2; exit 1; }
    grep -o 'StateString> "[^"]*"' "$work/session/plugins/"*/"$dir/state.ttl" | cut -d'"' -f2
}

run create
if [[ $format == LV2 ]]; then
    [[ $(saved_lv2_state) == "$(cat "$work/settings.lv2state")" ]] || { echo "Ardour saved another state than the preset's"; exit 1; }
fi
run reopen

if [[ $format == VST3 ]]; then
    count=$(wc -l < "$work/create.params")
    # 208 parameters and the wrapper's bypass.
    [[ $count -eq 209 ]] || { echo "Ardour lists $count parameters"; exit 1; }
    diff "$work/create.params" "$work/reopen.params" || { echo "the reopened session differs"; exit 1; }
    echo "Ardour kept all $count parameters across the reload"
else
    [[ $(saved_lv2_state) == "$(cat "$work/settings.lv2state")" ]] || { echo "the reopened session saved another state"; exit 1; }
    echo "Ardour kept the LV2's state across the reload ($(wc -c < "$work/settings.state") bytes)"
fi
