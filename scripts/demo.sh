#!/bin/sh
# Sets up a Debian 12 machine, builds Gorvane and starts a dedicated server on
# the demo map of a small data folder it makes itself (demo-data/). The
# server listens on UDP port 27910 (the cvar game_port) until it is told
# "quit" on its console or gets Ctrl-C.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup-debian.sh
JOBS=$(nproc 2>/dev/null || echo 4)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$JOBS"
# Our own small data folder: a War3.mpq and one complete map, Maps/Demo.w3x
# (written again every time, so it always matches this build).
build/mkdemo demo-data
# What the map readers make of the demo map, then the server on the folder.
build/mapdump -data demo-data Demo 2>/dev/null | grep -E '^(map|checksum|info\.(name|author|playable_area)|players\.count|terrain\.(width|height)|doodads\.count|units\.count|strings\.count|script)'
exec build/veldmark -data demo-data +dedicated 1 +map Demo "$@"
