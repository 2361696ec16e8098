-- The same work as mutual.j.
local report = dofile((arg[0]:match("^(.*)/") or ".") .. "/report.lua")
local Male
local function Female(n)
  if n == 0 then
    return 1
  end
  return n - Male(Female(n - 1))
end
function Male(n)
  if n == 0 then
    return 0
  end
  return n - Female(Male(n - 1))
end
local start = os.clock()
local total = 0
for tick = 1, 10 do
  local n = 0
  while true do
    if n >= 40 then break end
    total = total + Female(n) * 100 + Male(n)
    n = n + 1
  end
end
report(start, {"integer", total})
