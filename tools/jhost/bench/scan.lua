-- The same work as scan.j (SubString(s, a, b) is string.sub(s, a + 1, b)).
local report = dofile((arg[0]:match("^(.*)/") or ".") .. "/report.lua")
local start = os.clock()
local text = "12,345,6789,0,42,7,1000,65536,3,14159,2,71828,161803,9"
local n = #text
local round = 0
local commas = 0
local fields = 0
local i, from
while true do
  if round >= 2500 then break end
  i = 0
  from = 0
  while true do
    if i >= n then break end
    if string.sub(text, i + 1, i + 1) == "," then
      commas = commas + 1
      fields = fields + #(string.sub(text, from + 1, i))
      from = i + 1
    end
    i = i + 1
  end
  fields = fields + #(string.sub(text, from + 1, n))
  round = round + 1
end
report(start, {"integer", commas}, {"integer", fields})
