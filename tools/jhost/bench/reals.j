// A local array of reals holding whole numbers (exact in any float width),
// each element rebuilt from its neighbours round after round.
function main takes nothing returns nothing
    local real array r
    local integer n = 8000
    local integer i = 0
    local integer round = 0
    local integer sum = 0
    local real v
    loop
        exitwhen i > n
        set r[i] = I2R(i * 31 - (i * 31 / 97) * 97)
        set i = i + 1
    endloop
    loop
        exitwhen round >= 25
        set i = 1
        loop
            exitwhen i >= n
            set v = r[i - 1] + r[i + 1] - r[i]
            if v >= 1000.0 then
                set v = v - 1000.0
            elseif v < 0.0 then
                set v = v + 1000.0
            endif
            set r[i] = v
            set sum = sum + R2I(v)
            set i = i + 1
        endloop
        set round = round + 1
    endloop
    call JhostDump(sum)
endfunction
