-- The same work as integer_array.j (sums wrap as 32-bit integers do).
local report = dofile((arg[0]:match("^(.*)/") or ".") .. "/report.lua")
local start = os.clock()
local values = {}
local i = 0
local round = 0
local sum = 0
local function wrap(v) v = v & 0xffffffff; if v >= 0x80000000 then v = v - 0x100000000 end return v end
while true do
  if i >= 8000 then break end
  values[i] = (i * 7919) % 10007
  i = i + 1
end
while true do
  if round >= 30 then break end
  i = 1
  while true do
    if i >= 8000 then break end
    values[i] = wrap(values[i] + values[i - 1] - round)
    sum = wrap(sum + values[i])
    i = i + 1
  end
  round = round + 1
end
report(start, {"integer", sum})
