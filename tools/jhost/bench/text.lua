-- The same work as text.j (SubString(s, a, b) is string.sub(s, a + 1, b)).
local start = os.clock()
local i = 1000
local total = 0
local s = ""
local t
while true do
  if i >= 101000 then break end
  t = tostring(i)
  s = s .. t .. ":"
  total = total + #(string.sub(s, #s - 4 + 1, #s))
  if #s > 200 then
    s = string.sub(s, 100 + 1, #s)
  end
  i = i + 1
end
local ms = (os.clock() - start) * 1000
print(string.format("dump integer %d", total))
print(string.format("dump string \"%s\"", s))
io.stderr:write(string.format("lua: ran in %.3f ms\n", ms))
