-- The same work as compare.j.
local report = dofile((arg[0]:match("^(.*)/") or ".") .. "/report.lua")
local start = os.clock()
local i = 0
local hits = 0
local total = 0
local a, b = "", ""
while true do
  if i >= 60000 then break end
  a = "unit" .. tostring(i - (i // 7) * 7)
  b = "unit" .. tostring(i - (i // 5) * 5)
  if a == b then
    hits = hits + 1
  elseif a ~= "unit6" then
    total = total + #(a .. b)
  end
  i = i + 1
end
report(start, {"integer", hits}, {"integer", total}, {"string", a .. b})
