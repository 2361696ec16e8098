#!/bin/sh
# Installs what building and testing Gorvane needs on Debian 12. Safe to run
# again: packages already present are left as they are.
set -eu
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
PACKAGES="build-essential cmake ninja-build pkg-config git ca-certificates
  libsdl2-dev libsdl2-image-dev libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  zlib1g-dev libdeflate-dev libsodium-dev libgtest-dev libgmock-dev libbenchmark-dev libcurl4
  clang libclang-rt-14-dev binutils locales gzip openssl
  xvfb xauth xdotool x11-xkb-utils"
# The script runtime's benchmarks time it beside Lua and read peak memory
# with GNU time (tools/jhost/bench_vs_lua.sh, bench_memory.sh).
PACKAGES="$PACKAGES lua5.4 time"
missing=
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -q --no-install-recommends $missing
fi
# A locale with a decimal comma, so the tests can show numbers are read the
# same whatever the user's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || true
fi
