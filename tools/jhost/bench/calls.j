// Recursive calls inside main: a Fibonacci number, then an Ackermann number
// again and again (the value stack bounds how deep it may go).
function Fib takes integer n returns integer
    if n < 2 then
        return n
    endif
    return Fib(n - 1) + Fib(n - 2)
endfunction

function Ack takes integer m, integer n returns integer
    if m == 0 then
        return n + 1
    elseif n == 0 then
        return Ack(m - 1, 1)
    endif
    return Ack(m - 1, Ack(m, n - 1))
endfunction

function main takes nothing returns nothing
    local integer i = 0
    local integer total = 0
    call JhostDump(Fib(26))
    loop
        exitwhen i >= 60
        set total = total + Ack(2, 20)
        set i = i + 1
    endloop
    call JhostDump(total)
endfunction
