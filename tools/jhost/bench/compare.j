// Strings compared and measured: two names built by joins compared with
// each other and with a literal, and the length of their join summed.
function main takes nothing returns nothing
    local integer i = 0
    local integer hits = 0
    local integer total = 0
    local string a = ""
    local string b = ""
    loop
        exitwhen i >= 60000
        set a = "unit" + I2S(i - (i / 7) * 7)
        set b = "unit" + I2S(i - (i / 5) * 5)
        if a == b then
            set hits = hits + 1
        elseif a != "unit6" then
            set total = total + StringLength(a + b)
        endif
        set i = i + 1
    endloop
    call JhostDump(hits)
    call JhostDump(total)
    call JhostDump(a + b)
endfunction
