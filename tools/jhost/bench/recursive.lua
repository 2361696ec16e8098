-- The same work as recursive.j: a Fibonacci number per tick, 40 ticks.
local function Fib(n)
  if n < 2 then
    return n
  end
  return Fib(n - 1) + Fib(n - 2)
end

local total = 0
local start = os.clock()
for _ = 1, 40 do
  total = total + Fib(22)
end
local ms = (os.clock() - start) * 1000
print(string.format("dump integer %d", total))
io.stderr:write(string.format("lua: ran in %.3f ms\n", ms))
