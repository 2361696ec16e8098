// Takeuchi's function: deep recursion of three-argument calls.
function Tak takes integer x, integer y, integer z returns integer
    if y < x then
        return Tak(Tak(x - 1, y, z), Tak(y - 1, z, x), Tak(z - 1, x, y))
    endif
    return z
endfunction
function main takes nothing returns nothing
    call JhostDump(Tak(22, 16, 8))
endfunction
