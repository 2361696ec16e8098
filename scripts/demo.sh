#!/bin/sh
# Sets up a Debian 12 machine, builds Gorvane and starts it on a small data
# folder it makes itself (demo-data/).
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup-debian.sh
JOBS=$(nproc 2>/dev/null || echo 4)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$JOBS"
# Our own small data folder: a War3.mpq and one complete map, Maps/Demo.w3x.
[ -f demo-data/Maps/Demo.w3x ] || build/mkdemo demo-data
# What the map readers make of the demo map, then the engine on the folder.
build/mapdump -data demo-data Demo 2>/dev/null | grep -E '^(map|checksum|info\.(name|author|playable_area)|players\.count|terrain\.(width|height)|doodads\.count|units\.count|strings\.count|script)'
exec build/veldmark -data demo-data +map Demo +set com_frame_limit 64 +path +maps "$@"
