// A loop over globals only: counters, a sum and a flag read and set on
// every pass, inside main.
globals
    integer g_i = 0
    integer g_sum = 0
    integer g_odd = 0
    boolean g_flag = false
endglobals

function main takes nothing returns nothing
    loop
        exitwhen g_i >= 300000
        set g_sum = g_sum + g_i - (g_i / 7) * 7
        if g_flag then
            set g_odd = g_odd + 1
        endif
        set g_flag = not g_flag
        set g_i = g_i + 1
    endloop
    call JhostDump(g_sum)
    call JhostDump(g_odd)
endfunction
