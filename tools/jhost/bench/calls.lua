-- The same work as calls.j.
local function Fib(n)
  if n < 2 then
    return n
  end
  return Fib(n - 1) + Fib(n - 2)
end
local function Ack(m, n)
  if m == 0 then
    return n + 1
  elseif n == 0 then
    return Ack(m - 1, 1)
  end
  return Ack(m - 1, Ack(m, n - 1))
end
local start = os.clock()
print(string.format("dump integer %d", Fib(26)))
local i = 0
local total = 0
while true do
  if i >= 60 then break end
  total = total + Ack(2, 20)
  i = i + 1
end
print(string.format("dump integer %d", total))
local ms = (os.clock() - start) * 1000
io.stderr:write(string.format("lua: ran in %.3f ms\n", ms))
