-- The same work as natives.j (sums wrap as 32-bit integers do).
local report = dofile((arg[0]:match("^(.*)/") or ".") .. "/report.lua")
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
report(start, {"integer", total}, {"integer", math.floor(r)})
