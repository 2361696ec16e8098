// A global integer array filled through a Blizzard.j function, then summed
// with each element built from its neighbour, round after round.
globals
    integer array values
endglobals
function main takes nothing returns nothing
    local integer i = 0
    local integer round = 0
    local integer sum = 0
    loop
        exitwhen i >= 8000
        set values[i] = ModuloInteger(i * 7919, 10007)
        set i = i + 1
    endloop
    loop
        exitwhen round >= 30
        set i = 1
        loop
            exitwhen i >= 8000
            set values[i] = values[i] + values[i - 1] - round
            set sum = sum + values[i]
            set i = i + 1
        endloop
        set round = round + 1
    endloop
    call JhostDump(sum)
endfunction
