-- The same work as real_loop.j.
local report = dofile((arg[0]:match("^(.*)/") or ".") .. "/report.lua")
local start = os.clock()
local t, x, s = 0.0, 0.0, 0.0
local wraps, n = 0, 0
while true do
  if t >= 70000.0 then break end
  x = x + 0.5
  if x >= 100.0 then
    x = x - 100.0
  end
  s = s + x * 0.25 - 0.125
  if s > 1000.0 then
    s = s - 1000.0
    wraps = wraps + 1
  end
  t = t + 0.25
  n = n + 1
end
report(start, {"integer", n}, {"integer", wraps})
