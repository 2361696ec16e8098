// String work in a loop inside main: numbers joined to a text that is cut
// down once it is long, with SubString, StringLength and I2S.
function main takes nothing returns nothing
    local integer i = 1000
    local integer total = 0
    local string s = ""
    local string t
    loop
        exitwhen i >= 101000
        set t = I2S(i)
        set s = s + t + ":"
        set total = total + StringLength(SubString(s, StringLength(s) - 4, StringLength(s)))
        if StringLength(s) > 200 then
            set s = SubString(s, 100, StringLength(s))
        endif
        set i = i + 1
    endloop
    call JhostDump(total)
    call JhostDump(s)
endfunction
