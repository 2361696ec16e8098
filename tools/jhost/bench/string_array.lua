-- The same work as string_array.j.
local report = dofile((arg[0]:match("^(.*)/") or ".") .. "/report.lua")
local start = os.clock()
local names, i, total, round = {}, 0, 0, 0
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
report(start, {"integer", total})
