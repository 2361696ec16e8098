#!/bin/sh
# The memory a script costs once checked and once loaded: scripts of the
# map editor's shape (triggers with their conditions, actions and set-up)
# and of one dense function (`set x = x + 1` line after line), of each size
# given in MiB, made here; the peak resident memory of "jhost check" on the
# script and of "jhost run" on common.j, Blizzard.j and the script, with
# what each holds for a MiB of script, and the processor time of the run. A
# dense script past what a state may hold once loaded (JASS_LOADED_LIMIT)
# is refused, and its row says so.
#   sh tools/jhost/bench_memory.sh [MIB...]   (default: 1 5 10 30)
# JHOST names the jhost (default build/jhost); GVN_FIXTURES_DIR as for
# bench_vs_lua.sh.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
jhost=${JHOST:-$root/build/jhost}
[ $# -gt 0 ] || set -- 1 5 10 30
. "$root/tools/jhost/bench_fixtures.sh"
[ -n "$fixtures" ] || { echo "bench_memory: no common.j found; set GVN_FIXTURES_DIR" >&2; exit 2; }
[ -x "$jhost" ] || { echo "bench_memory: missing $jhost" >&2; exit 2; }
if [ ! -x /usr/bin/time ]; then
  echo "bench_memory: GNU time is not installed (apt-get install time); skipped"
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A script of a shape and size: make SHAPE MIB FILE.
make() {
  python3 - "$@" <<'EOF'
import sys
shape, mib, path = sys.argv[1], float(sys.argv[2]), sys.argv[3]
target = int(mib * 1048576)
if shape == "dense":
    head = "globals\n integer x = 0\nendglobals\nfunction main takes nothing returns nothing\n"
    lines = (target - len(head) - 12) // 10
    text = head + "set x=x+1\n" * lines + "endfunction\n"
else:
    glob, regions, trig, init = ["globals\n    integer udg_Counter = 0\n    real array udg_Reals\n"], [], [], []
    size, i = 0, 0
    while size < target - 400:
        n = "%05d" % i
        parts = [
            "    rect gg_rct_R%s = null\n    trigger gg_trg_T%s = null\n" % (n, n),
            "    set gg_rct_R%s = Rect(-1024.0, -512.0, %d.0, 768.0)\n" % (n, 256 + i),
            "function Trig_T%s_Conditions takes nothing returns boolean\n"
            "    if ( not ( GetUnitTypeId(GetTriggerUnit()) == 'hfoo' ) ) then\n        return false\n    endif\n"
            "    return true\nendfunction\n\n"
            "function Trig_T%s_Actions takes nothing returns nothing\n"
            "    local location loc = GetRectCenter(gg_rct_R%s)\n"
            "    set udg_Counter = ( udg_Counter + 1 )\n"
            "    call DisplayTextToForce( GetPlayersAll(), \"TRIGSTR_%s\" )\n"
            "    set udg_Reals[GetForLoopIndexA()] = ( I2R(GetForLoopIndexA()) * 2.00 )\n"
            "    call RemoveLocation(loc)\nendfunction\n\n"
            "function InitTrig_T%s takes nothing returns nothing\n"
            "    set gg_trg_T%s = CreateTrigger(  )\n"
            "    call TriggerRegisterAnyUnitEventBJ( gg_trg_T%s, EVENT_PLAYER_UNIT_DEATH )\n"
            "    call TriggerAddCondition( gg_trg_T%s, Condition( function Trig_T%s_Conditions ) )\n"
            "    call TriggerAddAction( gg_trg_T%s, function Trig_T%s_Actions )\nendfunction\n\n"
            % (n, n, n, n, n, n, n, n, n, n, n),
            "    call InitTrig_T%s(  )\n" % n,
        ]
        for bucket, part in zip((glob, regions, trig, init), parts):
            bucket.append(part)
        size += sum(len(p) for p in parts)
        i += 1
    text = ("".join(glob) + "endglobals\n\nfunction CreateRegions takes nothing returns nothing\n" + "".join(regions) +
            "endfunction\n\n" + "".join(trig) + "function InitCustomTriggers takes nothing returns nothing\n" +
            "".join(init) + "endfunction\n\nfunction main takes nothing returns nothing\n    call InitBlizzard(  )\n"
            "    call CreateRegions(  )\n    call InitCustomTriggers(  )\nendfunction\n")
open(path, "w").write(text)
EOF
}

# The peak resident memory of a command, in MiB, as GNU time reads it; its
# standard error in $tmp/err, the processor seconds it took in $tmp/cpu.
peak() {
  /usr/bin/time -f '%M %U %S' -o "$tmp/peak" "$@" >/dev/null 2>"$tmp/err" || true
  # A command that fails (a refused script) has a line of its status first.
  tail -n 1 "$tmp/peak" >"$tmp/figures"
  awk '{ printf "%.2f\n", $2 + $3 }' "$tmp/figures" >"$tmp/cpu"
  awk '{ printf "%.1f\n", $1 / 1024 }' "$tmp/figures"
}
per_mib() { echo "$1 $2" | awk '{ printf "%.2f", $1 / $2 }'; }

# What a MiB of script adds: (peak - floor) / size.
above() { echo "$1 $2 $3" | awk '{ printf "%.2f", ($1 - $2) / $3 }'; }

empty=$tmp/empty.j
printf 'function main takes nothing returns nothing\nendfunction\n' >"$empty"
common=$fixtures/common.j
blizzard=$fixtures/Blizzard.j
check_floor=$(peak "$jhost" check "$common" "$blizzard" "$empty")
run_floor=$(peak "$jhost" run "$common" "$blizzard" "$empty")
echo "common.j and Blizzard.j with an empty script: jhost check $check_floor MiB, jhost run $run_floor MiB;"
echo "each row: the peak with the script in their place, and that peak, and what it adds, for a MiB of script;"
echo "and the processor seconds of the run (loading the three and running main)"
printf '%-6s %7s %9s %8s %8s %9s %8s %8s %6s\n' shape MiB check "/MiB" "+/MiB" run "/MiB" "+/MiB" "run s"
for mib in "$@"; do
  for shape in editor dense; do
    file=$tmp/$shape$mib.j
    make "$shape" "$mib" "$file"
    size=$(wc -c <"$file" | awk '{ printf "%.2f", $1 / 1048576 }')
    check=$(peak "$jhost" check "$common" "$blizzard" "$file")
    run=$(peak "$jhost" run "$common" "$blizzard" "$file" --frames 0)
    cpu=$(cat "$tmp/cpu")
    note=
    if grep -q "script too large once loaded" "$tmp/err"; then note="  (refused: too large once loaded)"; fi
    printf '%-6s %7s %9s %8s %8s %9s %8s %8s %6s%s\n' "$shape" "$size" "$check" "$(per_mib "$check" "$size")" \
      "$(above "$check" "$check_floor" "$size")" "$run" "$(per_mib "$run" "$size")" \
      "$(above "$run" "$run_floor" "$size")" "$cpu" "$note"
    rm -f "$file"
  done
done
