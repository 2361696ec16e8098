-- The same work as string_array.j.
local start = os.clock()
local names = {}
local i = 0
local total = 0
local round = 0
while true do
  if round >= 20 then break end
  i = 0
  while true do
    if i >= 5000 then break end
    names[i] = "n" .. tostring(i + round)
    i = i + 1
  end
  i = 0
  while true do
    if i >= 5000 then break end
    total = total + #names[i]
    i = i + 1
  end
  round = round + 1
end
local ms = (os.clock() - start) * 1000
print(string.format("dump integer %d", total))
io.stderr:write(string.format("lua: ran in %.3f ms\n", ms))
