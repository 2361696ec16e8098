// Joins in a loop inside main: an integer and a real made texts with I2S
// and R2S and joined with separators, the joined text measured.
function main takes nothing returns nothing
    local integer i = 0
    local integer total = 0
    local string s = ""
    loop
        exitwhen i >= 60000
        set s = I2S(i) + "=" + R2S(I2R(i) * 0.5) + ";"
        set total = total + StringLength(s)
        set i = i + 1
    endloop
    call JhostDump(total)
    call JhostDump(s)
endfunction
