#!/usr/bin/env bash
# Installs what is missing, builds and runs the demo. Without an X display it
# runs the demo under Xvfb, saves a screenshot and prints where it is.
#   ./demo.sh --windows   the same with the Windows build, under Wine
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

install_missing_packages
if [ "${1:-}" = --windows ]; then
    shift
    source scripts/windows.sh
    windows_environment
    windows_build demo
    data_dir="build/windows/demo"
    demo=(wine ./demo.exe)
    shot_name=demo-screenshot-windows.png
else
    cmake --preset default >/dev/null
    cmake --build --preset default -j "$(nproc)" --target demo
    data_dir="build/default/demo"
    demo=(./demo)
    shot_name=demo-screenshot.png
fi
cd "$data_dir"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "${demo[@]}" "$@"
fi

ensure_display
if [ -n "${WINEPREFIX:-}" ]; then
    trap 'stop_wine; stop_display' EXIT
    start_wine
else
    trap stop_display EXIT
fi
"${demo[@]}" "$@" &
demo_pid=$!
window=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "More complex example of GLSL specular perpixel shader" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$window" ]; then
    wait "$demo_pid" || true
    echo "The demo did not open its window."
    exit 1
fi
# Without a window manager GLUT leaves the window a pixel off the screen.
xdotool windowmove --sync "$window" 0 0 || true
sleep 2
shot="$(cd ../.. && pwd)/$shot_name"
import -window "$window" "$shot"
kill "$demo_pid" 2>/dev/null || true
wait "$demo_pid" 2>/dev/null || true
echo "No display: ran the demo under Xvfb. Screenshot saved to $shot"
