// Real arithmetic in a while-style loop that runs until a real reaches its
// bound. Every value is a sum of halves and eighths within a small range,
// so 32-bit and 64-bit reals give the same answers.
function main takes nothing returns nothing
    local real t = 0.0
    local real x = 0.0
    local real s = 0.0
    local integer wraps = 0
    local integer n = 0
    loop
        exitwhen t >= 70000.0
        set x = x + 0.5
        if x >= 100.0 then
            set x = x - 100.0
        endif
        set s = s + x * 0.25 - 0.125
        if s > 1000.0 then
            set s = s - 1000.0
            set wraps = wraps + 1
        endif
        set t = t + 0.25
        set n = n + 1
    endloop
    call JhostDump(n)
    call JhostDump(wraps)
endfunction
