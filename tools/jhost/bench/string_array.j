// A global string array filled with joined numbers and read back through
// StringLength, round after round.
globals
    string array names
endglobals
function main takes nothing returns nothing
    local integer i = 0
    local integer total = 0
    local integer round = 0
    loop
        exitwhen round >= 20
        set i = 0
        loop
            exitwhen i >= 5000
            set names[i] = "n" + I2S(i + round)
            set i = i + 1
        endloop
        set i = 0
        loop
            exitwhen i >= 5000
            set total = total + StringLength(names[i])
            set i = i + 1
        endloop
        set round = round + 1
    endloop
    call JhostDump(total)
endfunction
