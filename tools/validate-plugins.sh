#!/usr/bin/env bash
# The built VST3 and LV2 through pluginval at its strictest, in its default order and with a fixed seed
# for its random values (a failure repeats), when the validator is on this machine. The LV2 is found
# by its URI among the bundles of a home of its own, so the user's own ~/.lv2 is neither read nor
# changed.
set -euo pipefail
build_dir=${1:-build}
pluginval=${2:-../shared/tools/pluginval/pluginval}

if [ ! -x "$pluginval" ]; then
    echo "pluginval: not at $pluginval, nothing validated"
    exit 0
fi

artefacts=$(cd "$build_dir/Velbrook_artefacts/RelWithDebInfo" && pwd)
lv2_uri=$(sed -n 's/^<\(https:[^>]*\)>$/\1/p' "$artefacts/LV2/Velbrook.lv2/manifest.ttl" | head -n 1)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.lv2"
ln -s "$artefacts/LV2/Velbrook.lv2" "$home/.lv2/Velbrook.lv2"

for target in "$artefacts/VST3/Velbrook.vst3" "$lv2_uri"; do
    echo "pluginval: $target"
    HOME="$home" xvfb-run --auto-servernum "$pluginval" --strictness-level 10 --random-seed 0x2a --validate "$target" \
        > "$home/log" 2>&1 || { cat "$home/log"; exit 1; }
    grep -aE "^(SUCCESS|Num plugins found)" "$home/log"
done
