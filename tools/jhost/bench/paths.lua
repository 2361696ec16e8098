-- The same work as paths.j.
local report = dofile((arg[0]:match("^(.*)/") or ".") .. "/report.lua")
local function Paths(x, y, w, h, right)
  if x == w or y == h then
    return right
  end
  return Paths(x + 1, y, w, h, right + 1) + Paths(x, y + 1, w, h, right)
end
local start = os.clock()
report(start, {"integer", Paths(0, 0, 11, 10, 0)})
