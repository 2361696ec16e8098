-- The same work as sieve.j.
local report = dofile((arg[0]:match("^(.*)/") or ".") .. "/report.lua")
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
report(start, {"integer", count})
