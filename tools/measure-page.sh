#!/usr/bin/env bash
# The editor's first paint and CPU in the real web view, against the page of another commit served
# in the same editor in the same run: tools/measure-page.sh [build dir] [commit]
set -euo pipefail
build_dir=${1:-build}
commit=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)
onscreen="$build_dir/bin/velbrook-onscreen"

other=()
if [[ -n "$commit" ]]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    git -C "$root" archive "$commit" WebUI | tar -x -C "$work"
    ln -s "$root/WebUI/node_modules" "$work/WebUI/node_modules"
    node "$work/WebUI/build.mjs" "$work/page"
    cp "$work/WebUI/index.html" "$work/WebUI/kavro-logo.svg" "$work/page/" 2>/dev/null || cp "$work/WebUI/index.html" "$work/page/"
    echo "The other page: WebUI of $(git -C "$root" log -1 --format='%h %s' "$commit")"
    other=("$work/page")
fi
xvfb-run --auto-servernum --server-args="-screen 0 1280x900x24" "$onscreen" measure "${other[@]}" 2>/dev/null
