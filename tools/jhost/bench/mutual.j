// Mutual recursion: Hofstadter's female and male sequences, each defined
// through the other, summed over their first terms once per timer tick, so
// that no outermost call comes near the work limit.
globals
    integer bench_total = 0
    integer bench_ticks = 0
    timer bench_timer = null
endglobals

function Female takes integer n returns integer
    if n == 0 then
        return 1
    endif
    return n - Male(Female(n - 1))
endfunction

function Male takes integer n returns integer
    if n == 0 then
        return 0
    endif
    return n - Female(Male(n - 1))
endfunction

function BenchTick takes nothing returns nothing
    local integer n = 0
    loop
        exitwhen n >= 40
        set bench_total = bench_total + Female(n) * 100 + Male(n)
        set n = n + 1
    endloop
    set bench_ticks = bench_ticks + 1
    if bench_ticks == 10 then
        call DestroyTimer(bench_timer)
        call JhostDump(bench_total)
    endif
endfunction

function main takes nothing returns nothing
    set bench_timer = CreateTimer()
    call TimerStart(bench_timer, 0.1, true, function BenchTick)
endfunction
