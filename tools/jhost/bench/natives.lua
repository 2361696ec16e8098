-- The same work as natives.j (sums wrap as 32-bit integers do).
local start = os.clock()
local i = 0
local total = 0
local r = 0.0
local s
local function wrap(v) v = v & 0xffffffff; if v >= 0x80000000 then v = v - 0x100000000 end return v end
local function IMaxBJ(a, b) if a > b then return a end return b end
while true do
  if i >= 100000 then break end
  s = tostring(i)
  total = wrap(total + tonumber(s) + #s + IMaxBJ(i, 5))
  r = r + (i % 17) * 1.0
  i = i + 1
end
local ms = (os.clock() - start) * 1000
print(string.format("dump integer %d", total))
print(string.format("dump integer %d", math.floor(r)))
io.stderr:write(string.format("lua: ran in %.3f ms\n", ms))
