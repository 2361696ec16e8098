-- The same work as tak.j.
local function Tak(x, y, z)
  if y < x then
    return Tak(Tak(x - 1, y, z), Tak(y - 1, z, x), Tak(z - 1, x, y))
  end
  return z
end
local start = os.clock()
local r = Tak(22, 16, 8)
local ms = (os.clock() - start) * 1000
print(string.format("dump integer %d", r))
io.stderr:write(string.format("lua: ran in %.3f ms\n", ms))
