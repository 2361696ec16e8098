// Recursive integer calls: a Fibonacci number per timer tick, so that no
// outermost call comes near the work limit.
globals
    integer bench_total = 0
    integer bench_ticks = 0
    timer bench_timer = null
endglobals

function Fib takes integer n returns integer
    if n < 2 then
        return n
    endif
    return Fib(n - 1) + Fib(n - 2)
endfunction

function BenchTick takes nothing returns nothing
    set bench_total = bench_total + Fib(22)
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
