// A 2D grid kept in one global integer array (row by row), smoothed round
// after round: each cell read with its four neighbours, a row apart.
globals
    integer array cells
endglobals
function main takes nothing returns nothing
    local integer w = 160
    local integer h = 160
    local integer x
    local integer y = 0
    local integer at
    local integer v
    local integer round = 0
    local integer sum = 0
    loop
        exitwhen y >= h
        set x = 0
        loop
            exitwhen x >= w
            set cells[y * w + x] = (x * 37 + y * 91) - ((x * 37 + y * 91) / 101) * 101
            set x = x + 1
        endloop
        set y = y + 1
    endloop
    loop
        exitwhen round >= 12
        set y = 1
        loop
            exitwhen y >= h - 1
            set x = 1
            loop
                exitwhen x >= w - 1
                set at = y * w + x
                set v = cells[at - w] + cells[at + w] + cells[at - 1] + cells[at + 1] - cells[at] * 3
                set v = v - (v / 101) * 101
                set cells[at] = v
                set sum = sum + v
                set x = x + 1
            endloop
            set y = y + 1
        endloop
        set round = round + 1
    endloop
    call JhostDump(sum)
endfunction
