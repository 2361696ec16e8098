-- The same work as reals.j: whole numbers in floats, so a float's width
-- does not change the answer.
local report = dofile((arg[0]:match("^(.*)/") or ".") .. "/report.lua")
local start = os.clock()
local r = {}
local n = 8000
local i, round, sum = 0, 0, 0
while i <= n do
  r[i] = (i * 31 - (i * 31 // 97) * 97) + 0.0
  i = i + 1
end
while round < 25 do
  i = 1
  while i < n do
    local v = r[i - 1] + r[i + 1] - r[i]
    if v >= 1000.0 then
      v = v - 1000.0
    elseif v < 0.0 then
      v = v + 1000.0
    end
    r[i] = v
    sum = sum + math.floor(v)
    i = i + 1
  end
  round = round + 1
end
report(start, {"integer", sum})
