#!/bin/sh
# Times the script runtime beside Lua 5.4 on programs that do the same work
# (tools/jhost/bench: recursive calls, an integer loop calling a Blizzard.j
# function, string building), each JASS run split into timer callbacks and
# timed without loading common.j and Blizzard.j; then times loading.
#   sh tools/jhost/bench_vs_lua.sh [RUNS]
# JHOST names the jhost to time (default build/jhost), JHOST_BASE a second
# one to time beside it; GVN_FIXTURES_DIR the reference data folder (its
# jass/ holds common.j and Blizzard.j; default: a shared/fixtures beside the
# checkout or one of its parents, as the build looks for it).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-7}
jhost=${JHOST:-$root/build/jhost}
base=${JHOST_BASE:-}
fixtures=
if [ -n "${GVN_FIXTURES_DIR:-}" ]; then
  fixtures=$GVN_FIXTURES_DIR/jass
else
  dir=$root
  while :; do
    for candidate in "$dir/../shared/fixtures/jass" "$dir/shared/fixtures/jass"; do
      if [ -z "$fixtures" ] && [ -f "$candidate/common.j" ]; then fixtures=$candidate; fi
    done
    [ -n "$fixtures" ] || [ "$dir" = / ] && break
    dir=$(dirname "$dir")
  done
fi
[ -n "$fixtures" ] || { echo "bench_vs_lua: no common.j found; set GVN_FIXTURES_DIR" >&2; exit 2; }
bench=$root/tools/jhost/bench

if ! command -v lua5.4 >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    apt-get install -y lua5.4 >/dev/null 2>&1 || (apt-get update >/dev/null 2>&1 && apt-get install -y lua5.4 >/dev/null 2>&1) || true
  fi
fi
if ! command -v lua5.4 >/dev/null 2>&1; then
  echo "bench_vs_lua: lua5.4 is not installed; skipped"
  exit 0
fi
for f in "$fixtures/common.j" "$fixtures/Blizzard.j" "$jhost"; do
  [ -e "$f" ] || { echo "bench_vs_lua: missing $f" >&2; exit 2; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The figure a run prints on standard error ("... ran in N ms"), its output
# kept to compare the two languages' answers.
jass_run() { # jhost program -> ms
  "$1" run "$fixtures/common.j" "$fixtures/Blizzard.j" "$bench/$2.j" --frames 41 --time >"$tmp/out" 2>"$tmp/err" ||
    { cat "$tmp/err" >&2; exit 1; }
  sed -n 's/^jhost: ran in \([0-9.]*\) ms$/\1/p' "$tmp/err"
}
lua_run() { # program -> ms
  lua5.4 "$bench/$1.lua" >"$tmp/out" 2>"$tmp/err" || { cat "$tmp/err" >&2; exit 1; }
  sed -n 's/^lua: ran in \([0-9.]*\) ms$/\1/p' "$tmp/err"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-16s %12s %12s %8s' program "jass ms" "lua ms" ratio
[ -n "$base" ] && printf ' %12s %8s' "base ms" ratio
printf '\n'
for program in recursive blizzard_loop strings; do
  : >"$tmp/j"; : >"$tmp/l"; : >"$tmp/b"
  jass_run "$jhost" "$program" >/dev/null
  cp "$tmp/out" "$tmp/jass_answer"
  lua_run "$program" >/dev/null
  if ! cmp -s "$tmp/out" "$tmp/jass_answer"; then
    echo "bench_vs_lua: $program: JASS and Lua disagree: $(cat "$tmp/jass_answer") / $(cat "$tmp/out")" >&2
    exit 1
  fi
  i=0
  while [ "$i" -lt "$runs" ]; do
    jass_run "$jhost" "$program" >>"$tmp/j"
    lua_run "$program" >>"$tmp/l"
    [ -n "$base" ] && jass_run "$base" "$program" >>"$tmp/b"
    i=$((i + 1))
  done
  j=$(median <"$tmp/j"); l=$(median <"$tmp/l")
  printf '%-16s %12s %12s %7.2fx' "$program" "$j" "$l" "$(echo "$j $l" | awk '{ print $1 / $2 }')"
  if [ -n "$base" ]; then
    b=$(median <"$tmp/b")
    printf ' %12s %7.2fx' "$b" "$(echo "$b $l" | awk '{ print $1 / $2 }')"
  fi
  printf '\n'
done

echo "loading (median of $runs):"
"$jhost" bench "$fixtures/common.j" "$fixtures/Blizzard.j" --runs "$runs" | grep -E 'check|load'
if [ -n "$base" ]; then
  echo "loading, $base:"
  "$base" bench "$fixtures/common.j" "$fixtures/Blizzard.j" --runs "$runs" | grep -E 'check|load'
fi
