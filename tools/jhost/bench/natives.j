// Natives and Blizzard.j functions in a loop inside main: numbers to text and
// back, lengths, maxima and remainders.
function main takes nothing returns nothing
    local integer i = 0
    local integer total = 0
    local real r = 0.0
    local string s
    loop
        exitwhen i >= 100000
        set s = I2S(i)
        set total = total + S2I(s) + StringLength(s) + IMaxBJ(i, 5)
        set r = r + I2R(ModuloInteger(i, 17))
        set i = i + 1
    endloop
    call JhostDump(total)
    call JhostDump(R2I(r))
endfunction
