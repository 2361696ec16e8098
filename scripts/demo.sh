#!/bin/sh
# Sets up a Debian 12 machine, builds the program, its modules and the demo
# data's tools (not the tests) and starts a listen server with its local
# client on the demo map of a small data folder it makes itself
# (demo-data/): in a window when there is a display, off screen (SDL's dummy
# video driver) otherwise. Extra arguments go to the program; with
# "+dedicated 1" it is a dedicated server on UDP port 27910 instead.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup-debian.sh
JOBS=$(nproc 2>/dev/null || echo 4)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only what the demo runs; "sh scripts/test.sh" builds the tests.
cmake --build build -j "$JOBS" --target demo
# Our own small data folder: a War3.mpq and one complete map, Maps/Demo.w3x
# (written again every time, so it always matches this build).
build/mkdemo demo-data
# What the map readers make of the demo map, then the match on the folder.
build/mapdump -data demo-data Demo 2>/dev/null | grep -E '^(map|checksum|info\.(name|author|playable_area)|players\.count|terrain\.(width|height)|doodads\.count|units\.count|strings\.count|script)'
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${SDL_VIDEODRIVER:-}" ]; then
  echo "No display: the client draws off screen (screenshots still work)."
  export SDL_VIDEODRIVER=dummy
fi
exec build/veldmark -data demo-data +map Demo "$@"
