-- The same work as grid.j (integer division truncates toward zero, as the
-- script's does).
local report = dofile((arg[0]:match("^(.*)/") or ".") .. "/report.lua")
local start = os.clock()
local function div(a, b) local q = a // b; if q < 0 and q * b ~= a then q = q + 1 end return q end
local cells = {}
local w, h = 160, 160
local round, sum = 0, 0
local y = 0
while y < h do
  local x = 0
  while x < w do
    local t = x * 37 + y * 91
    cells[y * w + x] = t - div(t, 101) * 101
    x = x + 1
  end
  y = y + 1
end
while round < 12 do
  y = 1
  while y < h - 1 do
    local x = 1
    while x < w - 1 do
      local at = y * w + x
      local v = cells[at - w] + cells[at + w] + cells[at - 1] + cells[at + 1] - cells[at] * 3
      v = v - div(v, 101) * 101
      cells[at] = v
      sum = sum + v
      x = x + 1
    end
    y = y + 1
  end
  round = round + 1
end
report(start, {"integer", sum})
