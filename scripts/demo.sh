#!/bin/sh
# Sets up a Debian 12 machine, builds Gorvane and starts it on a small data
# folder it makes itself (demo-data/).
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup-debian.sh
JOBS=$(nproc 2>/dev/null || echo 4)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$JOBS"
if [ ! -d demo-data ]; then
  mkdir -p demo-data/Maps
fi
exec build/veldmark -data demo-data +set com_frame_limit 64 +path +maps "$@"
