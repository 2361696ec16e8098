// A recursive function of five parameters: lattice paths across a grid,
// each ending worth the steps it took to the right.
function Paths takes integer x, integer y, integer w, integer h, integer right returns integer
    if x == w or y == h then
        return right
    endif
    return Paths(x + 1, y, w, h, right + 1) + Paths(x, y + 1, w, h, right)
endfunction

function main takes nothing returns nothing
    call JhostDump(Paths(0, 0, 11, 10, 0))
endfunction
