// A filled integer array read at indexes it never set: each read should
// find the element missing at once, however the filled part lies.
globals
    integer array values
endglobals
function main takes nothing returns nothing
    local integer i = 0
    local integer missing = 0
    loop
        exitwhen i >= 60000
        set values[i] = i + 1
        set i = i + 1
    endloop
    set i = 0
    loop
        exitwhen i >= 200000
        if values[131072 + ModuloInteger(i, 60000)] == 0 then
            set missing = missing + 1
        endif
        set i = i + 1
    endloop
    call JhostDump(missing)
endfunction
