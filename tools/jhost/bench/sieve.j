// A sieve of primes over a local boolean array inside main: elements set
// with a stride, and read once each.
function main takes nothing returns nothing
    local boolean array composite
    local integer n = 200000
    local integer i = 2
    local integer j
    local integer count = 0
    loop
        exitwhen i > n
        if not composite[i] then
            set count = count + 1
            set j = i * 2
            loop
                exitwhen j > n
                set composite[j] = true
                set j = j + i
            endloop
        endif
        set i = i + 1
    endloop
    call JhostDump(count)
endfunction
