-- The same work as joins.j (R2S writes "%.3f").
local report = dofile((arg[0]:match("^(.*)/") or ".") .. "/report.lua")
local start = os.clock()
local i = 0
local total = 0
local s = ""
while true do
  if i >= 60000 then break end
  s = tostring(i) .. "=" .. string.format("%.3f", i * 0.5) .. ";"
  total = total + #s
  i = i + 1
end
report(start, {"integer", total}, {"string", s})
