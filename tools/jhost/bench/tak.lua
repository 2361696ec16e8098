-- The same work as tak.j.
local report = dofile((arg[0]:match("^(.*)/") or ".") .. "/report.lua")
local function Tak(x, y, z)
  if y < x then
    return Tak(Tak(x - 1, y, z), Tak(y - 1, z, x), Tak(z - 1, x, y))
  end
  return z
end
local start = os.clock()
local r = Tak(22, 16, 8)
report(start, {"integer", r})
