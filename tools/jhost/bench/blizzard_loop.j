// An integer loop calling a function of Blizzard.j on every pass, one loop
// per timer tick.
globals
    integer bench_total = 0
    integer bench_ticks = 0
    timer bench_timer = null
endglobals

function BenchTick takes nothing returns nothing
    local integer i = 0
    local integer acc = bench_total
    loop
        exitwhen i >= 20000
        set acc = acc + ModuloInteger(i * 7 + acc, 13)
        set i = i + 1
    endloop
    set bench_total = acc
    set bench_ticks = bench_ticks + 1
    if bench_ticks == 40 then
        call DestroyTimer(bench_timer)
        call JhostDump(bench_total)
    endif
endfunction

function main takes nothing returns nothing
    set bench_timer = CreateTimer()
    call TimerStart(bench_timer, 0.1, true, function BenchTick)
endfunction
