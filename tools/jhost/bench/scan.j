// A text scanned one character at a time with SubString: the commas of a
// list of numbers counted and the lengths of the fields between summed.
function main takes nothing returns nothing
    local string text = "12,345,6789,0,42,7,1000,65536,3,14159,2,71828,161803,9"
    local integer n = StringLength(text)
    local integer round = 0
    local integer commas = 0
    local integer fields = 0
    local integer i
    local integer from
    loop
        exitwhen round >= 2500
        set i = 0
        set from = 0
        loop
            exitwhen i >= n
            if SubString(text, i, i + 1) == "," then
                set commas = commas + 1
                set fields = fields + StringLength(SubString(text, from, i))
                set from = i + 1
            endif
            set i = i + 1
        endloop
        set fields = fields + StringLength(SubString(text, from, n))
        set round = round + 1
    endloop
    call JhostDump(commas)
    call JhostDump(fields)
endfunction
