-- The same work as strings.j.
local total = 0
local start = os.clock()
for _ = 1, 40 do
  local i = 0
  local s = ""
  while true do
    if i >= 5000 then break end
    s = s .. tostring(i) .. ","
    if #s > 400 then
      total = total + #s
      s = ""
    end
    i = i + 1
  end
  total = total + #s
end
local ms = (os.clock() - start) * 1000
print(string.format("dump integer %d", total))
io.stderr:write(string.format("lua: ran in %.3f ms\n", ms))
