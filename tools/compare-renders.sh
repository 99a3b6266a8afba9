#!/usr/bin/env bash
# Renders the demo through two builds of the render tool in the same configurations and compares the
# files byte for byte: the check for a change to the engine that must not change its output (a
# faster path for the same arithmetic). Build the reference from the commit before the change, e.g.
#
#     git worktree add /tmp/reference HEAD~1 && make -C /tmp/reference build
#     tools/compare-renders.sh /tmp/reference/build/tools/render/velbrook-render build/tools/render/velbrook-render
#
# Covers every filter model at each oversampling factor, plain and with everything moving, odd and
# extreme block sizes, crackle, the rate reduction on either side of the band, the mix and volume
# modulated, and a few of the dearest factory presets.
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 <reference velbrook-render> <velbrook-render under test>" >&2
    exit 2
fi
reference=$1
candidate=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

everything=(--set ndEnable=1 --set otEnable=1 --set otMix=1 --set grEnable=1 --set lfoToCutoff=0.5
            --set lfo2ToReso=0.3 --set envToCutoff=0.4 --set filterSlope=1 --set resonance=4
            --set filterDrive=0.7 --set fbAmount=0.3)
configurations=()
for oversampling in 0 1 2; do
    for model in 0 1 2; do
        configurations+=("--oversampling $oversampling --set filterChar=$model")
        configurations+=("--oversampling $oversampling --set filterChar=$model ${everything[*]}")
    done
done
configurations+=(
    "--block 1"
    "--block 37 --set filterChar=1 --set width=0.7 ${everything[*]}"
    "--block 4096 --set filterChar=2 ${everything[*]}"
    "--set noiseModel=1 --set noiseCrackleType=2 --set noiseInject=3 --set amount=1"
    "--set noiseSrHz=3000 --set noiseType=1 --set noiseInject=2 --set filterType=0"
    "--set noiseSrHz=3000 --set noiseSrPos=1 --set noiseType=2 --set filterType=2 --set resonance=9"
    "--set mix=0.5 --set volume=-6 --set lfoToMix=0.5 --set lfoToVol=0.3 --set macro1ToAmount=0.5 --set macro1=0.8"
    "--block 64 --set lfo2ToCutoff=1 --set lfo2RateHz=20 --set resonance=9.5 --set filterSlope=1"
    "--preset Fireside"
    "--preset Metal\ Hat"
    "--preset Grain\ Avalanche"
)

differing=0
for index in "${!configurations[@]}"; do
    eval "arguments=(${configurations[$index]})"
    "$reference" demo "$scratch/reference.wav" "${arguments[@]}" > /dev/null
    "$candidate" demo "$scratch/candidate.wav" "${arguments[@]}" > /dev/null
    if ! cmp -s "$scratch/reference.wav" "$scratch/candidate.wav"; then
        echo "differs: ${configurations[$index]}"
        differing=$((differing + 1))
    fi
done
echo "${#configurations[@]} renders compared, $differing differing"
[ "$differing" -eq 0 ]
