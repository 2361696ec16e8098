-- The same work as loops.j.
local g_count = 0
local start = os.clock()
local i = 0
local acc = 1
local r = 0.5
while true do
  if i >= 400 then break end
  local j = 0
  while true do
    if j >= 3000 then break end
    acc = acc * 17 + j
    acc = acc - (acc // 1000003) * 1000003
    g_count = g_count + 1
    j = j + 1
  end
  r = r * 0.5 + 1.0
  i = i + 1
end
local g_sum = r
local ms = (os.clock() - start) * 1000
print(string.format("dump integer %d", acc))
print(string.format("dump integer %d", g_count))
io.stderr:write(string.format("lua: ran in %.3f ms\n", ms))
