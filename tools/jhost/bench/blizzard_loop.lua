-- The same work as blizzard_loop.j, with ModuloInteger written as Blizzard.j
-- writes it (every operand here is positive, so // truncates as JASS does).
local function ModuloInteger(dividend, divisor)
  local modulus = dividend - (dividend // divisor) * divisor
  if modulus < 0 then
    modulus = modulus + divisor
  end
  return modulus
end

local total = 0
local start = os.clock()
for _ = 1, 40 do
  local i = 0
  local acc = total
  while true do
    if i >= 20000 then break end
    acc = acc + ModuloInteger(i * 7 + acc, 13)
    i = i + 1
  end
  total = acc
end
local ms = (os.clock() - start) * 1000
print(string.format("dump integer %d", total))
io.stderr:write(string.format("lua: ran in %.3f ms\n", ms))
