-- The same work as sieve.j.
local start = os.clock()
local composite = {}
local n = 200000
local i = 2
local j
local count = 0
while true do
  if i > n then break end
  if not composite[i] then
    count = count + 1
    j = i * 2
    while true do
      if j > n then break end
      composite[j] = true
      j = j + i
    end
  end
  i = i + 1
end
local ms = (os.clock() - start) * 1000
print(string.format("dump integer %d", count))
io.stderr:write(string.format("lua: ran in %.3f ms\n", ms))
