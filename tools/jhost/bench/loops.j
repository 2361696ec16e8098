// Integer and real arithmetic in nested loops inside main, counting in a
// global: a wait every 40 passes of the outer loop keeps each stretch
// within the work one resume may do.
globals
    integer g_count = 0
    real g_sum = 0.0
endglobals

function main takes nothing returns nothing
    local integer i = 0
    local integer j
    local integer acc = 1
    local real r = 0.5
    loop
        exitwhen i >= 400
        set j = 0
        loop
            exitwhen j >= 3000
            set acc = acc * 17 + j
            set acc = acc - (acc / 1000003) * 1000003
            set g_count = g_count + 1
            set j = j + 1
        endloop
        set r = r * 0.5 + 1.0
        if i - (i / 40) * 40 == 39 then
            call TriggerSleepAction(0.0)
        endif
        set i = i + 1
    endloop
    set g_sum = r
    call JhostDump(acc)
    call JhostDump(g_count)
endfunction
