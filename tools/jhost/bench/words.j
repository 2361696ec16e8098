// The words of a sentence put in reverse order, one character at a time
// with SubString, the text built by joins.
function main takes nothing returns nothing
    local string text = "the quick brown fox jumps over the lazy dog again and again"
    local integer round = 0
    local integer total = 0
    local string out
    local string word
    local integer i
    local integer n
    local string c
    loop
        exitwhen round >= 2000
        set out = ""
        set word = ""
        set i = 0
        set n = StringLength(text)
        loop
            exitwhen i >= n
            set c = SubString(text, i, i + 1)
            if c == " " then
                set out = word + " " + out
                set word = ""
            else
                set word = word + c
            endif
            set i = i + 1
        endloop
        set out = word + " " + out
        set total = total + StringLength(out)
        set round = round + 1
    endloop
    call JhostDump(total)
    call JhostDump(out)
endfunction
