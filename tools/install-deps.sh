#!/usr/bin/env bash
# Installs everything Velbrook needs to build, test and render on Debian 12. Safe to run again:
# when every package is present it only checks and returns. With --bench it also installs what the
# benchmarks need: lilv to host the plug-ins, the peers they are measured against, and JACK to play
# into the editor benchmark's host.
set -euo pipefail

apt_packages=(
    # toolchain
    cmake ninja-build g++ make pkg-config ccache mold clang-format-14
    # framework and plug-in formats
    juce-modules-source lv2-dev
    libasound2-dev libfreetype-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev lilv-utils serdi sordi
    # the editor window: the web-view helper and its tests under a virtual display
    libwebkit2gtk-4.1-dev libgtk-3-dev xvfb xauth imagemagick xdotool x11-utils jalv jackd2
    # and what a screen reader reads of it: a session bus, the accessibility bus and its Python client
    dbus-daemon at-spi2-core python3-pyatspi
    # a real host that saves and reopens a session headless
    ardour
    # the page's build and its browser tests
    nodejs chromium
    # a host locale with a decimal comma, for the tests
    locales
    # the fuzzers: clang's libFuzzer and its sanitizers
    clang-14 libclang-rt-14-dev
)
if [[ "${1:-}" == "--bench" ]]; then
    apt_packages+=(liblilv-dev lsp-plugins-lv2 libjack-jackd2-dev)
fi

missing=()
for package in "${apt_packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    echo "Generating the de_DE.UTF-8 locale"
    if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi
    "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# The page's build tools and the browser-test driver, exactly as the lock file pins them. Installed
# again only when the lock file changes.
webui="$(cd "$(dirname "$0")/../WebUI" && pwd)"
stamp="$webui/node_modules/.installed-lock"
if ! cmp -s "$webui/package-lock.json" "$stamp"; then
    echo "Installing the page's npm packages"
    (cd "$webui" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$webui/package-lock.json" "$stamp"
fi
