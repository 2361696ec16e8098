// A map script that counts as it runs: a thread that sleeps in a loop with
// a local ("loop N" every 0.3 s) and a periodic timer ("tick N" every
// 0.5 s), beside one unit. A saved game of it shows at once whether both go
// on from where they were.
#pragma once

namespace sv_test {

inline const char *const kCountingScript =
    "globals\n"
    "    integer count = 0\n"
    "endglobals\n"
    "function Tick takes nothing returns nothing\n"
    "    set count = count + 1\n"
    "    call BJDebugMsg(\"tick \" + I2S(count))\n"
    "endfunction\n"
    "function main takes nothing returns nothing\n"
    "    local integer i = 0\n"
    "    local timer t = CreateTimer()\n"
    "    call CreateUnit(Player(0), 'hfoo', 0.0, 0.0, 0.0)\n"
    "    call TimerStart(t, 0.5, true, function Tick)\n"
    "    loop\n"
    "        call TriggerSleepAction(0.3)\n"
    "        set i = i + 1\n"
    "        call BJDebugMsg(\"loop \" + I2S(i))\n"
    "    endloop\n"
    "endfunction\n";

}  // namespace sv_test
