// String building: numbers appended to a string that is started again once
// it is long, one loop per timer tick.
globals
    integer bench_total = 0
    integer bench_ticks = 0
    timer bench_timer = null
endglobals

function BenchTick takes nothing returns nothing
    local integer i = 0
    local string s = ""
    loop
        exitwhen i >= 5000
        set s = s + I2S(i) + ","
        if StringLength(s) > 400 then
            set bench_total = bench_total + StringLength(s)
            set s = ""
        endif
        set i = i + 1
    endloop
    set bench_total = bench_total + StringLength(s)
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
